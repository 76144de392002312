// The synthesiser benchmarks' scene: eight long, loud notes of mixed patches, one per voice,
// restarted as soon as one of them has ended or has run for 40 blocks, so that every timed
// block has all its voices sounding. More voices than eight play the eight again, an octave
// higher each time round; held, the notes of the instruments that sustain keep their level.
#pragma once

#include <cstdint>

#include "sound/Synth.h"

using namespace tonlark;

namespace scene {

constexpr int32_t Rate = 22050;
constexpr int32_t BlockLength = 2205;
constexpr int32_t Loudness = 110;  // the loudness code; the peer plays the same velocity
constexpr int32_t HoldMs = 90000;
constexpr int32_t RestartBlocks = 40;

struct Note {
    int8_t program, note;
};

// The organ's slow release keeps every one of them in its decay for the whole run.
inline constexpr Note Notes[VoiceCount] = {
    {19, 48}, {0, 60}, {40, 64}, {21, 67}, {64, 71}, {73, 74}, {26, 55}, {78, 79},
};

// Sets the synthesiser up with room for voiceCount voices and starts that many notes.
inline void Start(Synth& synth, int32_t voiceCount, NoteHold hold = NoteHold::Decays) {
    synth.SetPolyphony(voiceCount);
    synth.Setup(Rate);
    for (int32_t i = 0; i < voiceCount; ++i) {
        const Note& n = Notes[i % VoiceCount];
        synth.NoteOn(n.program, Loudness, static_cast<int8_t>(n.note + 12 * (i / VoiceCount)), HoldMs, 440.0f,
                     hold);
    }
}

// Starts the scene again when one of its notes has ended or has run for RestartBlocks.
inline void KeepSounding(Synth& synth, int32_t voiceCount, NoteHold hold = NoteHold::Decays) {
    for (int32_t i = 0; i < voiceCount; ++i) {
        const Voice& v = synth.voices[i];
        if (!v.IsActive() || v.GetSampleCount() > RestartBlocks * BlockLength) {
            Start(synth, voiceCount, hold);
            return;
        }
    }
}

}  // namespace scene
