// The display's hot paths on a surface of the drawing control's size (240 x 209): filling
// the whole surface, a line of small text, a fade step, and the test picture copy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gfx/Surface.h"
#include "gfx/TestPicture.h"

using namespace tonlark;

namespace {

constexpr int32_t Width = 240;
constexpr int32_t Height = 209;

struct BenchSurface {
    std::vector<uint16_t> store = std::vector<uint16_t>(Width * Height, 0xFFFF);
    Surface surface;
    BenchSurface() { surface.Init(Width, Height, store.data()); }
};

void BM_FillBoxFullSurface(benchmark::State& state) {
    BenchSurface s;
    uint16_t color = 0;
    for (auto _ : state) {
        s.surface.color = ++color;
        s.surface.FillBox(0, 0, Width, Height);
        benchmark::DoNotOptimize(s.store.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(BM_FillBoxFullSurface);

void BM_DrawTextSmallLine(benchmark::State& state) {
    BenchSurface s;
    s.surface.color = 0x0000;
    const char* line = "Cm7 Gsus4 D#dim F#7b5 Bb+ Eadd9 Am";  // one full line of 34 cells
    for (auto _ : state) {
        s.surface.DrawTextSmall(line, 0, 100);
        benchmark::DoNotOptimize(s.store.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 34);
}
BENCHMARK(BM_DrawTextSmallLine);

// Every call darkens (fadeStep 100); the pixels are refilled outside the timing so that
// each step works on colours rather than on an already black surface.
void BM_FadeFullSurface(benchmark::State& state) {
    BenchSurface s;
    std::vector<uint16_t> colours(Width * Height);
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint16_t>(i * 40503u + 1);
    s.surface.fadeStep = 100;
    for (auto _ : state) {
        state.PauseTiming();
        s.store = colours;
        state.ResumeTiming();
        s.surface.Fade();
        benchmark::DoNotOptimize(s.store.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(BM_FadeFullSurface);

void BM_BlitRGB24TestPicture(benchmark::State& state) {
    BenchSurface s;
    const Rgb24Picture picture = Rgb24Picture::Read(TestPicture);
    for (auto _ : state) {
        s.surface.BlitRGB24(picture.pixels, 0, 60, picture.width, picture.height);
        benchmark::DoNotOptimize(s.store.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * picture.width * picture.height);
}
BENCHMARK(BM_BlitRGB24TestPicture);

}  // namespace

BENCHMARK_MAIN();
