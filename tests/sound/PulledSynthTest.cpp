// The pulled synthesiser: its event queue, the frame each event takes in a period, and the
// samples of a period-by-period render against the frame loop's render of the same notes.
#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sound/PulledSynth.h"
#include "sound/WaveTables.h"

using namespace tonlark;

namespace {

constexpr int32_t Rate = 22050;
constexpr int64_t NsPerFrame = 45351;  // whole nanoseconds a frame, so frames map exactly

SoundEvent EventAt(int64_t timeNs, uint32_t tag) {
    SoundEvent e;
    e.timeNs = timeNs;
    e.tag = tag;
    return e;
}

TEST(SoundEventRing, KeepsTheOrderAndRefusesWhatDoesNotFit) {
    SoundEventRing<8> ring;
    // Twice round the ring, so that the wrap is crossed both full and empty.
    uint32_t next = 0, expected = 0;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < ring.Room(); ++i) ASSERT_TRUE(ring.Push(EventAt(0, next++)));
        EXPECT_FALSE(ring.Push(EventAt(0, 999))) << "a full ring takes nothing more";
        EXPECT_EQ(ring.Dropped(), static_cast<uint64_t>(round + 1));
        SoundEvent e;
        for (size_t i = 0; i < ring.Room(); ++i) {
            ASSERT_TRUE(ring.Pop(e));
            EXPECT_EQ(e.tag, expected++);
        }
        EXPECT_FALSE(ring.Pop(e));
        EXPECT_EQ(ring.Front(), nullptr);
    }
}

TEST(SoundEventRing, OneProducerAndOneConsumerOnTwoThreadsKeepTheOrder) {
    auto ring = std::make_unique<SoundEventRing<16>>();
    constexpr uint32_t Count = 200000;
    std::thread producer([&] {
        for (uint32_t i = 0; i < Count;)
            if (ring->Push(EventAt(i, i))) ++i;
    });
    uint32_t expected = 0;
    SoundEvent e;
    while (expected < Count)
        if (ring->Pop(e)) {
            ASSERT_EQ(e.tag, expected);
            ASSERT_EQ(e.timeNs, static_cast<int64_t>(expected));
            ++expected;
        }
    producer.join();
}

TEST(PulledSynth, EventFrameFollowsTheTimeWithinTheWindow) {
    struct Case {
        int64_t time, start, end;
        int32_t frames, frame;
    };
    const Case cases[] = {
        {1000, 1000, 2000, 100, 0},   // at the window's start
        {1500, 1000, 2000, 100, 50},  // half way
        {1999, 1000, 2000, 100, 99},  // just before its end
        {500, 1000, 2000, 100, 0},    // before the window: the period's start
        {2500, 1000, 2000, 100, 99},  // after it (not asked for by Render): the last frame
        {1500, 1000, 1000, 100, 0},   // an empty window
        {1500, 1000, 2000, 0, 0},     // no frames
        {1000 + 37 * NsPerFrame, 1000, 1000 + 128 * NsPerFrame, 128, 37},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PulledSynth::EventFrame(c.time, c.start, c.end, c.frames), c.frame)
            << c.time << " in " << c.start << ".." << c.end << " of " << c.frames;
}

// The frame loop's way: render up to each event's frame, play it on the synthesiser, go on.
// The pulled way: the same notes as events stamped at those frames, rendered in periods of
// the given lengths. Both must give the same samples.
struct Played {
    int32_t frame;
    bool start;  // a note start, else the release of an earlier start
    int8_t program, loudness, note;
    int32_t durationMs;
    size_t startIndex;     // for a release: the start it ends
    bool sustain = false;  // a start held as the desktop holds a press's notes
    int32_t bend = -1;     // 0 to 16383: no note but a pitch bend
};

// The synthesiser as the desktop sets it up: 32 voices, the quietest given up first.
void SetUpAsTheDesktop(Synth& synth) {
    synth.SetPolyphony(32);
    synth.SetVoiceChoice(VoiceChoice::Quietest);
}

