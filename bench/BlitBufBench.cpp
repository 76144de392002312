// The display's hot path: a full Paint of the 240 x 209 drawing area (compose the overlay
// over the background onto the screen, or into the DIB and copy that), as the frame loop does
// after every picture change and the Test menu's "Time" command measures.
//
// Three destinations: the screen context (no window, so no pixel ownership to honour); the
// real drawing control, a child window made through the window system and shown, so that
// the copy writes only the pixels the control owns; and that control with a pop-up over
// part of it. Each Paint case also reports
// "x_memcpy": its time over that of a memcpy of the same frame (240 x 209 pixels), both
// measured in the same process in alternating rounds, the best round of each, so that a
// busy machine moves both alike. No backend is installed: the backend's own hand-over of
// the screen is not part of Paint's cost. TwoFrameCopies, in the same unit, is two memcpys
// of the frame: what a Paint that leaves the picture in both the DIB and the screen moves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "gfx/Surface.h"
#include "app/display/BlitBuf.h"
#include "app/display/DrawingControl.h"
#include "platform/ui/Window.h"

using namespace tonlark;

namespace {

constexpr int Width = 240;
constexpr int Height = 209;
constexpr size_t FrameBytes = size_t{Width} * Height * sizeof(uint16_t);

// The screen context; the drawing control; the drawing control with a pop-up over part of
// it, as the Instruments menu lies over the keyboard, so that the copy follows the owner
// map pixel block by pixel block.
enum class Destination { Screen, Window, CoveredWindow };

// Repaints through the display, as the application does once it is ready.
class BenchClient : public DrawingControlClient {
public:
    explicit BenchClient(BlitBuf& d) : display(d) {}
    bool OnStylusDown(int16_t, int16_t) override { return false; }
    bool OnStylusUp(int16_t, int16_t) override { return false; }
    bool OnStylusMove(int16_t, int16_t) override { return false; }
    bool OnDownKey() override { return false; }
    void PaintRectIfReady(int32_t x, int32_t y, int32_t w, int32_t h) override {
        display.PaintRect(x, y, w, h);
    }

private:
    BlitBuf& display;  // not owned
};

plat::MsgResult PlainProc(plat::Window* w, uint32_t msg, plat::MsgParam1 p1, plat::MsgParam2 p2) {
    return plat::DefaultWindowProc(w, msg, p1, p2);
}

struct Picture {
    // overlayShare: one pixel in that many of the overlay is drawn on (0: none).
    Picture(int overlayShare, Destination destination)
        : back(Width * Height), over(Width * Height), client(display) {
        background.Init(Width, Height, back.data());
        overlay.Init(Width, Height, over.data());
        for (int i = 0; i < Width * Height; ++i) {
            back[i] = (i % 15 == 0) ? 0x0000 : 0xFFFF;
            if (overlayShare && i % overlayShare == 0) over[i] = 0xFF0F;
        }
        if (destination != Destination::Screen) MakeWindows(destination == Destination::CoveredWindow);
        display.SetSurfaces(&background, &overlay);
        display.Create(Width, Height);
    }
    ~Picture() {
        display.Destroy();
        plat::ResetWindowSystem();
    }

    // The organ's arrangement: a main window over the work area, the chord panel filling
    // it, and the drawing control at (0, 52) in the panel, (0, 78) on the screen, with the
    // menu bar's strip below it covering nothing of the control.
    void MakeWindows(bool popUp) {
        plat::WindowClass plain;
        plain.name = L"BenchPlain";
        plain.proc = PlainProc;
        plat::RegisterWindowClass(plain);
        context.client = &client;
        context.display = &display;
        RegisterDrawingControl(nullptr, L"GlimraControl", &context);
        plat::Window* main = plat::CreateWindow(L"BenchPlain", L"Tonlark-EO", plat::StyleVisible, 0,
                                                plat::WorkArea.left, plat::WorkArea.top,
                                                plat::WorkArea.Width(), plat::WorkArea.Height(), nullptr);
        plat::Window* panel = plat::CreateWindow(L"BenchPlain", L"", plat::StyleChild | plat::StyleVisible, 0,
                                                 0, 0, plat::WorkArea.Width(), plat::WorkArea.Height(), main);
        plat::CreateWindow(L"GlimraControl", L"Custom1", plat::StyleChild | plat::StyleVisible, 0, 0, 52,
                           Width, Height, panel, 1002);
        plat::CreateWindow(L"BenchPlain", L"", plat::StyleVisible,
                           plat::ExStyleTopmost | plat::ExStyleNoActivate, 0, plat::MenuBarTop,
                           plat::ScreenWidth, plat::MenuBarHeight, nullptr);
        if (popUp)
            plat::CreateWindow(L"BenchPlain", L"", plat::StyleVisible | plat::StylePopup,
                               plat::ExStyleTopmost | plat::ExStyleNoActivate, 0, 130, 117,
                               plat::MenuBarTop - 130, main);
    }

