#include "sound/Synth.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sound/PatchTable.h"

using namespace tonlark;

namespace {

constexpr int32_t Rate = 22050;
constexpr int32_t BlockLength = 2205;

class SynthTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildWaveTables();
        synth.Setup(Rate);
    }

    // Renders blocks until one reports silent; returns how many Render calls that took.
    int32_t RendersUntilSilent(int32_t length, int32_t limit = 1000) {
        std::vector<int16_t> block(static_cast<size_t>(length));
        int32_t renders = 0;
        do {
            synth.Render(block.data(), length);
            ++renders;
        } while (!synth.silent && renders < limit);
        return renders;
    }

    Synth synth{};
};

TEST_F(SynthTest, SetupIsSilentAndNoteOnMakesItSound) {
    EXPECT_TRUE(synth.silent);
    EXPECT_EQ(synth.sampleRate, Rate);
    EXPECT_EQ(synth.NoteOn(0, 127, 60, 3000, 440.0f), 1);  // voice 0, first start
    EXPECT_FALSE(synth.silent);
    EXPECT_EQ(synth.NoteOn(0, 127, 64, 3000, 440.0f), (1 << 16) | 1);
}

TEST_F(SynthTest, SetupMakesEveryVoiceIdle) {
    for (int32_t i = 0; i < VoiceCount; ++i) {
        synth.NoteOn(10, 127, static_cast<int8_t>(60 + i), 3000, 440.0f);
    }
    int16_t block[64];
    synth.Render(block, 64);
    synth.NoteOff(-1);  // every voice fading now
    synth.Setup(Rate);
    synth.Render(block, 64);
    EXPECT_TRUE(synth.silent);
    EXPECT_TRUE(std::all_of(block, block + 64, [](int16_t s) { return s == 0; }));
}

TEST_F(SynthTest, PianoNoteSoundsForThirtyTwoBlocks) {
    synth.NoteOn(0, 127, 60, 3000, 440.0f);
    EXPECT_EQ(RendersUntilSilent(BlockLength), 33);
}

TEST_F(SynthTest, SelfTestRendersEightyOneBlocks) {
    // The same note SelfTest plays, rendered the way it renders it.
    synth.NoteOn(26, 127, 39, 4, 440.0f);
    EXPECT_EQ(RendersUntilSilent(128), 81);

    Synth fresh{};
    fresh.Setup(Rate);
    fresh.SelfTest();
    EXPECT_TRUE(fresh.silent);
    EXPECT_FALSE(fresh.voices[0].IsSounding());
    EXPECT_EQ(fresh.voices[0].GetSampleCount(), synth.voices[0].GetSampleCount());
}

TEST_F(SynthTest, SelfTestStepsOtherSoundingVoicesToTheirEnd) {
    synth.NoteOn(19, 127, 48, 200, 440.0f);
    synth.SelfTest();
    EXPECT_TRUE(synth.silent);
    for (const Voice& v : synth.voices) {
        EXPECT_FALSE(v.IsSounding());
    }
}

TEST_F(SynthTest, RenderOfNothingWritesNothingAndReportsSilent) {
    synth.NoteOn(0, 127, 60, 3000, 440.0f);
    int16_t block[4] = {7, 7, 7, 7};
    for (int32_t count : {0, -5}) {
        synth.Render(block, count);
        EXPECT_TRUE(synth.silent) << "count " << count;
        EXPECT_EQ(synth.voices[0].GetSampleCount(), 0) << "count " << count;
    }
    EXPECT_TRUE(std::all_of(block, block + 4, [](int16_t s) { return s == 7; }));
}

