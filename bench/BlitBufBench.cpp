// The display's hot path: a full Paint of the 240 x 209 drawing area (compose the overlay
// over the background into the DIB, then copy it to the screen), as the frame loop does
// after every picture change and the Test menu's "Time" command measures.
#include <benchmark/benchmark.h>

#include <vector>

#include "gfx/display/BlitBuf.h"
#include "gfx/Surface.h"
#include "platform/ui/Window.h"

namespace {

constexpr int Width = 240;
constexpr int Height = 209;

struct Picture {
    // overlayShare: one pixel in that many of the overlay is drawn on (0: none).
    explicit Picture(int overlayShare) : back(Width * Height), over(Width * Height) {
        background.Init(Width, Height, back.data());
        overlay.Init(Width, Height, over.data());
        for (int i = 0; i < Width * Height; ++i) {
            back[i] = (i % 15 == 0) ? 0x0000 : 0xFFFF;
            if (overlayShare && i % overlayShare == 0) over[i] = 0xFF0F;
        }
        display.SetSurfaces(&background, &overlay);
        display.Create(Width, Height);
    }
    ~Picture() {
        display.Destroy();
        plat::ResetWindowSystem();
    }
    std::vector<uint16_t> back, over;
    Surface background, overlay;
    BlitBuf display;
};

void Paint(benchmark::State& state) {
    Picture picture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        picture.display.Paint();
        benchmark::DoNotOptimize(picture.display.dibPixels[0]);
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
// Transparent overlay (the usual picture), and an overlay with every 7th pixel drawn.
BENCHMARK(Paint)->Arg(0)->Arg(7);

}  // namespace

BENCHMARK_MAIN();
