#include "sound/Synth.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int32_t Rate = 22050;
constexpr int32_t BlockLength = 2205;

class SynthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildWaveTables();
        synth.Setup(Rate);
    }

    // Renders blocks until one reports silent; returns how many Render calls that took.
    int32_t RendersUntilSilent(int32_t length, int32_t limit = 1000)
    {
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

TEST_F(SynthTest, SetupIsSilentAndNoteOnMakesItSound)
{
    EXPECT_TRUE(synth.silent);
    EXPECT_EQ(synth.sampleRate, Rate);
    EXPECT_EQ(synth.NoteOn(0, 127, 60, 3000, 440.0f), 1);  // voice 0, first start
    EXPECT_FALSE(synth.silent);
    EXPECT_EQ(synth.NoteOn(0, 127, 64, 3000, 440.0f), (1 << 16) | 1);
}

TEST_F(SynthTest, SetupMakesEveryVoiceIdle)
{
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

TEST_F(SynthTest, PianoNoteSoundsForThirtyTwoBlocks)
{
    synth.NoteOn(0, 127, 60, 3000, 440.0f);
    EXPECT_EQ(RendersUntilSilent(BlockLength), 33);
}

TEST_F(SynthTest, SelfTestRendersEightyOneBlocks)
{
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

TEST_F(SynthTest, SelfTestStepsOtherSoundingVoicesToTheirEnd)
{
    synth.NoteOn(19, 127, 48, 200, 440.0f);
    synth.SelfTest();
    EXPECT_TRUE(synth.silent);
    for (const Voice& v : synth.voices) {
        EXPECT_FALSE(v.IsSounding());
    }
}

TEST_F(SynthTest, RenderOfNothingWritesNothingAndReportsSilent)
{
    synth.NoteOn(0, 127, 60, 3000, 440.0f);
    int16_t block[4] = {7, 7, 7, 7};
    for (int32_t count : {0, -5}) {
        synth.Render(block, count);
        EXPECT_TRUE(synth.silent) << "count " << count;
        EXPECT_EQ(synth.voices[0].GetSampleCount(), 0) << "count " << count;
    }
    EXPECT_TRUE(std::all_of(block, block + 4, [](int16_t s) { return s == 7; }));
}

TEST_F(SynthTest, FullSynthStealsTheLongestRunningVoice)
{
    for (int32_t i = 0; i < VoiceCount; ++i) {
        EXPECT_EQ(synth.NoteOn(0, 100, static_cast<int8_t>(48 + i), 3000, 440.0f),
                  (i << 16) | 1);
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
TEST_F(SynthTest, HandleAnswersForItsOwnNoteOnly)
{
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

TEST_F(SynthTest, FadingVoiceCountsAsFree)
{
    synth.NoteOn(10, 127, 72, 3000, 440.0f);
    int16_t block[600];
    synth.Render(block, 600);
    synth.NoteOff(0);
    ASSERT_TRUE(synth.voices[0].IsFading());
    ASSERT_FALSE(synth.voices[0].IsActive());
    const int16_t tail = synth.voices[0].GetFadeSample();
    EXPECT_EQ(synth.NoteOn(0, 127, 60, 3000, 440.0f), (0 << 16) | 2);
    EXPECT_TRUE(synth.voices[0].IsFading());           // the tail in progress continues
    EXPECT_EQ(synth.voices[0].GetFadeSample(), tail);
}

TEST_F(SynthTest, NoteOffOutOfRangeOrOnAnIdleVoiceChangesNothing)
{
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

TEST_F(SynthTest, NoteOffAllReleasesEverySoundingVoice)
{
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

TEST_F(SynthTest, FastStopOnNoteOffFadesTheLastSampleToZeroBeforeSilence)
{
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

TEST_F(SynthTest, EightVoicesInPhaseClipSymmetrically)
{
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

}  // namespace