TEST_F(SynthTest, FullSynthStealsTheLongestRunningVoice) {
    for (int32_t i = 0; i < VoiceCount; ++i) {
        EXPECT_EQ(synth.NoteOn(0, 100, static_cast<int8_t>(48 + i), 3000, 440.0f), (i << 16) | 1);
    }
    // All eight started since the last Render: voice 7 is taken, again and again.
    EXPECT_EQ(synth.NoteOn(0, 100, 70, 3000, 440.0f), (7 << 16) | 2);
    EXPECT_EQ(synth.NoteOn(0, 100, 71, 3000, 440.0f), (7 << 16) | 3);

    // Equal counts go to the lowest index.
    int16_t block[100];
    synth.Render(block, 100);
    EXPECT_EQ(synth.NoteOn(0, 100, 72, 3000, 440.0f), (0 << 16) | 2);

    // A released piano note keeps sounding with its count set to its hold time, which
    // makes it the longest-running voice.
    synth.Render(block, 100);
    synth.NoteOff(3);
    ASSERT_TRUE(synth.voices[3].IsActive());
    EXPECT_EQ(synth.NoteOn(0, 100, 73, 3000, 440.0f), (3 << 16) | 2);
    EXPECT_TRUE(synth.voices[3].IsFading());  // the old note fades out under the new one
}

// A handle answers for its own note only: while it sounds, not past its length or its
// release, and not once another note has its voice; handles never given out answer nothing.
TEST_F(SynthTest, HandleAnswersForItsOwnNoteOnly) {
    const int32_t held = synth.NoteOn(0, 100, 60, 3000, 440.0f);
    const int32_t brief = synth.NoteOn(0, 100, 64, 1, 440.0f);
    EXPECT_EQ(synth.VoiceOfNote(held), 0);
    EXPECT_EQ(synth.VoiceOfNote(brief), 1);
    EXPECT_TRUE(synth.NoteSounding(held));
    EXPECT_TRUE(synth.NoteSounding(brief));
    int16_t block[100];
    synth.Render(block, 100);
    EXPECT_FALSE(synth.NoteSounding(brief)) << "past its length";
    EXPECT_TRUE(synth.NoteSounding(held));
    synth.NoteOff(0);
    EXPECT_FALSE(synth.NoteSounding(held)) << "released";
    synth.NoteOff(-1);
    for (int32_t i = 0; i < 400 && !synth.silent; ++i) synth.Render(block, 100);
    const int32_t next = synth.NoteOn(0, 100, 67, 3000, 440.0f);
    EXPECT_EQ(next >> 16, 0) << "the same voice again";
    EXPECT_EQ(synth.VoiceOfNote(held), -1) << "its voice plays another note";
    EXPECT_EQ(synth.VoiceOfNote(next), 0);
    for (const int32_t never : {-1, VoiceCount << 16 | 1, (2 << 16) | 1})
        EXPECT_EQ(synth.VoiceOfNote(never), -1) << never;
}

TEST_F(SynthTest, FadingVoiceCountsAsFree) {
    synth.NoteOn(10, 127, 72, 3000, 440.0f);
    int16_t block[600];
    synth.Render(block, 600);
    synth.NoteOff(0);
    ASSERT_TRUE(synth.voices[0].IsFading());
    ASSERT_FALSE(synth.voices[0].IsActive());
    const int16_t tail = synth.voices[0].GetFadeSample();
    EXPECT_EQ(synth.NoteOn(0, 127, 60, 3000, 440.0f), (0 << 16) | 2);
    EXPECT_TRUE(synth.voices[0].IsFading());  // the tail in progress continues
    EXPECT_EQ(synth.voices[0].GetFadeSample(), tail);
}

TEST_F(SynthTest, NoteOffOutOfRangeOrOnAnIdleVoiceChangesNothing) {
    synth.NoteOn(0, 127, 60, 3000, 440.0f);
    int16_t warm[300];
    synth.Render(warm, 300);
    for (int32_t index : {8, 100, 3}) {
        Synth touched = synth;
        touched.NoteOff(index);
        int16_t expected[500];
        int16_t actual[500];
        Synth untouched = synth;
        untouched.Render(expected, 500);
        touched.Render(actual, 500);
        EXPECT_TRUE(std::equal(expected, expected + 500, actual)) << "index " << index;
    }
}

