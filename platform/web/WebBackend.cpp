/*
 * Carries input, screens, sound and MIDI between the organ's thread and the browser page. The
 * page's C functions at the end find the live backend through one atomic pointer and do nothing,
 * or return zero or null, when there is none. Input is queued under inputMutex and wakes
 * WaitForInput, and the organ takes it out with PollInput. In the other direction, Present copies
 * the screen under screenMutex and raises a serial number, by which the page can tell that
 * TakeFrame has something new. The wave-out devices opened here all play through the one ring the
 * backend owns.
 */
#include "platform/web/WebBackend.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "gfx/Surface.h"
#include "platform/kernel/MidiInbox.h"
#include "platform/kernel/UiWake.h"

using namespace tonlark;

namespace plat {

namespace {

// Atomic because the organ's thread sets it while the browser's main thread reads it.
std::atomic<WebBackend*> current{nullptr};

// The longest idle wait: input wakes it at once, everything else may wait this long.
constexpr uint32_t LongestIdleWaitMs = 100;
constexpr uint32_t WakeStepMs = 10;

// A help document's name and anchor, kept to plain characters, so that the page is only
// ever asked for one of the site's own documents.
bool PlainDocument(const std::string& document, std::string& name, std::string& anchor) {
    // sizeof counts the closing zero, so sizeof Prefix - 1 is the 5 characters of the prefix.
    // "file:NAME.htm#Top" gives the name "NAME.htm" and the anchor "Top".
    constexpr char Prefix[] = "file:";
    if (document.rfind(Prefix, 0) != 0) return false;
    const std::string rest = document.substr(sizeof Prefix - 1);
    const size_t hash = rest.find('#');
    name = rest.substr(0, hash);
    anchor = hash == std::string::npos ? "" : rest.substr(hash + 1);
    auto plain = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '_' || c == '.';
        });
    };
    // An empty anchor passes, an empty name does not. A slash is not a plain character, so the
    // name cannot lead into another folder, and a second '#' ends up in the anchor and is refused
    // there.
    return !name.empty() && name[0] != '.' && plain(name) && plain(anchor);
}

}  // namespace

// The RGBA copy needs four bytes for each pixel. The pointer is published last, so that a page
// call cannot find a backend that is still being set up.
WebBackend::WebBackend() : screen(ScreenWidth * ScreenHeight, 0), rgba(ScreenWidth * ScreenHeight * 4, 0) {
    organThread.store(std::this_thread::get_id());
    current.store(this);
}

WebBackend::~WebBackend() {
    // Cleared before anything is taken down, so that page calls starting from here on find no
    // backend.
    current.store(nullptr);
    std::lock_guard lock(devicesMutex);
    for (WebWaveOut* device : devices) {
        device->Abandon();
        device->Close();
        ForgetWaveOutDevice(device);
        delete device;
    }
    devices.clear();
}

WebBackend* WebBackend::Current() { return current.load(); }

