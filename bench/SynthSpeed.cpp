// The synthesiser's speed without the benchmark library, so that the same program runs in
// the native build and, built by the web build, in wasm under node: renders the eight-voice
// scene (bench/ChordScene.h) for a number of blocks, five times, and prints the best time
// per block, the multiple of real time and the samples' checksum (the same everywhere).
//   SynthSpeed [BLOCKS] [best|scalar]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/ChordScene.h"
#include "sound/Synth.h"

int main(int argc, char** argv) {
    const int blocks = argc > 1 ? std::atoi(argv[1]) : 400;
    const bool scalar = argc > 2 && std::strcmp(argv[2], "scalar") == 0;
    if (blocks <= 0 || argc > 3 || (argc > 2 && !scalar && std::strcmp(argv[2], "best") != 0)) {
        std::fprintf(stderr, "usage: %s [BLOCKS] [best|scalar]\n", argv[0]);
        return 2;
    }
    BuildWaveTables();
    static Synth synth;
    static int16_t block[scene::BlockLength];
    synth.UseMixPath(scalar ? MixPath::Scalar : MixPath::Best);
    double best = 1e30;
    long long checksum = 0;
    for (int round = 0; round < 5; ++round) {
        scene::Start(synth, VoiceCount);
        checksum = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b) {
            scene::KeepSounding(synth, VoiceCount);
            synth.Render(block, scene::BlockLength);
            checksum += block[b % scene::BlockLength];
        }
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, us / blocks);
    }
    const double blockUs = 1e6 * scene::BlockLength / scene::Rate;
    std::printf("%d blocks of %d samples, 8 voices: %.1f us a block, %.0f x real time, checksum %lld\n",
                blocks, scene::BlockLength, best, blockUs / best, checksum);
    return 0;
}
