#include "sound/Voice.h"

#include <gtest/gtest.h>

#include "sound/PatchTable.h"
#include "sound/Synth.h"

using namespace tonlark;

namespace {

constexpr int32_t Rate = 22050;

class VoiceTest : public ::testing::Test {
protected:
    void SetUp() override { BuildWaveTables(); }

    // A voice started once, as a fresh synthesiser's voice 0 would be.
    static Voice Started(int8_t program, int8_t loudness = 127, int32_t durationMs = 3000,
                         float frequencyHz = 440.0f) {
        Voice v;
        v.Start(program, loudness, frequencyHz, durationMs, Rate);
        return v;
    }
};

TEST_F(VoiceTest, NearestPatchRowTakesTheNearerProgramAndTheHigherRowAtMidpoints) {
    struct Case {
        int8_t program;
        int32_t row;
    };
    const Case cases[] = {
        {-128, 0}, {-5, 0}, {4, 0},    {5, 1},    {15, 2},   {20, 3},   {23, 4},   {24, 5},
        {33, 6},   {52, 7}, {100, 10}, {119, 10}, {122, 10}, {123, 11}, {127, 11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NearestPatchRow(c.program), c.row) << "program " << int(c.program);
    }
    for (int32_t row = 0; row < PatchCount; ++row) {
        EXPECT_EQ(NearestPatchRow(PatchTable[row].program), row) << "row " << row;
    }
}

TEST_F(VoiceTest, PatchTableRowsAreUsable) {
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

TEST_F(VoiceTest, StartDerivesThePianoParameters) {
    const Voice v = Started(0);
    EXPECT_EQ(v.GetAttackSamples(), 646);
    EXPECT_EQ(v.GetAttackStep(), 415534);
    EXPECT_EQ(v.GetDecayRate(), 20);
    EXPECT_EQ(v.GetReleaseRate(), 405);
    const int16_t weights[5] = {12602, 8821, 6301, 3780, 1260};
    for (int32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(v.GetWeight(k), weights[k]) << "harmonic " << k + 1;
    }
    EXPECT_TRUE(v.IsActive());
    EXPECT_FALSE(v.IsFading());
    EXPECT_EQ(v.GetStartCount(), 1);
}

TEST_F(VoiceTest, StartUsesTheNearestRow) {
    // A release of 1 gives the fast-stop rate; program 5 reaches the Music Box, 4 the piano.
    EXPECT_EQ(Started(5).GetReleaseRate(), 60869);
    EXPECT_EQ(Started(4).GetReleaseRate(), 405);
    EXPECT_EQ(Started(118).GetReleaseRate(), 60869);
    EXPECT_EQ(Started(127).GetAttackSamples(), 22);  // Gunshot: (1 x 22050 >> 10) + 1
    EXPECT_EQ(Started(78).GetWeight(1), 32767);      // Whistle: all weight on harmonic 2
    EXPECT_EQ(Started(78).GetWeight(0), 0);
}

TEST_F(VoiceTest, LoudnessCodeGivesAmplitude) {
    struct Case {
        int32_t code;
        int16_t amplitude;
    };
    const Case cases[] = {
        {0, 128},     {15, 248},  {16, 256},   {64, 2048},   {100, 10240},
        {127, 31744}, {128, 128}, {192, 2048}, {255, 31744},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Started(0, static_cast<int8_t>(c.code)).GetAmplitude(), c.amplitude) << "code " << c.code;
    }
}

TEST_F(VoiceTest, HoldTimeInSamples) {
    struct Case {
        int32_t ms;
        int32_t samples;
    };
    const Case cases[] = {{0, 0}, {4, 87}, {10, 219}, {1000, 22037}, {3000, 66112}, {97391, 2146290}};
    for (const Case& c : cases) {
        EXPECT_EQ(Started(0, 127, c.ms).GetDurationSamples(), c.samples) << c.ms << " ms";
    }
}

TEST_F(VoiceTest, PhaseStepOfMidiNotes) {
    struct Case {
        int8_t note;
        int32_t phaseStep;
    };
    const Case cases[] = {{69, 21426140}, {60, 12740059}, {83, 48100060}};
    for (const Case& c : cases) {
        Synth s{};
        s.Setup(Rate);
        s.NoteOn(0, 127, c.note, 3000, 440.0f);
        EXPECT_EQ(s.voices[0].GetPhaseStep(), c.phaseStep) << "note " << int(c.note);
    }
    // The highest note stays below one cycle per sample.
    Synth s{};
    s.Setup(Rate);
    s.NoteOn(0, 127, 127, 3000, 440.0f);
    EXPECT_GT(s.voices[0].GetPhaseStep(), 0);
    EXPECT_LT(s.voices[0].GetPhaseStep(), 1 << 30);
}

TEST_F(VoiceTest, FirstSampleIsZeroAndAttackRisesAsAQuarterSine) {
    Voice v = Started(0, 127, 3000);
    EXPECT_EQ(v.Step(), 0);  // phase 0: every harmonic is 0
    // Within the attack the envelope follows amplitude x sine(n x attackStep).
    for (int32_t n = 2; n < v.GetAttackSamples(); ++n) {
        v.Step();
        const int32_t index = ((n * v.GetAttackStep()) >> 20) & 1023;
        ASSERT_EQ(v.GetEnvelope(), v.GetAmplitude() * (SineTable[index] >> 15)) << "sample " << n;
    }
    // Then it decays, changing only on samples whose count is a multiple of 4.
    int32_t before = v.GetEnvelope();
    for (int32_t i = 0; i < 16; ++i) {
        v.Step();
        if (v.GetSampleCount() % 4 == 0) {
            EXPECT_EQ(v.GetEnvelope(), before - v.GetDecayRate() * (before >> 16)) << v.GetSampleCount();
        } else {
            EXPECT_EQ(v.GetEnvelope(), before) << v.GetSampleCount();
        }
        before = v.GetEnvelope();
    }
}

TEST_F(VoiceTest, RestartFadesTheOldLastSampleUnderTheNewNote) {
    Voice v = Started(19);
    for (int32_t i = 0; i < 5000; ++i) {
        v.Step();
    }
    const int16_t last = v.GetLastOutput();
    ASSERT_NE(last, 0);
    EXPECT_EQ(v.Start(19, 127, 440.0f, 3000, Rate), 2);
    EXPECT_TRUE(v.IsActive());
    EXPECT_TRUE(v.IsFading());
    EXPECT_EQ(v.Step(), last * 31 / 32);  // plus 0 from the oscillator at phase 0

    // The tail keeps shrinking by 31/32 per sample, toward zero, until it ends.
    int32_t tail = last * 31 / 32;
    while (v.IsFading()) {
        tail = tail * 31 / 32;
        v.Step();
        ASSERT_EQ(v.GetFadeSample(), tail);
    }
    EXPECT_EQ(tail, 0);
    EXPECT_TRUE(v.IsActive());  // the new note sounds on
}

TEST_F(VoiceTest, TailOfMinusOneEndsAfterOneStep) {
    // Play a note until its last sample is -1, then restart it there.
    Voice v = Started(0);
    for (int32_t i = 0; i < 100000 && !(v.IsActive() && v.GetLastOutput() == -1); ++i) {
        v.Step();
    }
    ASSERT_TRUE(v.IsActive());
    ASSERT_EQ(v.GetLastOutput(), -1);
    v.Start(0, 127, 440.0f, 3000, Rate);
    ASSERT_TRUE(v.IsFading());
    EXPECT_EQ(v.Step(), 0);
    EXPECT_FALSE(v.IsFading());
}

TEST_F(VoiceTest, IdleVoiceStepsToZeroAndChangesNothing) {
    // A note stopped in its decay, and a short note that has ended by itself.
    Voice stopped = Started(0);
    for (int32_t i = 0; i < 1000; ++i) {
        stopped.Step();
    }
    stopped.Stop();
    Voice ended = Started(127, 127, 10);
    for (int32_t i = 0; i < 100000 && ended.IsSounding(); ++i) {
        ended.Step();
    }
    for (Voice* v : {&stopped, &ended}) {
        ASSERT_FALSE(v->IsSounding());
        const Voice before = *v;
        EXPECT_EQ(v->Step(), 0);
        EXPECT_TRUE(*v == before);
    }
}

TEST_F(VoiceTest, HoldEndSwitchesToReleaseOrStopsWithATail) {
    // Piano: the decay continues at the release rate.
    Voice piano = Started(0, 127, 10);
    while (piano.GetSampleCount() < piano.GetDurationSamples()) {
        piano.Step();
    }
    EXPECT_TRUE(piano.IsActive());
    EXPECT_EQ(piano.GetDecayRate(), piano.GetReleaseRate());

    // Music Box: stops at once, the last output becomes the tail.
    Voice box = Started(10, 127, 10);
    while (box.GetSampleCount() < box.GetDurationSamples()) {
        box.Step();
    }
    EXPECT_FALSE(box.IsActive());
    EXPECT_TRUE(box.IsFading());
    EXPECT_EQ(box.GetFadeSample(), box.GetLastOutput());
}

}  // namespace