// desktop: now and then a pitch bend, and half the starts held; more notes, so that the
// 32 voices fill.
std::vector<Played> RandomNotes(uint32_t seed, int32_t length, bool desktop = false) {
    std::mt19937 random(seed);
    std::vector<Played> notes;
    std::vector<size_t> starts;
    for (int32_t frame = 0; frame < length;) {
        frame += std::uniform_int_distribution<int32_t>(0, desktop ? 150 : 900)(random);
        if (frame >= length) break;
        Played p{};
        p.frame = frame;
        if (desktop && random() % 8 == 0) {
            p.bend = static_cast<int32_t>(random() % 16384);
            notes.push_back(p);
            continue;
        }
        p.start = starts.empty() || random() % 3 != 0;
        if (desktop) p.sustain = random() % 2 == 0;
        if (p.start) {
            static constexpr int8_t Programs[] = {0, 10, 19, 21, 26, 40, 64, 73, 78, 118};
            p.program = Programs[random() % 10];
            p.loudness = static_cast<int8_t>(random() % 128);
            p.note = static_cast<int8_t>(36 + random() % 48);
            p.durationMs = random() % 2 ? 3000 : static_cast<int32_t>(random() % 400);
            starts.push_back(notes.size());
        } else {
            p.startIndex = starts[random() % starts.size()];
        }
        notes.push_back(p);
        if (random() % 5 == 0) ++frame;  // now and then two at one frame
    }
    return notes;
}

std::vector<int16_t> FrameLoopRender(const std::vector<Played>& notes, int32_t length,
                                     std::vector<int32_t>& handles, bool desktop = false) {
    Synth synth;
    if (desktop) SetUpAsTheDesktop(synth);
    synth.Setup(Rate);
    std::vector<int16_t> out(static_cast<size_t>(length));
    int32_t done = 0;
    handles.assign(notes.size(), 0);
    for (size_t i = 0; i < notes.size(); ++i) {
        const Played& p = notes[i];
        if (p.frame > done) synth.Render(out.data() + done, p.frame - done);
        done = std::max(done, p.frame);
        if (p.bend >= 0) {
            synth.SetPitchBend(p.bend);
        } else if (p.start) {
            handles[i] = synth.NoteOn(p.program, p.loudness, p.note, p.durationMs, 440.0f,
                                      p.sustain ? NoteHold::Sustains : NoteHold::Decays);
        } else {
            const int32_t h = handles[p.startIndex];
            const Voice& v = synth.voices[h >> 16];
            if (v.IsActive() && v.GetStartCount() == (h & 0xFFFF)) synth.NoteOff(h >> 16);
        }
    }
    if (length > done) synth.Render(out.data() + done, length - done);
    return out;
}

std::vector<int16_t> PulledRender(const std::vector<Played>& notes, const std::vector<int32_t>& handles,
                                  int32_t length, const std::vector<int32_t>& periods, bool desktop = false) {
    auto pulled = std::make_unique<PulledSynth>();
    if (desktop) pulled->synth.SetPolyphony(32);  // the device's synthesiser follows the choices made
    pulled->Setup(Rate);
    std::vector<int16_t> out(static_cast<size_t>(length));
    constexpr int64_t Base = 5'000'000'000;
    size_t next = 0;
    int32_t done = 0;
    for (size_t k = 0; done < length; ++k) {
        const int32_t frames = std::min(periods[k % periods.size()], length - done);
        // Everything played before the period's end goes into the queue first, as the
        // user-interface thread would have pushed it meanwhile.
        for (; next < notes.size() && notes[next].frame < done + frames; ++next) {
            const Played& p = notes[next];
            SoundEvent e = EventAt(Base + p.frame * NsPerFrame, 0);
            const int32_t h = handles[p.start || p.bend >= 0 ? next : p.startIndex];
            e.voice = static_cast<int8_t>(h >> 16);
            e.tag = static_cast<uint32_t>(h);
            if (p.bend >= 0) {
                e.kind = SoundEventKind::PitchBend;
                e.bend = p.bend;
            } else if (p.start) {
                e.kind = SoundEventKind::StartVoice;
                e.program = p.program;
                e.loudness = p.loudness;
                e.frequencyHz = NoteFrequency(p.note, 440.0f);
                e.durationMs = p.durationMs;
                e.sustain = p.sustain;
            } else {
                e.kind = SoundEventKind::ReleaseVoice;
            }
            EXPECT_TRUE(pulled->Queue().Push(e));
        }
        pulled->Render(out.data() + done, frames, Base + (done + frames) * NsPerFrame);
        done += frames;
    }
    EXPECT_EQ(pulled->FramesRendered(), static_cast<uint64_t>(length));
    return out;
}