    std::vector<uint16_t> back, over;
    Surface background, overlay;
    BlitBuf display;
    BenchClient client;
    DrawingControlContext context;
};

// Nanoseconds per call of fn, over n calls.
template <class Fn>
double NsPerCall(int64_t n, Fn&& fn) {
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < n; ++i) fn();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / static_cast<double>(n);
}

void CopyFrame(const std::vector<uint16_t>& from, std::vector<uint16_t>& to) {
    std::memcpy(to.data(), from.data(), FrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
}

void Paint(benchmark::State& state, Destination destination) {
    Picture picture(static_cast<int>(state.range(0)), destination);
    if (destination != Destination::Screen && !picture.display.window) {
        state.SkipWithError("the drawing control was not made");
        return;
    }
    auto paint = [&] {
        picture.display.Paint();
        benchmark::DoNotOptimize(picture.display.dibPixels[0]);
    };
    for (auto _ : state) paint();
    state.SetItemsProcessed(state.iterations() * Width * Height);

    std::vector<uint16_t> from(Width * Height, 0x1234), to(Width * Height);
    constexpr int Rounds = 20;
    constexpr int64_t CallsPerRound = 100;
    double paintNs = 1e300;
    double copyNs = 1e300;
    for (int round = 0; round < Rounds; ++round) {
        paintNs = std::min(paintNs, NsPerCall(CallsPerRound, paint));
        copyNs = std::min(copyNs, NsPerCall(CallsPerRound, [&] { CopyFrame(from, to); }));
    }
    state.counters["paint_ns"] = paintNs;
    state.counters["memcpy_ns"] = copyNs;
    state.counters["x_memcpy"] = paintNs / copyNs;
}

void PaintScreen(benchmark::State& state) { Paint(state, Destination::Screen); }
void PaintWindow(benchmark::State& state) { Paint(state, Destination::Window); }
void PaintCoveredWindow(benchmark::State& state) { Paint(state, Destination::CoveredWindow); }

// Transparent overlay (the usual picture), and an overlay with every 7th pixel drawn.
BENCHMARK(PaintScreen)->Arg(0)->Arg(7);
BENCHMARK(PaintWindow)->Arg(0)->Arg(7);
BENCHMARK(PaintCoveredWindow)->Arg(0);

// The reference on its own line: a memcpy of the frame.
void MemcpyFrame(benchmark::State& state) {
    std::vector<uint16_t> from(Width * Height, 0x1234), to(Width * Height);
    for (auto _ : state) CopyFrame(from, to);
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(MemcpyFrame);

// What a full Paint moved when it left the picture in two arrays (the DIB and the screen):
// two surfaces read, two arrays written, here as two memcpys of the frame, over one memcpy
// in alternating rounds like the Paint cases. Straight onto the screen a Paint now writes
// one array.
void TwoFrameCopies(benchmark::State& state) {
    std::vector<uint16_t> over(Width * Height, 0), back(Width * Height, 0xFFFF);
    std::vector<uint16_t> dib(Width * Height), screen(Width * Height);
    auto both = [&] {
        CopyFrame(over, dib);
        CopyFrame(back, screen);
    };
    for (auto _ : state) both();
    std::vector<uint16_t> from(Width * Height, 0x1234), to(Width * Height);
    double bothNs = 1e300;
    double copyNs = 1e300;
    for (int round = 0; round < 20; ++round) {
        bothNs = std::min(bothNs, NsPerCall(100, both));
        copyNs = std::min(copyNs, NsPerCall(100, [&] { CopyFrame(from, to); }));
    }
    state.counters["x_memcpy"] = bothNs / copyNs;
}
BENCHMARK(TwoFrameCopies);

}  // namespace

BENCHMARK_MAIN();
