// Render throughput of the synthesiser: one 2205-sample block with eight long notes of mixed
// patches sounding, and with one. Items are output samples, so items_per_second divided by
// 22050 is the multiple of real time.
//
// The path argument is 0 for the best path this processor runs, 1 for scalar, 2 for AVX2.
//
// "SynthBench --fixed-render N [scalar|avx2]" skips the benchmark library and renders N blocks
// of the eight-voice scene, a fixed amount of work for instruction counts under callgrind.
// The count of 200 blocks less that of 100 leaves start-up out; divided by 100 x 2205 =
// 220,500 it gives the instructions per output sample:
//   valgrind --tool=callgrind ./SynthBench --fixed-render 200
//   valgrind --tool=callgrind ./SynthBench --fixed-render 100
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/ChordScene.h"
#include "sound/Synth.h"

namespace {

using scene::BlockLength;
using scene::Rate;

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
    scene::Start(synth, voiceCount);
    for (auto _ : state) {
        synth.Render(block, BlockLength);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
        state.PauseTiming();
        scene::KeepSounding(synth, voiceCount);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BlockLength);
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * BlockLength / Rate,
        benchmark::Counter::kIsRate);
}
constexpr int64_t PathArgument(MixPath path)
{
    return static_cast<int64_t>(path);
}

// Arguments: voices, and the path (0 the best this processor runs, 1 scalar, 2 AVX2).
BENCHMARK(BM_Render)
    ->ArgsProduct({{8, 1},
                   {PathArgument(MixPath::Best), PathArgument(MixPath::Scalar),
                    PathArgument(MixPath::Avx2)}})
    ->ArgNames({"voices", "path"});

// Renders blocks of the eight-voice scene and prints a checksum so the work cannot be
// dropped. Returns the process exit code.
int FixedRender(int32_t blocks, MixPath path)
{
    BuildWaveTables();
    static Synth synth;
    static int16_t block[BlockLength];
    synth.UseMixPath(path);
    scene::Start(synth, VoiceCount);
    int64_t checksum = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        scene::KeepSounding(synth, VoiceCount);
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
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--fixed-render") == 0) {
        const int blocks = std::atoi(argv[2]);
        if (blocks <= 0) {
            std::fprintf(stderr, "--fixed-render needs a positive block count\n");
            return 2;
        }
        MixPath path = MixPath::Best;
        if (argc == 4) {
            if (std::strcmp(argv[3], "scalar") == 0) {
                path = MixPath::Scalar;
            } else if (std::strcmp(argv[3], "avx2") == 0) {
                path = MixPath::Avx2;
            } else {
                std::fprintf(stderr, "--fixed-render takes the path scalar or avx2\n");
                return 2;
            }
        }
        if (!MixPathAvailable(path)) {
            std::fprintf(stderr, "this processor does not run the path %s\n", argv[3]);
            return 2;
        }
        return FixedRender(blocks, path);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