TEST_F(SynthTest, NoteOffAllReleasesEverySoundingVoice) {
    for (int8_t note : {60, 64, 67}) {
        synth.NoteOn(0, 127, note, 3000, 440.0f);
    }
    int16_t block[300];
    synth.Render(block, 300);
    synth.NoteOff(-1);
    for (int32_t i = 0; i < 3; ++i) {
        const Voice& v = synth.voices[i];
        EXPECT_TRUE(v.IsActive()) << "voice " << i;
        EXPECT_EQ(v.GetSampleCount(), v.GetDurationSamples()) << "voice " << i;
        EXPECT_EQ(v.GetDecayRate(), v.GetReleaseRate()) << "voice " << i;
    }
    EXPECT_FALSE(synth.voices[3].IsSounding());
}

TEST_F(SynthTest, FastStopOnNoteOffFadesTheLastSampleToZeroBeforeSilence) {
    for (int8_t program : {10, 118}) {
        SCOPED_TRACE(testing::Message() << "program " << int(program));
        synth.Setup(Rate);
        synth.NoteOn(program, 127, 72, 3000, 440.0f);
        // Render until the last sample is large enough to give a tail of some length.
        int16_t sample = 0;
        for (int32_t i = 0; i < 5000 && (sample < 1000 && sample > -1000); ++i) {
            synth.Render(&sample, 1);
        }
        ASSERT_GE(std::abs(sample), 1000);
        synth.NoteOff(-1);
        EXPECT_FALSE(synth.voices[0].IsActive());
        ASSERT_TRUE(synth.voices[0].IsFading());

        int32_t tail = sample;
        while (tail != 0) {
            tail = tail * 31 / 32;
            synth.Render(&sample, 1);
            ASSERT_EQ(sample, tail);
            EXPECT_FALSE(synth.silent);  // the step that reaches 0 still counts
        }
        synth.Render(&sample, 1);
        EXPECT_TRUE(synth.silent);
        EXPECT_EQ(sample, 0);
    }
}

TEST_F(SynthTest, EightVoicesInPhaseClipSymmetrically) {
    for (int32_t i = 0; i < VoiceCount; ++i) {
        synth.NoteOn(19, 127, 57, 3000, 440.0f);
    }
    std::vector<int16_t> block(BlockLength);
    int16_t high = 0;
    int16_t low = 0;
    for (int32_t b = 0; b < 5; ++b) {
        synth.Render(block.data(), BlockLength);
        const auto [mn, mx] = std::minmax_element(block.begin(), block.end());
        low = std::min(low, *mn);
        high = std::max(high, *mx);
    }
    EXPECT_EQ(high, 32767);
    EXPECT_EQ(low, -32767);
}

// A held note on a sustaining instrument keeps the level its attack reached until it is
// released, then takes the instrument's release; every other instrument, and every note
// that is not held, decays as the handheld's notes do, sample for sample.
TEST_F(SynthTest, HeldNotesSustainOnTheSustainingInstrumentsOnly) {
    for (int32_t row = 0; row < PatchCount; ++row) {
        const int8_t program = PatchTable[row].program;
        SCOPED_TRACE(testing::Message() << "program " << int(program));
        Synth held{};
        held.Setup(Rate);
        Synth decays{};
        decays.Setup(Rate);
        held.NoteOn(program, 120, 60, 90002, 440.0f, NoteHold::Sustains);
        decays.NoteOn(program, 120, 60, 90002, 440.0f);
        std::vector<int16_t> a(BlockLength);
        std::vector<int16_t> b(BlockLength);
        // Past the longest attack (400/1024 s), then three seconds more.
        for (int32_t block = 0; block < 5; ++block) {
            held.Render(a.data(), BlockLength);
            decays.Render(b.data(), BlockLength);
        }
        const Voice& v = held.voices[0];
        const int32_t level = v.GetEnvelope();
        for (int32_t block = 0; block < 30; ++block) {
            held.Render(a.data(), BlockLength);
            decays.Render(b.data(), BlockLength);
            if (!PatchSustains(row)) {
                ASSERT_EQ(a, b) << "block " << block;
            }
        }
        if (!PatchSustains(row)) {
            EXPECT_TRUE(held.voices[0] == decays.voices[0]);
            continue;
        }
        EXPECT_TRUE(v.IsActive());
        EXPECT_EQ(v.GetEnvelope(), level) << "the level holds";
        EXPECT_GT(v.GetEnvelope() >> 16, v.GetAmplitude() * 99 / 100) << "at its peak";
        EXPECT_LT(decays.voices[0].GetEnvelope(), level / 2) << "the handheld's note fades";

        // Released, it falls at the release rate from where it was.
        held.NoteOff(0);
        EXPECT_EQ(v.GetDecayRate(), v.GetReleaseRate());
        held.Render(a.data(), BlockLength);
        EXPECT_LT(v.GetEnvelope(), level);
        // From full scale a release falls below one unit in about twice its time.
        int32_t blocks = 1;
        while (!held.silent && blocks < 1000) {
            held.Render(a.data(), BlockLength);
            ++blocks;
        }
        EXPECT_LE(blocks, 3 * PatchTable[row].release / 100 + 2);
    }
}

