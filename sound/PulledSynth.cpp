/*
 * Merges two streams of note events into one rendered period: the queue, and the period's own list
 * that StartInPeriod and ReleaseInPeriod fill before Render. Render splits the period at each
 * event's frame, has the synthesiser fill the samples up to it, then passes the event to Apply.
 * Both streams name a note by its handle, the voice in the upper bits and a 16-bit start count
 * below, which Apply keeps per voice to match releases to starts.
 */
#include "sound/PulledSynth.h"

#include <algorithm>

namespace tonlark {

void PulledSynth::Setup(int32_t rate) {
    synth.Setup(rate);
    while (queue.Front()) queue.PopFront();
    havePrevious = false;
    previousNs = 0;
    lastSample = 0;
    soundingVoices = 0;
    pausedFlag.store(false, std::memory_order_release);
    std::fill(std::begin(tags), std::end(tags), 0u);
    std::fill(std::begin(startCounts), std::end(startCounts), uint16_t{0});
    std::fill(std::begin(released), std::end(released), false);
    periodCount = 0;
    chooserCurrent = false;
    framesRendered.store(0, std::memory_order_release);
}

int32_t PulledSynth::EventFrame(int64_t timeNs, int64_t windowStartNs, int64_t periodNs, int32_t frames) {
    if (frames <= 0 || periodNs <= windowStartNs || timeNs <= windowStartNs) return 0;
    // The product is taken in 128 bits so that it cannot overflow. With a window of 10,000,000 ns
    // and 480 frames, an event 2,500,000 ns in lands on frame 120.
    const __int128 offset = static_cast<__int128>(timeNs - windowStartNs) * frames /
                            (periodNs - windowStartNs);
    return static_cast<int32_t>(std::min<__int128>(offset, frames - 1));
}

void PulledSynth::Apply(const SoundEvent& event, bool own) {
    if (event.kind == SoundEventKind::ReleaseAll) {
        synth.NoteOff(-1);
        return;
    }
    if (event.kind == SoundEventKind::PitchBend) {
        synth.SetPitchBend(event.bend);
        return;
    }
    if (event.voice < 0 || event.voice >= synth.Polyphony()) return;
    if (event.kind == SoundEventKind::StartVoice) {
        synth.StartVoice(event.voice, event.program, event.loudness, event.frequencyHz, event.durationMs,
                         event.sustain ? NoteHold::Sustains : NoteHold::Decays);
        tags[event.voice] = event.tag;
        // Keeps the count in step with the handles received, so that StartInPeriod continues from
        // the latest one.
        startCounts[event.voice] = static_cast<uint16_t>(event.tag & 0xFFFF);
        // A release whose tag differs belongs to an earlier note of this voice and is ignored.
        released[event.voice] = false;
    } else if (tags[event.voice] == event.tag && !(released[event.voice] && !own)) {
        // A note the device let go itself is not let go again when the user-interface
        // thread follows.
        synth.voices[event.voice].Release();
        released[event.voice] = own;
    }
}

bool PulledSynth::Render(int16_t* samples, int32_t frames, int64_t periodNs) {
    if (frames <= 0) return false;
    if (pausedFlag.load(std::memory_order_acquire)) {
        std::fill(samples, samples + frames, lastSample);
        // The first period after the pause then takes a window of its own length, and events that
        // waited from before it land on frame 0.
        havePrevious = false;
        return false;
    }
    // The period's length in nanoseconds: 480 frames at 48,000 Hz give 10,000,000.
    const int64_t ownLength = static_cast<int64_t>(frames) * 1'000'000'000 / std::max(synth.sampleRate, 1);
    // A window of the period's own length when there is no previous period or it lies so
    // far back that the device must have stopped meanwhile.
    int64_t windowStart = previousNs;
    if (!havePrevious || periodNs - previousNs > 4 * ownLength || periodNs <= previousNs)
        windowStart = periodNs - ownLength;
    previousNs = periodNs;
    havePrevious = true;

    bool sounding = false;
    int32_t done = 0;
    int32_t nextOwn = 0;
    for (;;) {
        // The earlier of the queue's next event and the next of the period's own.
        const SoundEvent* queued = queue.Front();
        if (queued && queued->timeNs >= periodNs) queued = nullptr;
        const int32_t queuedAt = queued ? EventFrame(queued->timeNs, windowStart, periodNs, frames) : frames;
        int32_t ownAt = frames;
        if (nextOwn < periodCount) {
            const PeriodEvent& own = periodEvents[nextOwn];
            // Scales the place to this render's frames: frame 128 of 256 becomes 240 of 480. The
            // clamp keeps a place at or past the end on the last frame.
            ownAt = static_cast<int32_t>(static_cast<uint64_t>(own.frame) * static_cast<uint64_t>(frames) /
                                         own.frames);
            ownAt = std::min(ownAt, frames - 1);
        }
        if (!queued && nextOwn >= periodCount) break;
        // At the same frame the queued event goes first.
        const bool takeOwn = nextOwn < periodCount && (!queued || ownAt < queuedAt);
        const int32_t at = takeOwn ? ownAt : queuedAt;
        // An event placed before what is already rendered is applied at once, at the current
        // position.
        if (at > done) {
            synth.Render(samples + done, at - done);
            sounding |= !synth.silent;
            done = at;
        }
        if (takeOwn) {
            Apply(periodEvents[nextOwn++].event, true);
        } else {
            Apply(*queued, false);
            // Popped only after Apply, since queued points into the ring's slot, which the
            // producer may refill once it is free.
            queue.PopFront();
        }
    }
    periodCount = 0;
    // Rendering has moved the voices on, so the next start must copy them afresh.
    chooserCurrent = false;
    if (frames > done) {
        synth.Render(samples + done, frames - done);
        sounding |= !synth.silent;
    }
    lastSample = samples[frames - 1];
    framesRendered.fetch_add(static_cast<uint64_t>(frames), std::memory_order_release);
    return sounding;
}

bool PulledSynth::TakeVoiceEnded() {
    uint64_t nowSounding = 0;
    for (int32_t v = 0; v < synth.Polyphony(); ++v)
        if (synth.voices[v].IsSounding()) nowSounding |= uint64_t{1} << v;
    // Bits set before and clear now: 0110 followed by 0011 leaves 0100, so voice 2 has ended.
    const bool ended = (soundingVoices & ~nowSounding) != 0;
    soundingVoices = nowSounding;
    return ended;
}

int32_t PulledSynth::StartInPeriod(int8_t program, int8_t loudness, float frequencyHz, int32_t durationMs,
                                   NoteHold hold, uint32_t frame, uint32_t frames) {
    if (periodCount >= PeriodRoom) return -1;
    // The voice the synthesiser's own choice gives, on a copy that has this period's
    // earlier starts too.
    if (!chooserCurrent) {
        chooser = synth;
        chooserCurrent = true;
    }
    // Only the voice number is taken from the copy's handle; the count comes from startCounts.
    // Playing the note on the copy also makes that voice busy for the next choice.
    const int32_t voice = chooser.PlayFrequency(program, loudness, frequencyHz, durationMs, hold) >> 16;
    startCounts[voice] = static_cast<uint16_t>(startCounts[voice] + 1);
    // Voice 3 with count 5 gives 3 x 65536 + 5 = 196613.
    const int32_t handle = (voice << 16) | startCounts[voice];
    PeriodEvent& own = periodEvents[periodCount++];
    own.event = SoundEvent{};
    own.event.kind = SoundEventKind::StartVoice;
    own.event.voice = static_cast<int8_t>(voice);
    own.event.tag = static_cast<uint32_t>(handle);
    own.event.program = program;
    own.event.loudness = loudness;
    own.event.frequencyHz = frequencyHz;
    own.event.durationMs = durationMs;
    own.event.sustain = hold == NoteHold::Sustains;
    own.frame = frame;
    own.frames = std::max<uint32_t>(frames, 1);
    return handle;
}

void PulledSynth::ReleaseInPeriod(int32_t handle, uint32_t frame, uint32_t frames) {
    if (periodCount >= PeriodRoom || handle < 0) return;
    PeriodEvent& own = periodEvents[periodCount++];
    own.event = SoundEvent{};
    own.event.kind = SoundEventKind::ReleaseVoice;
    own.event.voice = static_cast<int8_t>(handle >> 16);
    own.event.tag = static_cast<uint32_t>(handle);
    own.frame = frame;
    own.frames = std::max<uint32_t>(frames, 1);
    // Later starts in this period then choose with this voice already released.
    if (chooserCurrent) chooser.voices[handle >> 16].Release();
}

}  // namespace tonlark
