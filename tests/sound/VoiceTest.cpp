#include "sound/Voice.h"

#include <gtest/gtest.h>

#include "sound/PatchTable.h"
#include "sound/Synth.h"

namespace {

constexpr int32_t Rate = 22050;

class VoiceTest : public ::testing::Test {
protected:
    void SetUp() override { BuildWaveTables(); }

    // A voice started once, as a fresh synthesiser's voice 0 would be.
    static Voice Started(int8_t program, int8_t loudness = 127, int32_t durationMs = 3000,
                         float frequencyHz = 440.0f)
    {
        Voice v;
        v.Start(program, loudness, frequencyHz, durationMs, Rate);
        return v;
    }
};

TEST_F(VoiceTest, NearestPatchRowTakesTheNearerProgramAndTheHigherRowAtMidpoints)
{
    struct Case {
        int8_t program;
        int32_t row;
    };
    const Case cases[] = {
        {-128, 0}, {-5, 0}, {4, 0}, {5, 1}, {15, 2}, {20, 3}, {23, 4}, {24, 5},
        {33, 6},   {52, 7}, {100, 10}, {119, 10}, {122, 10}, {123, 11}, {127, 11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NearestPatchRow(c.program), c.row) << "program " << int(c.program);
    }
    for (int32_t row = 0; row < PatchCount; ++row) {
        EXPECT_EQ(NearestPatchRow(PatchTable[row].program), row) << "row " << row;
    }
}

TEST_F(VoiceTest, PatchTableRowsAreUsable)
{
    for (int32_t row = 0; row < PatchCount; ++row) {
        const InstrumentPatch& p = PatchTable[row];
        if (row > 0) {
            EXPECT_LT(PatchTable[row - 1].program, p.program) << "row " << row;
        }
        EXPECT_GT(p.attack, 0) << "row " << row;
        EXPECT_GT(p.decay, 0) << "row " << row;
        EXPECT_GT(p.release, 0) << "row " << row;
        int32_t total = 0;
        for (int16_t h : p.harmonics) {
            EXPECT_GE(h, 0) << "row " << row;
            total += h;
        }
        EXPECT_GT(total, 0) << "row " << row;
    }
    EXPECT_EQ(PatchTable[PatchCount - 1].program, 127);
}

TEST_F(VoiceTest, StartDerivesThePianoParameters)
{
    const Voice v = Started(0);
    EXPECT_EQ(v.attackSamples, 646);
    EXPECT_EQ(v.attackStep, 415534);
    EXPECT_EQ(v.decayRate, 20);
    EXPECT_EQ(v.releaseRate, 405);
    const int16_t weights[5] = {12602, 8821, 6301, 3780, 1260};
    for (int32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(v.weights[k], weights[k]) << "harmonic " << k + 1;
    }
    EXPECT_TRUE(v.active);
    EXPECT_FALSE(v.fading);
    EXPECT_EQ(v.startCount, 1);
}

TEST_F(VoiceTest, StartUsesTheNearestRow)
{
    // A release of 1 gives the fast-stop rate; program 5 reaches the Music Box, 4 the piano.
    EXPECT_EQ(Started(5).releaseRate, 60869);
    EXPECT_EQ(Started(4).releaseRate, 405);
    EXPECT_EQ(Started(118).releaseRate, 60869);
    EXPECT_EQ(Started(127).attackSamples, 22);     // Gunshot: (1 x 22050 >> 10) + 1
    EXPECT_EQ(Started(78).weights[1], 32767);      // Whistle: all weight on harmonic 2
    EXPECT_EQ(Started(78).weights[0], 0);
}

TEST_F(VoiceTest, LoudnessCodeGivesAmplitude)
{
    struct Case {
        int32_t code;
        int16_t amplitude;
    };
    const Case cases[] = {
        {0, 128}, {15, 248}, {16, 256}, {64, 2048}, {100, 10240}, {127, 31744},
        {128, 128}, {192, 2048}, {255, 31744},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Started(0, static_cast<int8_t>(c.code)).amplitude, c.amplitude)
            << "code " << c.code;
    }
}

TEST_F(VoiceTest, HoldTimeInSamples)
{
    struct Case {
        int32_t ms;
        int32_t samples;
    };
    const Case cases[] = {{0, 0}, {4, 87}, {10, 219}, {1000, 22037}, {3000, 66112},
                          {97391, 2146290}};
    for (const Case& c : cases) {
        EXPECT_EQ(Started(0, 127, c.ms).durationSamples, c.samples) << c.ms << " ms";
    }
}

