// A long random scenario played twice, once through Render on a forced instruction-set path
// and once through the plain per-sample mix: every sample, the silent flag and the whole
// state of every voice must agree after every block. The desktop's scenario plays on 32
// voices with the quietest-voice choice, sustains half its notes and bends them.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "sound/Synth.h"
#include "tests/sound/PlainRender.h"

using namespace tonlark;

namespace {

constexpr int32_t Rate = 22050;

// What the scenario went through, so that a change to it cannot quietly stop covering the
// states that matter.
struct Coverage {
    int64_t samples = 0;
    int64_t soundingSamples = 0;  // samples of blocks that were not silent
    int32_t fullBlocks = 0;       // blocks that began with all voices active
    int32_t fadingBlocks = 0;     // blocks that began with a fade tail running
    int32_t clipped = 0;          // samples at full scale
    int32_t sustainedBlocks = 0;  // blocks that began with a held note at a steady level
    int32_t bentBlocks = 0;       // blocks that began with the pitch bent
};

// The synthesiser as the handheld sets it up, or as the desktop organ does.
enum class Setting { Handheld, Desktop };

class Scenario {
public:
    Scenario(MixPath path, uint32_t seed, Setting setting = Setting::Handheld)
        : random(seed), desktop(setting == Setting::Desktop) {
        fast.UseMixPath(path);
        fast.Setup(Rate);
        plain.Setup(Rate);
        if (desktop) {
            for (Synth* s : {&fast, &plain}) {
                s->SetPolyphony(32);
                s->SetVoiceChoice(VoiceChoice::Quietest);
            }
        }
        for (int32_t p = -128; p < 128; ++p) {
            programs.push_back(static_cast<int8_t>(p));
        }
        std::shuffle(programs.begin(), programs.end(), random);
    }

    // Plays events and blocks until `length` samples have been rendered; stops at the first
    // difference.
    void Run(int64_t length) {
        while (coverage.samples < length && !testing::Test::HasFatalFailure()) {
            Event();
            Block();
        }
    }

    Coverage coverage;

private:
    int32_t Uniform(int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    }

    // Holds: mostly chords of a second or more, often a few milliseconds (the hold end falls
    // inside a block), now and then none or very long.
    int32_t HoldMs() {
        const int32_t kind = Uniform(0, 19);
        if (kind < 6) return Uniform(1, 40);
        if (kind < 7) return 0;
        if (kind < 8) return Uniform(5000, 20000);
        return Uniform(200, 3000);
    }

    void Event() {
        const int32_t kind = Uniform(0, 99);
        if (kind < 45) {
            // Every program in turn, any loudness code, mostly the keyboard's notes.
            const int8_t program = programs[nextProgram++ % programs.size()];
            const int8_t loudness = static_cast<int8_t>(Uniform(0, 255));
            const int8_t note = static_cast<int8_t>(Uniform(0, 9) == 0 ? Uniform(-128, 127)
                                                                       : Uniform(24, 96));
            const int32_t ms = HoldMs();
            const NoteHold hold = desktop && Uniform(0, 1) == 0 ? NoteHold::Sustains : NoteHold::Decays;
            for (int32_t chord = Uniform(0, 3) == 0 ? Uniform(2, 6) : 1; chord > 0; --chord) {
                EXPECT_EQ(
                    fast.NoteOn(program, loudness, static_cast<int8_t>(note + chord), ms, 440.0f, hold),
                    plain.NoteOn(program, loudness, static_cast<int8_t>(note + chord), ms, 440.0f, hold));
            }
        } else if (kind < 60) {
            const int32_t voice = Uniform(0, fast.Polyphony() - 1);
            fast.NoteOff(voice);
            plain.NoteOff(voice);
        } else if (kind < 64) {
            fast.NoteOff(-1);
            plain.NoteOff(-1);
        } else if (kind < 66) {
            const int32_t outOfRange = Uniform(fast.Polyphony(), 100);  // nothing happens
            fast.NoteOff(outOfRange);
            plain.NoteOff(outOfRange);
        } else if (desktop && kind < 75) {
            // A bend anywhere on the wheel, the centre now and then, or out of its range.
            const int32_t where = Uniform(0, 9);
            const int32_t value = where < 2 ? 8192 : where < 3 ? Uniform(-100, 16500) : Uniform(0, 16383);
            fast.SetPitchBend(value);
            plain.SetPitchBend(value);
        }
        // Otherwise no event: the voices play on into the next block.
    }