TEST_F(SynthTest, PolyphonyIsEightToSixtyFourVoices) {
    EXPECT_EQ(synth.Polyphony(), VoiceCount);
    for (const auto& [asked, got] : {std::pair{32, 32}, {4, 8}, {100, 64}, {64, 64}, {8, 8}}) {
        synth.SetPolyphony(asked);
        EXPECT_EQ(synth.Polyphony(), got) << "asked " << asked;
    }

    // Ten notes on 32 voices take ten voices; a release beyond the voices in use does nothing.
    synth.SetPolyphony(32);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(synth.NoteOn(19, 100, static_cast<int8_t>(48 + i), 3000, 440.0f), (i << 16) | 1);
    }
    int16_t block[100];
    synth.Render(block, 100);
    synth.NoteOff(32);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_FALSE(synth.voices[i].IsReleased()) << "voice " << i;
    }
    synth.NoteOff(9);
    EXPECT_TRUE(synth.voices[9].IsReleased());

    // Fewer voices: those given up fall silent at once; Setup keeps the polyphony.
    synth.SetPolyphony(8);
    EXPECT_TRUE(synth.voices[7].IsActive());
    EXPECT_FALSE(synth.voices[8].IsSounding());
    synth.Setup(Rate);
    EXPECT_EQ(synth.Polyphony(), 8);
}