TEST(PulledSynth, AppliesEachEventAtItsFrameWithinThePeriod) {
    BuildWaveTables();
    // A period of 128 frames, a note played 37 frames into it.
    const std::vector<Played> notes = {{37, true, 0, 127, 69, 3000, 0}};
    std::vector<int32_t> handles;
    const std::vector<int16_t> expected = FrameLoopRender(notes, 256, handles);
    const std::vector<int16_t> got = PulledRender(notes, handles, 256, {128});
    EXPECT_EQ(got, expected);
    for (int32_t i = 0; i < 38; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], 0) << i;
    EXPECT_NE(got[39], 0) << "the note sounds from its frame on";
}

TEST(PulledSynth, SameNotesGiveTheSameSamplesInOnePeriodOrInMany) {
    BuildWaveTables();
    constexpr int32_t Length = 3 * Rate;
    const std::vector<std::vector<int32_t>> periodings = {
        {Length}, {64}, {128}, {256}, {1}, {2205}, {1, 63, 500, 7, 128, 2048, 33}};
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const std::vector<Played> notes = RandomNotes(seed, Length);
        std::vector<int32_t> handles;
        const std::vector<int16_t> expected = FrameLoopRender(notes, Length, handles);
        for (const std::vector<int32_t>& periods : periodings) {
            const std::vector<int16_t> got = PulledRender(notes, handles, Length, periods);
            const auto differ = std::mismatch(got.begin(), got.end(), expected.begin());
            EXPECT_TRUE(differ.first == got.end())
                << "seed " << seed << ", periods from " << periods.front() << ": first difference at frame "
                << (differ.first - got.begin());
        }
    }
}

// The desktop's notes, held ones and bends on 32 voices, come out of the device's
// synthesiser as the frame loop's synthesiser plays them.
TEST(PulledSynth, HeldNotesBendsAndThirtyTwoVoicesGiveTheSameSamples) {
    BuildWaveTables();
    constexpr int32_t Length = 3 * Rate;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const std::vector<Played> notes = RandomNotes(seed, Length, true);
        std::vector<int32_t> handles;
        const std::vector<int16_t> expected = FrameLoopRender(notes, Length, handles, true);
        const int32_t highest = *std::max_element(handles.begin(), handles.end()) >> 16;
        EXPECT_GE(highest, 8) << "voices beyond the handheld's eight";
        for (const std::vector<int32_t>& periods :
             {std::vector<int32_t>{256}, {1, 63, 500, 7, 128, 2048, 33}}) {
            const std::vector<int16_t> got = PulledRender(notes, handles, Length, periods, true);
            const auto differ = std::mismatch(got.begin(), got.end(), expected.begin());
            EXPECT_TRUE(differ.first == got.end())
                << "seed " << seed << ", periods from " << periods.front() << ": first difference at frame "
                << (differ.first - got.begin());
        }
    }
}

