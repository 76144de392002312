// The JACK client's rate converter at 48 kHz: a period of the server's frames filled from a
// voice at 22050 Hz (the render itself only copies a table, so the figure is the
// conversion's), beside a copy of the same period's voice into floats, which is the least
// any client does with a period.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/jack/RateConverter.h"

namespace {

// A second of a 440 Hz tone at 22050 Hz, played round.
struct Tone {
    std::vector<int16_t> samples;
    size_t at = 0;
    Tone() : samples(22050) {
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 22050.0));
    }
    static bool Render(void* context, int16_t* out, uint32_t frames, int64_t) {
        auto& t = *static_cast<Tone*>(context);
        for (uint32_t i = 0; i < frames; ++i) {
            out[i] = t.samples[t.at];
            t.at = t.at + 1 == t.samples.size() ? 0 : t.at + 1;
        }
        return true;
    }
};

void BM_ConvertedPeriod(benchmark::State& state) {
    const auto period = static_cast<uint32_t>(state.range(0));
    plat::RateConverter converter;
    std::string problem;
    if (!converter.Setup(22050, 48000, problem)) {
        state.SkipWithError(problem.c_str());
        return;
    }
    Tone tone;
    std::vector<float> out(period);
    for (auto _ : state) {
        converter.Fill(Tone::Render, &tone, out.data(), period, 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * period);
}
BENCHMARK(BM_ConvertedPeriod)->Arg(64)->Arg(128)->Arg(256);

void BM_CopiedPeriod(benchmark::State& state) {
    const auto period = static_cast<uint32_t>(state.range(0));
    Tone tone;
    std::vector<int16_t> voice(period);
    std::vector<float> out(period);
    for (auto _ : state) {
        Tone::Render(&tone, voice.data(), period, 0);
        for (uint32_t i = 0; i < period; ++i) out[i] = static_cast<float>(voice[i]) / 32768.0f;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * period);
}
BENCHMARK(BM_CopiedPeriod)->Arg(64)->Arg(128)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