uint32_t WebBackend::TickCount() {
    using namespace std::chrono;
    // The cut to 32 bits makes the count wrap about every 49.7 days; an unsigned difference of two
    // ticks stays right across one wrap.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void WebBackend::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

WaitResult WebBackend::WaitForEvent(Event& event, uint32_t timeoutMs) {
    // Only waits on the organ's own thread count; another thread's wait must not shorten the
    // organ's next idle wait. The flag guards no other data, so relaxed order is enough.
    if (std::this_thread::get_id() == organThread.load()) skipIdleWait.store(true, std::memory_order_relaxed);
    return event.WaitRealTime(timeoutMs) ? WaitResult::Signalled : WaitResult::TimedOut;
}

// ---- input --------------------------------------------------------------------------

void WebBackend::Deliver(const RawInput& input) {
    {
        // The inner block releases the mutex before the notify, so the woken thread does not run
        // straight into a held lock.
        std::lock_guard lock(inputMutex);
        inputs.push_back(input);
    }
    inputArrived.notify_one();
}

void WebBackend::WaitForInput(uint32_t maxMs) {
    const uint32_t ms = std::min(maxMs, LongestIdleWaitMs);
    // The exchange uses the flag up, so one sound wait skips one idle wait. Leaving here does not
    // touch wakeRequestsSeen, so a wake request made meanwhile still ends the next wait.
    if (ms == 0 || skipIdleWait.exchange(false, std::memory_order_relaxed)) return;
    // Input ends the wait; what other threads have for this one (UiWake.h) is looked for
    // every WakeStepMs, and what came since the last wait ended ends it at once.
    std::unique_lock lock(inputMutex);
    // A wait of 25 ms runs in steps of 10, 10 and 5. The predicate is tested before each sleep, so
    // input already queued ends the wait at once.
    for (uint32_t waited = 0; waited < ms && UiWakeRequests() == wakeRequestsSeen; waited += WakeStepMs) {
        const auto step = std::chrono::milliseconds(std::min(WakeStepMs, ms - waited));
        if (inputArrived.wait_for(lock, step, [this] { return !inputs.empty(); })) break;
    }
    // Recorded as the wait ends: a request that comes between two waits makes the counts differ,
    // and the next loop does not start.
    wakeRequestsSeen = UiWakeRequests();
}

// Hands out one input per call, oldest first. On an empty queue it returns false and leaves input
// unchanged.
bool WebBackend::PollInput(RawInput& input) {
    std::lock_guard lock(inputMutex);
    if (inputs.empty()) return false;
    input = inputs.front();
    inputs.pop_front();
    return true;
}

// ---- the screen ---------------------------------------------------------------------

void WebBackend::Present(const uint16_t* pixels) {
    // Pixels and serial change under one lock, so a reader that sees the new serial also gets the
    // new picture. The caller must pass a full screen of ScreenWidth * ScreenHeight pixels and may
    // draw on in its own buffer afterwards.
    std::lock_guard lock(screenMutex);
    std::copy(pixels, pixels + ScreenWidth * ScreenHeight, screen.begin());
    ++serial;
}

uint32_t WebBackend::FrameSerial() {
    std::lock_guard lock(screenMutex);
    return serial;
}

const uint8_t* WebBackend::TakeFrame() {
    // The lock covers reading the screen. The page can read the returned buffer after it is
    // released, because Present does not write to rgba.
    std::lock_guard lock(screenMutex);
    uint8_t* out = rgba.data();
    for (const uint16_t p : screen) {
        *out++ = Red8(p);
        *out++ = Green8(p);
        *out++ = Blue8(p);
        *out++ = 0xFF;
    }
    return rgba.data();
}

// ---- sound --------------------------------------------------------------------------

uint32_t WebBackend::WaveOutOpen(const PcmFormat& format, WaveOutCallback callback, void* instance,
                                 WaveOutDevice*& device) {
    auto* opened = new WebWaveOut(format, callback, instance, ring);
    // A device that fails to open is deleted here, and the caller's device reference is left
    // unset. Only an opened one enters the list.
    const uint32_t result = opened->Open();
    if (result != WaveOk) {
        delete opened;
        return result;
    }
    std::lock_guard lock(devicesMutex);
    devices.push_back(opened);
    device = opened;
    return WaveOk;
}

uint32_t WebBackend::WaveOutWrite(WaveOutDevice& device, WaveHeader& header) {
    static_cast<WebWaveOut&>(device).Queue(header);
    return WaveOk;
}

uint32_t WebBackend::WaveOutReset(WaveOutDevice& device) { return static_cast<WebWaveOut&>(device).Reset(); }

uint32_t WebBackend::WaveOutClose(WaveOutDevice& base) {
    auto& device = static_cast<WebWaveOut&>(base);
    const uint32_t result = device.Close();
    // A device that refuses to close stays in the list, where the destructor still finds it.
    if (result != WaveOk) return result;
    std::lock_guard lock(devicesMutex);
    devices.erase(std::remove(devices.begin(), devices.end(), &device), devices.end());
    return WaveOk;
}

// ---- system -------------------------------------------------------------------------

bool WebBackend::StartHelpViewer(const std::string& document, std::string& problem) {
    std::string name, anchor;
    // Each path that returns false fills problem with a text for the user; on success it is left
    // alone.
    if (!PlainDocument(document, name, anchor)) {
        problem = "There is no help document '" + document + "'.";
        return false;
    }
    // An empty anchor adds no '#': the result is "docs/NAME.htm" or "docs/NAME.htm#Top".
    const std::string address = "docs/" + name + (anchor.empty() ? "" : "#" + anchor);
    // The page opens it while this thread waits: the text stays valid meanwhile.
    const int opened = MAIN_THREAD_EM_ASM_INT({ return Module.tonlarkOpenHelp(UTF8ToString($0)) ? 1 : 0; },
                                              address.c_str());
    if (opened) return true;
    problem = "The browser did not open the help in a new tab.\n\nOpen it here:\n" + address;
    return false;
}

void WebSendMidi(const uint8_t* bytes, size_t length) {
    // Three bytes at a time, which holds every message the organ sends.
    for (size_t at = 0; at < length; at += 3) {
        // Seven bytes go out as 3, 3 and 1, with -1 standing for each missing byte of the last
        // call.
        const size_t n = std::min<size_t>(3, length - at);
        const int b0 = bytes[at], b1 = n > 1 ? bytes[at + 1] : -1, b2 = n > 2 ? bytes[at + 2] : -1;
        // The call does not wait for the page. The bytes travel as plain numbers, so the caller
        // may reuse its buffer at once.
        MAIN_THREAD_ASYNC_EM_ASM({ Module.tonlarkMidiOut($0, $1, $2); }, b0, b1, b2);
    }
}

void WebOrganEnded(int exitCode) {
    MAIN_THREAD_ASYNC_EM_ASM({ Module.tonlarkEnded($0); }, exitCode);
}

}  // namespace plat

