// Render throughput of the synthesiser: one 2205-sample block with eight long notes of mixed
// patches sounding, and with one. Items are output samples, so items_per_second divided by
// 22050 is the multiple of real time.
//
// "SynthBench --fixed-render N" skips the benchmark library and renders N blocks of the
// eight-voice scene, a fixed amount of work for instruction counts under callgrind:
//   valgrind --tool=callgrind ./SynthBench --fixed-render 200
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/Synth.h"

namespace {

constexpr int32_t Rate = 22050;
constexpr int32_t BlockLength = 2205;

// Starts voiceCount long, loud notes of mixed patches: the organ's slow release keeps all of
// them in their decay for the whole run.
void StartScene(Synth& synth, int32_t voiceCount)
{
    struct Note {
        int8_t program, note;
    };
    static constexpr Note notes[VoiceCount] = {
        {19, 48}, {0, 60}, {40, 64}, {21, 67}, {64, 71}, {73, 74}, {26, 55}, {78, 79},
    };
    synth.Setup(Rate);
    for (int32_t i = 0; i < voiceCount; ++i) {
        synth.NoteOn(notes[i].program, 110, notes[i].note, 90000, 440.0f);
    }
}

// Restarts the scene as soon as one of its notes has ended or has run for 40 blocks, so
// every timed block has all voices sounding.
void KeepSounding(Synth& synth, int32_t voiceCount)
{
    for (int32_t i = 0; i < voiceCount; ++i) {
        const Voice& v = synth.voices[i];
        if (!v.IsActive() || v.GetSampleCount() > 40 * BlockLength) {
            StartScene(synth, voiceCount);
            return;
        }
    }
}

void BM_Render(benchmark::State& state)
{
    BuildWaveTables();
    const int32_t voiceCount = static_cast<int32_t>(state.range(0));
    const MixPath path = static_cast<MixPath>(state.range(1));
    if (!MixPathAvailable(path)) {
        state.SkipWithError("this processor does not run the path");
        return;
    }
    static Synth synth;
    static int16_t block[BlockLength];
    synth.UseMixPath(path);
    StartScene(synth, voiceCount);
    for (auto _ : state) {
        synth.Render(block, BlockLength);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
        state.PauseTiming();
        KeepSounding(synth, voiceCount);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BlockLength);
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * BlockLength / Rate,
        benchmark::Counter::kIsRate);
}
// Arguments: voices, and the path (0 the best this processor runs, 1 scalar, 2 AVX2).
BENCHMARK(BM_Render)
    ->ArgsProduct({{8, 1}, {static_cast<int64_t>(MixPath::Best), static_cast<int64_t>(MixPath::Scalar),
                            static_cast<int64_t>(MixPath::Avx2)}})
    ->ArgNames({"voices", "path"});

// Renders blocks of the eight-voice scene and prints a checksum so the work cannot be
// dropped. Returns the process exit code.
int FixedRender(int32_t blocks)
{
    BuildWaveTables();
    static Synth synth;
    static int16_t block[BlockLength];
    StartScene(synth, VoiceCount);
    int64_t checksum = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        KeepSounding(synth, VoiceCount);
        synth.Render(block, BlockLength);
        checksum += block[b % BlockLength];
    }
    std::printf("rendered %d blocks of %d samples, checksum %lld\n", blocks, BlockLength,
                static_cast<long long>(checksum));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--fixed-render") == 0) {
        const int blocks = std::atoi(argv[2]);
        if (blocks <= 0) {
            std::fprintf(stderr, "--fixed-render needs a positive block count\n");
            return 2;
        }
        return FixedRender(blocks);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
