// Synth: the additive synthesiser, eight voices as the handheld has them or up to 64. Turns
// note requests into 16-bit mono PCM samples, one block per call of Render, and bends every
// note it sounds by a MIDI pitch bend. It owns its voices and nothing else: the wave
// tables are global (BuildWaveTables must have run before the first Render) and the sample
// block belongs to the caller. Every operation runs on the user-interface thread; Render
// allocates nothing and uses integer arithmetic only.
#pragma once

#include <cstdint>

#include "sound/Voice.h"

namespace tonlark {

// The handheld's voices, which are also the fewest; and the most a synthesiser may have.
inline constexpr int32_t VoiceCount = 8;
inline constexpr int32_t MaxVoiceCount = 64;

// Which note gives up its voice when a note starts while every voice is busy.
enum class VoiceChoice : uint8_t {
    Longest,   // the longest-running note, the one started or released longest ago
    Quietest,  // a released note first, then the quietest; the lowest held note the last
};

// How a note's level runs while it is held.
enum class NoteHold : uint8_t {
    Decays,    // it decays from the end of its attack, as every note of the handheld does
    Sustains,  // on an instrument that sustains it stays until the note is released
};

// A pitch bend's range: the bend wheel's ends are this many semitones down and up.
inline constexpr int32_t BendRangeSemitones = 2;

// The frequency at which NoteOn sounds note (69 sounds at referenceHz).
float NoteFrequency(int8_t note, float referenceHz);

class Synth {
public:
    // Stores the sample rate, reports silent and makes every voice idle. The polyphony,
    // the voice choice and the pitch bend stay as they were set.
    void Setup(int32_t sampleRate);

    // The voices in use, VoiceCount to MaxVoiceCount (a count outside is taken to the
    // nearer end); the voices given up fall silent at once. VoiceCount until set.
    void SetPolyphony(int32_t count);
    int32_t Polyphony() const { return voiceCount; }
    // How a busy synthesiser chooses the voice a new note takes; Longest until set.
    void SetVoiceChoice(VoiceChoice choice) { voiceChoice = choice; }
    VoiceChoice GetVoiceChoice() const { return voiceChoice; }

    // Starts a MIDI note (69 sounds at referenceHz) for durationMs; returns the note handle,
    // (voice index << 16) | the voice's start count.
    int32_t NoteOn(int8_t program, int8_t loudness, int8_t note, int32_t durationMs, float referenceHz,
                   NoteHold hold = NoteHold::Decays);

    // Starts a note at a frequency on a free voice, or else on the one the voice choice
    // gives up; notes are never refused. Returns the note handle.
    int32_t PlayFrequency(int8_t program, int8_t loudness, float frequencyHz, int32_t durationMs,
                          NoteHold hold = NoteHold::Decays);

    // Starts a note on voice index (below the polyphony) as PlayFrequency starts it on the
    // voice it chose, bend included; returns the voice's new start count. For a synthesiser
    // that follows another's choices.
    uint16_t StartVoice(int32_t index, int8_t program, int8_t loudness, float frequencyHz, int32_t durationMs,
                        NoteHold hold);

    // Releases one voice (0 to the polyphony less one), or all of them for a negative
    // index; a larger index does nothing.
    void NoteOff(int32_t voiceIndex);

    // The voice that still plays the note of handle (as NoteOn gave it out), or -1 when the
    // note is over and its voice is idle or plays another note. A voice that is only fading
    // counts as idle.
    int32_t VoiceOfNote(int32_t handle) const;
    // True while the note of handle is held: its voice plays it and its duration (or hold
    // time) has not run out; its release fade is no longer the note.
    bool NoteSounding(int32_t handle) const;

    // Bends every note sounding and every note started from now on by a MIDI pitch bend:
    // value 0 to 16383 with 8192 the centre, BendRangeSemitones at the ends (16383 a hair
    // short of the top). The centre gives back the notes' own pitch exactly; values outside
    // are taken to the nearer end.
    void SetPitchBend(int32_t value);
    int32_t PitchBend() const { return bend; }

    // Writes count samples and sets silent when no voice was stepped. A count of 0 or less
    // writes nothing and reports silent.
    void Render(int16_t* samples, int32_t count);

    // Plays a 4 ms guitar note and renders 128-sample scratch blocks until silent; every
    // other sounding voice is stepped to its end as well.
    void SelfTest();

    // Makes Render use the given instruction-set path (Best unless told otherwise); the
    // samples are the same on every path. The path must be available (MixPath.h).
    void UseMixPath(MixPath path);

    bool silent = false;          // the last Render stepped no voice; true after Setup
    int32_t sampleRate = 0;       // output rate in Hz, used by every note start
    Voice voices[MaxVoiceCount];  // the first Polyphony() are in use, the rest idle

private:
    // The voice a new note takes: the first one not sounding a note, else by voiceChoice.
    int32_t ChooseVoice() const;

    MixPath mixPath = MixPath::Best;
    int32_t voiceCount = VoiceCount;
    VoiceChoice voiceChoice = VoiceChoice::Longest;
    int32_t bend = 8192;     // the pitch bend in force, 8192 the centre
    double bendRatio = 1.0;  // the frequency ratio it gives
};

}  // namespace tonlark
