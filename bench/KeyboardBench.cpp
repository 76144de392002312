// The keyboard's work on the user-interface thread: the full first drawing at start-up, and
// one chord tap (the previous chord unmarked, the new one marked with its names), and the
// key range bar redrawn by an octave key.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gfx/Surface.h"
#include "keyboard/Keyboard.h"

using namespace tonlark;

namespace {

constexpr int32_t Width = 240;
constexpr int32_t Height = 209;

struct Background {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(Width * Height);
    Surface surface;
    Background() {
        surface.Init(Width, Height, pixels.data());
        surface.fadeStep = 40;
    }
    void Clear() {
        surface.color = 0xFFFF;
        surface.FillBox(0, 0, Width, Height);
    }
};

void BM_InitAndDraw(benchmark::State& state) {
    Background bg;
    Keyboard keyboard;
    keyboard.SetSurface(&bg.surface);
    for (auto _ : state) {
        bg.Clear();
        keyboard.Init();
        benchmark::DoNotOptimize(bg.pixels.data());
    }
}
BENCHMARK(BM_InitAndDraw);

// Alternates two roots of a five-note chord, a white key of row 0 and a black key of row 1,
// so every tap unmarks five keys and marks five.
void BM_ChordTap(benchmark::State& state) {
    Background bg;
    bg.Clear();
    Keyboard keyboard;
    keyboard.SetSurface(&bg.surface);
    keyboard.Init();
    keyboard.SetMode(KeyboardMode::ChordMode);
    keyboard.SetChordType(20);  // 9th
    keyboard.SetInversion(1);
    bool flip = false;
    for (auto _ : state) {
        if (flip)
            keyboard.Touch(20, 87, TouchPhase::Press);  // C, note 36
        else
            keyboard.Touch(88, 145, TouchPhase::Press);  // F#, note 66
        flip = !flip;
        benchmark::DoNotOptimize(keyboard.ChordNote(4));
    }
}
BENCHMARK(BM_ChordTap);

// An octave key with the key range shown: the bar of both rows erased and drawn anew,
// alternating the lowest and the highest range (the most and the least bar to draw).
void BM_KeyRangeBar(benchmark::State& state) {
    Background bg;
    bg.Clear();
    Keyboard keyboard;
    keyboard.SetSurface(&bg.surface);
    keyboard.Init();
    bool flip = false;
    for (auto _ : state) {
        const int32_t base = flip ? 36 : 60;
        keyboard.DrawKeyRange(base, base + 31);
        flip = !flip;
        benchmark::DoNotOptimize(bg.pixels.data());
    }
}
BENCHMARK(BM_KeyRangeBar);

}  // namespace

BENCHMARK_MAIN();
