#include "sound/PulledSynth.h"

#include <algorithm>

void PulledSynth::Setup(int32_t rate) {
    synth.Setup(rate);
    while (queue.Front()) queue.PopFront();
    havePrevious = false;
    previousNs = 0;
    lastSample = 0;
    pausedFlag.store(false, std::memory_order_release);
    std::fill(std::begin(tags), std::end(tags), 0u);
    framesRendered.store(0, std::memory_order_release);
}

int32_t PulledSynth::EventFrame(int64_t timeNs, int64_t windowStartNs, int64_t periodNs, int32_t frames) {
    if (frames <= 0 || periodNs <= windowStartNs || timeNs <= windowStartNs) return 0;
    const __int128 offset = static_cast<__int128>(timeNs - windowStartNs) * frames / (periodNs - windowStartNs);
    return static_cast<int32_t>(std::min<__int128>(offset, frames - 1));
}

void PulledSynth::Apply(const SoundEvent& event) {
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
    } else if (tags[event.voice] == event.tag) {
        synth.voices[event.voice].Release();
    }
}

bool PulledSynth::Render(int16_t* samples, int32_t frames, int64_t periodNs) {
    if (frames <= 0) return false;
    if (pausedFlag.load(std::memory_order_acquire)) {
        std::fill(samples, samples + frames, lastSample);
        havePrevious = false;
        return false;
    }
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
    while (const SoundEvent* event = queue.Front()) {
        if (event->timeNs >= periodNs) break;
        const int32_t at = EventFrame(event->timeNs, windowStart, periodNs, frames);
        if (at > done) {
            synth.Render(samples + done, at - done);
            sounding |= !synth.silent;
            done = at;
        }
        Apply(*event);
        queue.PopFront();
    }
    if (frames > done) {
        synth.Render(samples + done, frames - done);
        sounding |= !synth.silent;
    }
    lastSample = samples[frames - 1];
    framesRendered.fetch_add(static_cast<uint64_t>(frames), std::memory_order_release);
    return sounding;
}