TEST_F(VoiceTest, PhaseStepOfMidiNotes)
{
    struct Case {
        int8_t note;
        int32_t phaseStep;
    };
    const Case cases[] = {{69, 21426140}, {60, 12740059}, {83, 48100060}};
    for (const Case& c : cases) {
        Synth s{};
        s.Setup(Rate);
        s.NoteOn(0, 127, c.note, 3000, 440.0f);
        EXPECT_EQ(s.voices[0].phaseStep, c.phaseStep) << "note " << int(c.note);
    }
    // The highest note stays below one cycle per sample.
    Synth s{};
    s.Setup(Rate);
    s.NoteOn(0, 127, 127, 3000, 440.0f);
    EXPECT_GT(s.voices[0].phaseStep, 0);
    EXPECT_LT(s.voices[0].phaseStep, 1 << 30);
}

TEST_F(VoiceTest, FirstSampleIsZeroAndAttackRisesAsAQuarterSine)
{
    Voice v = Started(0, 127, 3000);
    EXPECT_EQ(v.Step(), 0);  // phase 0: every harmonic is 0
    // Within the attack the envelope follows amplitude x sine(n x attackStep).
    for (int32_t n = 2; n < v.attackSamples; ++n) {
        v.Step();
        const int32_t index = ((n * v.attackStep) >> 20) & 1023;
        ASSERT_EQ(v.envelope, v.amplitude * (SineTable[index] >> 15)) << "sample " << n;
    }
    // Then it decays, changing only on samples whose count is a multiple of 4.
    int32_t before = v.envelope;
    for (int32_t i = 0; i < 16; ++i) {
        v.Step();
        if (v.sampleCount % 4 == 0) {
            EXPECT_EQ(v.envelope, before - v.decayRate * (before >> 16)) << v.sampleCount;
        } else {
            EXPECT_EQ(v.envelope, before) << v.sampleCount;
        }
        before = v.envelope;
    }
}

TEST_F(VoiceTest, RestartFadesTheOldLastSampleUnderTheNewNote)
{
    Voice v = Started(19);
    for (int32_t i = 0; i < 5000; ++i) {
        v.Step();
    }
    const int16_t last = v.lastOutput;
    ASSERT_NE(last, 0);
    EXPECT_EQ(v.Start(19, 127, 440.0f, 3000, Rate), 2);
    EXPECT_TRUE(v.active);
    EXPECT_TRUE(v.fading);
    EXPECT_EQ(v.Step(), last * 31 / 32);  // plus 0 from the oscillator at phase 0

    // The tail keeps shrinking by 31/32 per sample, toward zero, until it ends.
    int32_t tail = last * 31 / 32;
    while (v.fading) {
        tail = tail * 31 / 32;
        v.Step();
        ASSERT_EQ(v.fadeSample, tail);
    }
    EXPECT_EQ(tail, 0);
    EXPECT_TRUE(v.active);  // the new note sounds on
}

TEST_F(VoiceTest, TailOfMinusOneEndsAfterOneStep)
{
    Voice v;
    v.active = true;
    v.lastOutput = -1;
    v.Start(0, 127, 440.0f, 3000, Rate);
    ASSERT_TRUE(v.fading);
    EXPECT_EQ(v.Step(), 0);
    EXPECT_FALSE(v.fading);
}

TEST_F(VoiceTest, IdleVoiceStepsToZeroAndChangesNothing)
{
    Voice v = Started(0);
    v.active = false;
    const int32_t count = v.sampleCount;
    EXPECT_EQ(v.Step(), 0);
    EXPECT_EQ(v.sampleCount, count);
}

TEST_F(VoiceTest, HoldEndSwitchesToReleaseOrStopsWithATail)
{
    // Piano: the decay continues at the release rate.
    Voice piano = Started(0, 127, 10);
    while (piano.sampleCount < piano.durationSamples) {
        piano.Step();
    }
    EXPECT_TRUE(piano.active);
    EXPECT_EQ(piano.decayRate, piano.releaseRate);

    // Music Box: stops at once, the last output becomes the tail.
    Voice box = Started(10, 127, 10);
    while (box.sampleCount < box.durationSamples) {
        box.Step();
    }
    EXPECT_FALSE(box.active);
    EXPECT_TRUE(box.fading);
    EXPECT_EQ(box.fadeSample, box.lastOutput);
}

}  // namespace
