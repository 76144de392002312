// The synthesiser beside a general-purpose peer, libfluidsynth, in one process: the same
// eight-note chord scene (bench/ChordScene.h) rendered by our Synth and by the peer with the
// General MIDI sound font, 22050 Hz, polyphony 8, reverb and chorus off, 16-bit output.
// Render time only: the sound font is loaded and the notes are started outside the timing.
//
// The two take turns in rounds of a few seconds of sound each, so that a change in the load
// of a shared machine falls on both; the figures printed are the medians over the rounds,
// and the ratio is the median of the rounds' own ratios.
//
//   SynthPeerBench [--rounds N] [--blocks N] [--soundfont FILE]
//
// Exits with 77 (a skip for CTest) when the sound font is not there.
#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/ChordScene.h"
#include "sound/Synth.h"

using namespace tonlark;

namespace {

using scene::BlockLength;
using scene::Rate;

constexpr int SkipCode = 77;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The peer with the scene's notes, one MIDI channel per note (channel 9, the drums, unused).
class Peer {
public:
    bool Open(const char* soundFont) {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", Rate);
        fluid_settings_setint(settings, "synth.polyphony", VoiceCount);
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        fluid_settings_setint(settings, "synth.cpu-cores", 1);
        synth = new_fluid_synth(settings);
        return synth != nullptr && fluid_synth_sfload(synth, soundFont, 1) != FLUID_FAILED;
    }

    ~Peer() {
        if (synth != nullptr) {
            delete_fluid_synth(synth);
        }
        if (settings != nullptr) {
            delete_fluid_settings(settings);
        }
    }

    void Start() {
        for (int channel = 0; channel < VoiceCount; ++channel) {
            fluid_synth_all_sounds_off(synth, channel);
        }
        for (int i = 0; i < VoiceCount; ++i) {
            fluid_synth_program_change(synth, i, scene::Notes[i].program);
            fluid_synth_noteon(synth, i, scene::Notes[i].note, scene::Loudness);
        }
        blocks = 0;
    }

    // Renders one block; the scene starts again as often as ours does.
    void Render(int16_t* left, int16_t* right) {
        if (blocks++ == scene::RestartBlocks) {
            Start();
            blocks = 1;
        }
        fluid_synth_write_s16(synth, BlockLength, left, 0, 1, right, 0, 1);
    }

    int ActiveVoices() const { return fluid_synth_get_active_voice_count(synth); }

private:
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int blocks = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    int blocksPerRound = 50;
    const char* soundFont = TONLARK_GM_SOUNDFONT;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--blocks") == 0 && i + 1 < argc) {
            blocksPerRound = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--soundfont") == 0 && i + 1 < argc) {
            soundFont = argv[++i];
        } else {
            std::fprintf(stderr, "usage: SynthPeerBench [--rounds N] [--blocks N] [--soundfont FILE]\n");
            return 2;
        }
    }
    if (rounds <= 0 || blocksPerRound <= 0) {
        std::fprintf(stderr, "--rounds and --blocks need positive counts\n");
        return 2;
    }

    Peer peer;
    if (!peer.Open(soundFont)) {
        std::printf(
            "skipped: the General MIDI sound font %s could not be loaded "
            "(Debian package fluid-soundfont-gm)\n",
            soundFont);
        return SkipCode;
    }

    BuildWaveTables();
    static Synth synth;
    std::vector<int16_t> block(BlockLength);
    std::vector<int16_t> left(BlockLength);
    std::vector<int16_t> right(BlockLength);
    int64_t checksum = 0;

    scene::Start(synth, VoiceCount);
    peer.Start();
    // One round of each unmeasured, so that tables and sound font samples are in memory.
    for (int b = 0; b < blocksPerRound; ++b) {
        scene::KeepSounding(synth, VoiceCount);
        synth.Render(block.data(), BlockLength);
        peer.Render(left.data(), right.data());
    }
    const int peerVoices = peer.ActiveVoices();

    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ratios;
    const double soundSeconds = static_cast<double>(blocksPerRound) * BlockLength / Rate;
    for (int r = 0; r < rounds; ++r) {
        // Each round's two timings back to back, in turns of order.
        double oursTime = 0;
        double peerTime = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + r) % 2 == 0) {
                const auto start = std::chrono::steady_clock::now();
                for (int b = 0; b < blocksPerRound; ++b) {
                    scene::KeepSounding(synth, VoiceCount);
                    synth.Render(block.data(), BlockLength);
                    checksum += block[static_cast<size_t>(b)];
                }
                oursTime = Seconds(start);
            } else {
                const auto start = std::chrono::steady_clock::now();
                for (int b = 0; b < blocksPerRound; ++b) {
                    peer.Render(left.data(), right.data());
                    checksum += left[static_cast<size_t>(b)];
                }
                peerTime = Seconds(start);
            }
        }
        ours.push_back(soundSeconds / oursTime);
        theirs.push_back(soundSeconds / peerTime);
        ratios.push_back(peerTime / oursTime);
    }

    std::printf("8 voices, %d Hz, %d rounds of %.1f s of sound (checksum %lld)\n", Rate, rounds, soundSeconds,
                static_cast<long long>(checksum));
    std::printf("  Synth          %8.0f x real time\n", Median(ours));
    std::printf("  libfluidsynth  %8.0f x real time  (%d voices active, stereo)\n", Median(theirs),
                peerVoices);
    std::printf("  ratio          %8.2f (Synth / libfluidsynth)\n", Median(ratios));
    return 0;
}
