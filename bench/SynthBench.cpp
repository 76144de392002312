// Render throughput of the synthesiser: one 2205-sample block with eight long notes of mixed
// patches sounding, with one, and with 32 (the desktop's voices); the notes decaying as the
// handheld's do or held (the instruments that sustain keep their level); and the eight with
// a new pitch bend before every block. Beside them a memcpy of the block's worth of
// samples, the same run's yardstick. Items are output samples, so items_per_second divided
// by 22050 is the multiple of real time.
//
// The path argument is 0 for the best path this processor runs, 1 for scalar, 2 for AVX2;
// the hold argument 0 for decaying notes, 1 for held ones.
//
// "SynthBench --fixed-render N [scalar|avx2] [held|bending|voices32]" skips the benchmark
// library and renders N blocks of the eight-voice scene (held, bent before every block, or
// with 32 voices), a fixed amount of work for instruction counts under callgrind. The count
// of 200 blocks less that of 100 leaves start-up out; divided by 100 x 2205 = 220,500 it
// gives the instructions per output sample:
//   valgrind --tool=callgrind ./SynthBench --fixed-render 200
//   valgrind --tool=callgrind ./SynthBench --fixed-render 100
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/ChordScene.h"
#include "sound/Synth.h"

using namespace tonlark;

namespace {

using scene::BlockLength;
using scene::Rate;

void BM_Render(benchmark::State& state) {
    BuildWaveTables();
    const int32_t voiceCount = static_cast<int32_t>(state.range(0));
    const MixPath path = static_cast<MixPath>(state.range(1));
    const NoteHold hold = state.range(2) == 1 ? NoteHold::Sustains : NoteHold::Decays;
    if (!MixPathAvailable(path)) {
        state.SkipWithError("this processor does not run the path");
        return;
    }
    static Synth synth;
    static int16_t block[BlockLength];
    synth.UseMixPath(path);
    scene::Start(synth, voiceCount, hold);
    for (auto _ : state) {
        synth.Render(block, BlockLength);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
        state.PauseTiming();
        scene::KeepSounding(synth, voiceCount, hold);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BlockLength);
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * BlockLength / Rate, benchmark::Counter::kIsRate);
}
constexpr int64_t PathArgument(MixPath path) { return static_cast<int64_t>(path); }

// Arguments: voices, the path (0 the best this processor runs, 1 scalar, 2 AVX2), and the
// hold (0 decaying, 1 held).
BENCHMARK(BM_Render)
    ->ArgsProduct({{8, 1, 32},
                   {PathArgument(MixPath::Best), PathArgument(MixPath::Scalar), PathArgument(MixPath::Avx2)},
                   {0, 1}})
    ->ArgNames({"voices", "path", "hold"});

// The eight-voice scene with a pitch bend moved before every block, as a bend wheel sends
// them: the bend's work on every voice, then the block.
void BM_RenderBending(benchmark::State& state) {
    BuildWaveTables();
    static Synth synth;
    static int16_t block[BlockLength];
    synth.UseMixPath(MixPath::Best);
    scene::Start(synth, VoiceCount);
    int32_t bend = 8192;
    for (auto _ : state) {
        bend = bend >= 16000 ? 400 : bend + 613;
        synth.SetPitchBend(bend);
        synth.Render(block, BlockLength);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
        state.PauseTiming();
        scene::KeepSounding(synth, VoiceCount);
        state.ResumeTiming();
    }
    synth.SetPitchBend(8192);
    state.SetItemsProcessed(state.iterations() * BlockLength);
}
BENCHMARK(BM_RenderBending);

// The yardstick: a block's worth of 16-bit samples copied.
void BM_CopyBlock(benchmark::State& state) {
    static int16_t from[BlockLength];
    static int16_t to[BlockLength];
    for (auto _ : state) {
        std::memcpy(to, from, sizeof to);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BlockLength);
}
BENCHMARK(BM_CopyBlock);

// The scenes of --fixed-render.
enum class Scene { Decaying, Held, Bending, Voices32 };

// Renders blocks of the scene and prints a checksum so the work cannot be dropped. Returns
// the process exit code.
int FixedRender(int32_t blocks, MixPath path, Scene kind) {
    BuildWaveTables();
    static Synth synth;
    static int16_t block[BlockLength];
    synth.UseMixPath(path);
    const NoteHold hold = kind == Scene::Held ? NoteHold::Sustains : NoteHold::Decays;
    const int32_t voices = kind == Scene::Voices32 ? 32 : VoiceCount;
    scene::Start(synth, voices, hold);
    int64_t checksum = 0;
    int32_t bend = 8192;
    for (int32_t b = 0; b < blocks; ++b) {
        scene::KeepSounding(synth, voices, hold);
        if (kind == Scene::Bending) {
            bend = bend >= 16000 ? 400 : bend + 613;
            synth.SetPitchBend(bend);
        }
        synth.Render(block, BlockLength);
        checksum += block[b % BlockLength];
    }
    std::printf("rendered %d blocks of %d samples, checksum %lld\n", blocks, BlockLength,
                static_cast<long long>(checksum));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && argc <= 5 && std::strcmp(argv[1], "--fixed-render") == 0) {
        const int blocks = std::atoi(argv[2]);
        if (blocks <= 0) {
            std::fprintf(stderr, "--fixed-render needs a positive block count\n");
            return 2;
        }
        MixPath path = MixPath::Best;
        Scene kind = Scene::Decaying;
        for (int i = 3; i < argc; ++i) {
            if (std::strcmp(argv[i], "scalar") == 0) {
                path = MixPath::Scalar;
            } else if (std::strcmp(argv[i], "avx2") == 0) {
                path = MixPath::Avx2;
            } else if (std::strcmp(argv[i], "held") == 0) {
                kind = Scene::Held;
            } else if (std::strcmp(argv[i], "bending") == 0) {
                kind = Scene::Bending;
            } else if (std::strcmp(argv[i], "voices32") == 0) {
                kind = Scene::Voices32;
            } else {
                std::fprintf(stderr,
                             "--fixed-render takes the path scalar or avx2 and the scene held, bending "
                             "or voices32\n");
                return 2;
            }
        }
        if (!MixPathAvailable(path)) {
            std::fprintf(stderr, "this processor does not run the path asked for\n");
            return 2;
        }
        return FixedRender(blocks, path, kind);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