TEST(PulledSynth, EventsStampedAfterThePeriodWaitForTheNext) {
    BuildWaveTables();
    auto pulled = std::make_unique<PulledSynth>();
    pulled->Setup(Rate);
    SoundEvent e = EventAt(2000 * NsPerFrame, 0);
    e.kind = SoundEventKind::StartVoice;
    e.program = 19;
    e.loudness = 127;
    e.frequencyHz = 440.0f;
    e.durationMs = 3000;
    ASSERT_TRUE(pulled->Queue().Push(e));
    int16_t period[128];
    EXPECT_FALSE(pulled->Render(period, 128, 1000 * NsPerFrame)) << "not yet due";
    EXPECT_NE(pulled->Queue().Front(), nullptr);
    EXPECT_TRUE(pulled->Render(period, 128, 2100 * NsPerFrame));
    EXPECT_EQ(pulled->Queue().Front(), nullptr);
}

}  // namespace

namespace {

TEST(PulledSynth, PausedPeriodsHoldTheLastSampleAndTheNotesResume) {
    BuildWaveTables();
    auto pulled = std::make_unique<PulledSynth>();
    pulled->Setup(Rate);
    Synth reference;
    reference.Setup(Rate);
    const int32_t h = reference.NoteOn(19, 127, 60, 3000, 440.0f);
    SoundEvent e = EventAt(0, static_cast<uint32_t>(h));
    e.kind = SoundEventKind::StartVoice;
    e.voice = static_cast<int8_t>(h >> 16);
    e.program = 19;
    e.loudness = 127;
    e.frequencyHz = NoteFrequency(60, 440.0f);
    e.durationMs = 3000;
    ASSERT_TRUE(pulled->Queue().Push(e));
    std::vector<int16_t> got(512), expected(512), held(128);
    pulled->Render(got.data(), 256, 1000 + 256 * NsPerFrame);
    pulled->SetPaused(true);
    EXPECT_FALSE(pulled->Render(held.data(), 128, 1000 + 384 * NsPerFrame));
    for (int16_t s : held) EXPECT_EQ(s, got[255]);
    pulled->SetPaused(false);
    pulled->Render(got.data() + 256, 256, 1000 + 640 * NsPerFrame);
    EXPECT_EQ(pulled->FramesRendered(), 512u) << "a paused period is not the voices' time";
    reference.Render(expected.data(), 512);
    EXPECT_EQ(got, expected);
}

// A note's end on the device is news for the books: said once, for the period its fade
// ended in, and not while notes only start or go on sounding.
TEST(PulledSynth, SaysOnceWhenAVoiceStoppedSounding) {
    BuildWaveTables();
    auto pulled = std::make_unique<PulledSynth>();
    pulled->Setup(Rate);
    SoundEvent e = EventAt(0, 1);
    e.kind = SoundEventKind::StartVoice;
    e.voice = 0;
    e.program = 19;
    e.loudness = 127;
    e.frequencyHz = 440.0f;
    e.durationMs = 3000;
    ASSERT_TRUE(pulled->Queue().Push(e));
    SoundEvent release = EventAt(1000 + 300 * NsPerFrame, 1);  // let go in the third period
    release.kind = SoundEventKind::ReleaseVoice;
    release.voice = 0;
    ASSERT_TRUE(pulled->Queue().Push(release));
    int16_t period[128];
    int64_t at = 1000;
    at += 128 * NsPerFrame;
    ASSERT_TRUE(pulled->Render(period, 128, at));
    EXPECT_FALSE(pulled->TakeVoiceEnded()) << "it has only started";
    int periods = 0;
    bool ended = false;
    while (!ended && periods < 2000) {
        at += 128 * NsPerFrame;
        pulled->Render(period, 128, at);
        ended = pulled->TakeVoiceEnded();
        ++periods;
    }
    ASSERT_TRUE(ended) << "the note never ended";
    EXPECT_FALSE(pulled->synth.voices[0].IsSounding());
    at += 128 * NsPerFrame;
    pulled->Render(period, 128, at);
    EXPECT_FALSE(pulled->TakeVoiceEnded()) << "said once";
}

}  // namespace
