// Shared by the window system and graphics tests: a small backend that hands out scripted
// raw input and counts idle waits and presents, and a recording window procedure.
#pragma once

#include "platform/kernel/Backend.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace uitest {

// Runs window system tests on a scripted backend, so that time, input and screen output are all in
// the test's hands. Stylus, Key and Signal queue raw input that PollInput gives out in order, and
// Drain then pumps the resulting messages through to RecordingProc. That procedure logs to the
// global lists seen and painted, which SetUp empties before each test. A Behaviour given at window
// creation travels as user data and steers painting and focus.
class FakeBackend : public plat::Backend {
public:
    std::deque<plat::RawInput> input;
    // Moves only through Sleep and WaitForInput unless a test sets it: from 1000, WaitForInput(50)
    // and then Sleep(20) give 1070.
    std::uint32_t now = 1000;
    int idleWaits = 0;
    // The limit of the latest idle wait, overwritten each time, not the largest seen.
    std::uint32_t idleMaxMs = 0;
    int presents = 0;
    std::vector<std::uint16_t> shown;

    std::uint32_t TickCount() override { return now; }
    void Sleep(std::uint32_t ms) override { now += ms; }
    // Fails at once and leaves the clock alone.
    plat::WaitResult WaitForEvent(plat::Event&, std::uint32_t) override { return plat::WaitResult::Failed; }
    void WaitForInput(std::uint32_t maxMs) override {
        ++idleWaits;
        idleMaxMs = maxMs;
        now += maxMs;  // virtual time only
    }
    bool PollInput(plat::RawInput& raw) override {
        if (input.empty()) return false;
        // Copied before the pop, which destroys the front element. With an empty queue raw stays
        // untouched.
        raw = input.front();
        input.pop_front();
        return true;
    }
    void Present(const std::uint16_t* screen) override {
        ++presents;
        // A copy, so later drawing does not alter what was shown. The pointer must cover a full
        // screen, even if little has changed.
        shown.assign(screen, screen + plat::ScreenWidth * plat::ScreenHeight);
    }
    std::uint32_t WaveOutOpen(const plat::PcmFormat&, plat::WaveOutCallback, void*,
                              plat::WaveOutDevice*& device) override {
        device = nullptr;
        return 2;
    }
    std::uint32_t WaveOutWrite(plat::WaveOutDevice&, plat::WaveHeader&) override { return 2; }
    std::uint32_t WaveOutReset(plat::WaveOutDevice&) override { return 2; }
    std::uint32_t WaveOutClose(plat::WaveOutDevice&) override { return 2; }
    bool StartHelpViewer(const std::string&, std::string&) override { return false; }
    std::string LogDirectory() override { return ""; }
    bool OtherInstanceRunning() override { return false; }
    bool RaiseOtherInstance() override { return false; }

    void Stylus(plat::RawInputKind kind, int x, int y) {
        plat::RawInput r;
        r.kind = kind;
        // Narrowed to 16 bits; negative positions down to -32768 survive.
        r.x = static_cast<std::int16_t>(x);
        r.y = static_cast<std::int16_t>(y);
        input.push_back(r);
    }
    void Key(std::uint16_t key, std::uint16_t modifiers = 0) {
        plat::RawInput r;
        r.kind = plat::RawInputKind::Key;
        r.key = key;
        r.modifiers = modifiers;
        input.push_back(r);
    }
    void Signal(plat::RawInputKind kind) {
        plat::RawInput r;
        r.kind = kind;
        input.push_back(r);
    }
};

// One message as a window procedure saw it.
struct Seen {
    plat::Window* window;
    std::uint32_t id;
    plat::MsgParam1 p1;
    plat::MsgParam2 p2;
};

// What the recording windows do besides recording.
struct Behaviour {
    bool focusOnStylusDown = false;
    std::uint16_t paintColor = 0;  // RGB565 the window paints itself in
};

// Inline, so all sources of one test program that include this header share the same list.
inline std::vector<Seen> seen;
inline std::vector<std::pair<plat::Window*, plat::Rect>> painted;

inline plat::MsgResult RecordingProc(plat::Window* w, std::uint32_t msg, plat::MsgParam1 p1,
                                     plat::MsgParam2 p2) {
    // Logged before handling, so messages sent to this procedure from within the handling follow
    // the one that caused them.
    seen.push_back({w, msg, p1, p2});
    auto* b = static_cast<Behaviour*>(plat::GetWindowUserData(w));
    if (msg == plat::MsgCreate) {
        auto* params = reinterpret_cast<const plat::CreateParams*>(p2);
        // Borrowed, not copied: the Behaviour must outlive its window, since later messages read
        // it. Null is allowed, hence the checks of b below.
        plat::SetWindowUserData(w, params->createData);
        return 0;
    }
    if (msg == plat::MsgPaint) {
        plat::PaintInfo paint;
        plat::DeviceContext* dc = plat::BeginPaint(w, paint);
        painted.push_back({w, paint.area});
        if (b) plat::FillRect(dc, paint.area, plat::ColorFrom565(b->paintColor));
        plat::EndPaint(w, paint);
        return 0;
    }
    // Does not return here: the default procedure still gets the message after the focus call.
    if (msg == plat::MsgStylusDown && b && b->focusOnStylusDown) plat::SetFocus(w);
    return plat::DefaultWindowProc(w, msg, p1, p2);
}

// Every test starts from an empty window system on a fresh fake backend.
class UiTest : public ::testing::Test {
protected:
    FakeBackend backend;

    void SetUp() override {
        plat::ResetWindowSystem();
        plat::SetBackend(&backend);
        // Cleared after the reset, so anything it logs is dropped too.
        seen.clear();
        painted.clear();
        plat::WindowClass wc;
        wc.name = L"Test";
        wc.proc = RecordingProc;
        ASSERT_TRUE(plat::RegisterWindowClass(wc));
    }
    void TearDown() override {
        // Done while the backend is still set; the pointer is then withdrawn before the fixture
        // destroys its member.
        plat::ResetWindowSystem();
        plat::SetBackend(nullptr);
    }

    plat::Window* TopLevel(const wchar_t* title, plat::Rect r, Behaviour* b = nullptr,
                           plat::Window* owner = nullptr, std::uint32_t exStyle = 0) {
        return plat::CreateWindow(L"Test", title, plat::StyleVisible | (owner ? plat::StylePopup : 0),
                                  exStyle, r.left, r.top, r.Width(), r.Height(), owner, 0, b);
    }
    plat::Window* Child(plat::Window* parent, int id, plat::Rect r, Behaviour* b = nullptr) {
        return plat::CreateWindow(L"Test", L"", plat::StyleChild | plat::StyleVisible, 0, r.left, r.top,
                                  r.Width(), r.Height(), parent, id, b);
    }

    // Takes and dispatches everything queued, as the program's main loop does.
    int Drain() {
        // Counts messages taken from the queue, including ones posted during dispatch. Those sent
        // directly appear in seen but not here.
        int n = 0;
        plat::Message m;
        while (plat::PeekMessage(m)) {
            plat::TranslateMessage(m);
            plat::DispatchMessage(m);
            ++n;
        }
        return n;
    }

    std::vector<Seen> SeenOf(std::uint32_t id) const {
        std::vector<Seen> out;
        for (const Seen& s : seen)
            if (s.id == id) out.push_back(s);
        return out;
    }

    // Pixels lie row by row: x 5, y 2 is index 2 * ScreenWidth + 5. Coordinates are not
    // range-checked.
    static std::uint16_t ScreenAt(int x, int y) { return plat::ScreenPixels()[y * plat::ScreenWidth + x]; }
};

}  // namespace uitest
