// Synth: the eight-voice additive synthesiser. Turns note requests into 16-bit mono PCM
// samples, one block per call of Render. It owns its voices and nothing else: the wave
// tables are global (BuildWaveTables must have run before the first Render) and the sample
// block belongs to the caller. Every operation runs on the user-interface thread; Render
// allocates nothing and uses integer arithmetic only.
#pragma once

#include <cstdint>

#include "sound/Voice.h"

inline constexpr int32_t VoiceCount = 8;

// The frequency at which NoteOn sounds note (69 sounds at referenceHz).
float NoteFrequency(int8_t note, float referenceHz);

class Synth {
public:
    // Stores the sample rate, reports silent and makes every voice idle.
    void Setup(int32_t sampleRate);

    // Starts a MIDI note (69 sounds at referenceHz) for durationMs; returns the note handle,
    // (voice index << 16) | the voice's start count.
    int32_t NoteOn(int8_t program, int8_t loudness, int8_t note, int32_t durationMs,
                   float referenceHz);

    // Starts a note at a frequency on a free voice, or else on the longest-running one;
    // notes are never refused. Returns the note handle.
    int32_t PlayFrequency(int8_t program, int8_t loudness, float frequencyHz,
                          int32_t durationMs);

    // Releases one voice (0 to 7), or all of them for a negative index; 8 or more does
    // nothing.
    void NoteOff(int32_t voiceIndex);

    // The voice that still plays the note of handle (as NoteOn gave it out), or -1 when the
    // note is over and its voice is idle or plays another note. A voice that is only fading
    // counts as idle.
    int32_t VoiceOfNote(int32_t handle) const;
    // True while the note of handle is held: its voice plays it and its duration (or hold
    // time) has not run out; its release fade is no longer the note.
    bool NoteSounding(int32_t handle) const;

    // Writes count samples and sets silent when no voice was stepped. A count of 0 or less
    // writes nothing and reports silent.
    void Render(int16_t* samples, int32_t count);

    // Plays a 4 ms guitar note and renders 128-sample scratch blocks until silent; every
    // other sounding voice is stepped to its end as well.
    void SelfTest();

    // Makes Render use the given instruction-set path (Best unless told otherwise); the
    // samples are the same on every path. The path must be available (MixPath.h).
    void UseMixPath(MixPath path);

    bool silent = false;        // the last Render stepped no voice; true after Setup
    int32_t sampleRate = 0;     // output rate in Hz, used by every note start
    Voice voices[VoiceCount];

private:
    MixPath mixPath = MixPath::Best;
};