// ---- the page's calls, on the browser's main thread -----------------------------------

extern "C" {

// One piece of input; kind is a RawInputKind. Dropped when no organ runs.
EMSCRIPTEN_KEEPALIVE void tonlark_web_input(int kind, int x, int y, int key, int modifiers, int wheel,
                                            int position, int repeat) {
    plat::WebBackend* backend = plat::WebBackend::Current();
    // The range is checked before the cast, so only values from 0 to RaiseRequest become a
    // RawInputKind.
    if (!backend || kind < 0 || kind > static_cast<int>(plat::RawInputKind::RaiseRequest)) return;
    plat::RawInput input;
    input.kind = static_cast<plat::RawInputKind>(kind);
    // A pointer dragged off the screen is held at its edge: x = -5 becomes 0, and x = ScreenWidth
    // becomes the last column.
    input.x = static_cast<int16_t>(std::clamp(x, 0, plat::ScreenWidth - 1));
    input.y = static_cast<int16_t>(std::clamp(y, 0, plat::ScreenHeight - 1));
    input.key = static_cast<uint16_t>(key);
    input.modifiers = static_cast<uint16_t>(modifiers);
    // Limited before it is narrowed: a plain cast to 16 bits would turn 70000 into 4464.
    input.wheel = static_cast<int16_t>(std::clamp(wheel, -100, 100));
    input.position = static_cast<uint16_t>(position);
    input.repeat = repeat != 0;
    backend->Deliver(input);
}

EMSCRIPTEN_KEEPALIVE uint32_t tonlark_web_frame_serial() {
    plat::WebBackend* backend = plat::WebBackend::Current();
    // The serial starts at 0, so 0 also comes back while an organ runs but has not presented a
    // screen yet.
    return backend ? backend->FrameSerial() : 0;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* tonlark_web_take_frame() {
    plat::WebBackend* backend = plat::WebBackend::Current();
    // The buffer belongs to the backend and is overwritten by the next call, so the page must not
    // free it.
    return backend ? backend->TakeFrame() : nullptr;
}

// The sound ring's address (WebWaveOut.h gives its layout); 0 when no organ runs.
EMSCRIPTEN_KEEPALIVE const void* tonlark_web_sound_ring() {
    plat::WebBackend* backend = plat::WebBackend::Current();
    // The ring is a member of the backend, so the address holds only as long as that backend
    // lives.
    return backend ? &backend->SoundRing() : nullptr;
}

// Up to three bytes of MIDI input, as a port delivers them (a negative byte is none).
EMSCRIPTEN_KEEPALIVE void tonlark_web_midi_in(int b0, int b1, int b2) {
    uint8_t bytes[3];
    size_t n = 0;
    // Values outside 0 to 255 are left out and the rest move up: 0x90, -1, 0x40 gives the two
    // bytes 0x90 and 0x40.
    for (const int b : {b0, b1, b2})
        if (b >= 0 && b <= 0xFF) bytes[n++] = static_cast<uint8_t>(b);
    // The bytes go in with a single push. No backend is looked up here, so this does not depend on
    // a running organ.
    if (n > 0) plat::MidiInboxPush(bytes, n);
}

}  // extern "C"