// With every voice busy, the quietest choice takes a released note first, the quietest of
// them; with none released the quietest held note, but never the lowest while another will
// do; of two as quiet the one that has run longer.
TEST_F(SynthTest, QuietestChoiceSparesTheHeldNotesAndTheBass) {
    struct Start {
        int8_t loudness, note;
        bool released;
    };
    const struct Case {
        const char* what;
        std::vector<Start> starts;  // one per voice, eight in all
        int32_t taken;
    } cases[] = {
        {"a released note before any held one",
         {{100, 60, false},
          {60, 62, false},
          {100, 64, true},
          {100, 65, false},
          {100, 67, false},
          {100, 69, false},
          {100, 71, false},
          {100, 72, false}},
         2},
        {"the quieter of two released notes",
         {{100, 60, false},
          {100, 62, true},
          {100, 64, false},
          {80, 65, true},
          {100, 67, false},
          {100, 69, false},
          {100, 71, false},
          {100, 72, false}},
         3},
        {"the quietest held note",
         {{100, 60, false},
          {100, 62, false},
          {100, 64, false},
          {100, 65, false},
          {70, 67, false},
          {100, 69, false},
          {100, 71, false},
          {100, 72, false}},
         4},
        {"not the bass, though it is the quietest",
         {{60, 36, false},
          {100, 62, false},
          {100, 64, false},
          {100, 65, false},
          {90, 67, false},
          {100, 69, false},
          {100, 71, false},
          {100, 72, false}},
         4},
        {"the longest-running of the equally quiet",
         {{100, 60, false},
          {100, 62, false},
          {100, 64, false},
          {100, 65, false},
          {100, 67, false},
          {100, 69, false},
          {100, 71, false},
          {100, 72, false}},
         1},
        {"the bass too when every note is as low",
         {{100, 48, false},
          {100, 48, false},
          {90, 48, false},
          {100, 48, false},
          {100, 48, false},
          {100, 48, false},
          {100, 48, false},
          {100, 48, false}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        synth.Setup(Rate);
        synth.SetVoiceChoice(VoiceChoice::Quietest);
        int16_t block[2205];
        for (size_t i = 0; i < c.starts.size(); ++i) {
            // The organ holds its level: the loudness alone makes a note quieter.
            synth.NoteOn(19, c.starts[i].loudness, c.starts[i].note, 90002, 440.0f, NoteHold::Sustains);
            synth.Render(block, i == 0 ? 2205 : 100);  // voice 0 has run longest
        }
        for (size_t i = 0; i < c.starts.size(); ++i) {
            if (c.starts[i].released) synth.NoteOff(static_cast<int32_t>(i));
        }
        synth.Render(block, 100);
        EXPECT_EQ(synth.NoteOn(19, 100, 74, 3000, 440.0f) >> 16, c.taken);
    }
}

// Ten notes held from the bass up on eight voices: the handheld's choice cuts the two
// lowest, the quietest choice keeps the bass and gives up the higher, softer notes.
TEST_F(SynthTest, TenHeldNotesOnEightVoices) {
    for (VoiceChoice choice : {VoiceChoice::Longest, VoiceChoice::Quietest}) {
        synth.Setup(Rate);
        synth.SetVoiceChoice(choice);
        int16_t block[2205];
        for (int8_t i = 0; i < 10; ++i) {
            // Softer up the keyboard, as held notes are.
            synth.NoteOn(19, static_cast<int8_t>(110 - i), static_cast<int8_t>(48 + 2 * i), 90002, 440.0f,
                         NoteHold::Sustains);
            synth.Render(block, 2205);
        }
        std::vector<int32_t> steps;
        for (int32_t v = 0; v < VoiceCount; ++v) steps.push_back(synth.voices[v].GetBasePhaseStep());
        const int32_t lowest = *std::min_element(steps.begin(), steps.end());
        Voice probe;
        probe.Start(19, 100, 440.0f * static_cast<float>(std::pow(2.0, (48 - 69) / 12.0)), 3000, Rate);
        if (choice == VoiceChoice::Longest) {
            EXPECT_GT(lowest, probe.GetBasePhaseStep()) << "the bass was cut";
        } else {
            EXPECT_EQ(lowest, probe.GetBasePhaseStep()) << "the bass sounds";
        }
    }
}

// A pitch bend takes every note, sounding or new, up to two semitones either way; the
// centre gives the very samples of notes never bent.
TEST_F(SynthTest, PitchBendBendsEveryNoteAndTheCentreIsExact) {
    Synth plain = synth;
    for (Synth* s : {&synth, &plain}) s->NoteOn(19, 110, 69, 3000, 440.0f);
    const int32_t base = synth.voices[0].GetPhaseStep();
    const struct {
        int32_t value;
        double semitones;
    } bends[] = {{16383, 2.0 * 8191 / 8192}, {0, -2.0}, {12288, 1.0}, {-5, -2.0}, {20000, 2.0 * 8191 / 8192}};
    for (const auto& b : bends) {
        synth.SetPitchBend(b.value);
        const double want = base * std::pow(2.0, b.semitones / 12.0);
        EXPECT_NEAR(synth.voices[0].GetPhaseStep(), want, 1.0) << "bend " << b.value;
    }
    synth.SetPitchBend(12288);
    synth.NoteOn(19, 110, 57, 3000, 440.0f);  // a note started while bent is bent too
    EXPECT_NEAR(synth.voices[1].GetPhaseStep(), base / 2 * std::pow(2.0, 1.0 / 12.0), 1.0);

    synth.SetPitchBend(8192);
    plain.NoteOn(19, 110, 57, 3000, 440.0f);
    std::vector<int16_t> a(BlockLength);
    std::vector<int16_t> b(BlockLength);
    synth.Render(a.data(), BlockLength);
    plain.Render(b.data(), BlockLength);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(synth.voices[0] == plain.voices[0]);
    EXPECT_TRUE(synth.voices[1] == plain.voices[1]);
}

}  // namespace