    int32_t BlockLength() {
        const int32_t kind = Uniform(0, 9);
        if (kind < 3) return Uniform(1, 9);
        if (kind < 6) return Uniform(10, 600);
        if (kind < 7) return 2205;
        if (kind < 8) return 0;
        return Uniform(601, 6000);
    }

    void Block() {
        const int32_t count = BlockLength();
        int32_t active = 0;
        for (const Voice& v : plain.voices) {
            active += v.IsActive() ? 1 : 0;
        }
        coverage.fullBlocks += active == plain.Polyphony() ? 1 : 0;
        coverage.sustainedBlocks += std::any_of(
            std::begin(plain.voices), std::end(plain.voices),
            [](const Voice& v) { return v.IsActive() && v.GetDecayRate() == 0 && !v.IsReleased(); });
        coverage.bentBlocks += plain.PitchBend() != 8192 ? 1 : 0;
        coverage.fadingBlocks += std::any_of(std::begin(plain.voices), std::end(plain.voices),
                                             [](const Voice& v) { return v.IsFading(); });

        fastOut.assign(static_cast<size_t>(count), 0);
        plainOut.assign(static_cast<size_t>(count), 0);
        fast.Render(fastOut.data(), count);
        PlainRender(plain, plainOut.data(), count);

        for (int32_t i = 0; i < count; ++i) {
            ASSERT_EQ(fastOut[i], plainOut[i])
                << "sample " << i << " of a block of " << count << " at " << coverage.samples;
            coverage.clipped += std::abs(plainOut[i]) == 32767 ? 1 : 0;
        }
        ASSERT_EQ(fast.silent, plain.silent) << "block of " << count << " at " << coverage.samples;
        for (int32_t v = 0; v < MaxVoiceCount; ++v) {
            ASSERT_TRUE(fast.voices[v] == plain.voices[v])
                << "voice " << v << " after a block of " << count << " at " << coverage.samples;
        }
        coverage.samples += count;
        coverage.soundingSamples += plain.silent ? 0 : count;
    }

    std::mt19937 random;
    const bool desktop;
    Synth fast{};
    Synth plain{};
    std::vector<int8_t> programs;
    size_t nextProgram = 0;
    std::vector<int16_t> fastOut;
    std::vector<int16_t> plainOut;
};

void PlayScenario(MixPath path, Setting setting = Setting::Handheld) {
    if (!MixPathAvailable(path)) {
        GTEST_SKIP() << "this processor does not run the path";
    }
    BuildWaveTables();
    // Ten minutes of sound in four independent runs.
    Coverage total;
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Scenario scenario(path, seed, setting);
        scenario.Run(22050 * 150);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        total.samples += scenario.coverage.samples;
        total.soundingSamples += scenario.coverage.soundingSamples;
        total.fullBlocks += scenario.coverage.fullBlocks;
        total.fadingBlocks += scenario.coverage.fadingBlocks;
        total.clipped += scenario.coverage.clipped;
        total.sustainedBlocks += scenario.coverage.sustainedBlocks;
        total.bentBlocks += scenario.coverage.bentBlocks;
    }
    EXPECT_GT(total.soundingSamples, total.samples / 2);
    EXPECT_GT(total.fullBlocks, setting == Setting::Desktop ? 10 : 100);
    EXPECT_GT(total.fadingBlocks, 100);
    EXPECT_GT(total.clipped, 0);
    if (setting == Setting::Desktop) {
        EXPECT_GT(total.sustainedBlocks, 100);
        EXPECT_GT(total.bentBlocks, 100);
    }
}

TEST(SynthScenario, ScalarPathMatchesThePlainMix) { PlayScenario(MixPath::Scalar); }

TEST(SynthScenario, Avx2PathMatchesThePlainMix) { PlayScenario(MixPath::Avx2); }

TEST(SynthScenario, DesktopSettingsOnEveryPathMatchThePlainMix) {
    PlayScenario(MixPath::Scalar, Setting::Desktop);
    PlayScenario(MixPath::Avx2, Setting::Desktop);
}

}  // namespace
