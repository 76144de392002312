// NotePlayer: what starts and ends the organ's notes, as every input sees it. The pen starts
// notes that end by their duration (StartNote); the computer keyboard and the MIDI link
// press notes that their own release ends (PressNote, ReleaseHeld). The organ object is the
// one player: the synthesiser, the held presses and the MIDI output of every note are its.
// Everything here runs on the user-interface thread.
#pragma once

#include <cstdint>

class NotePlayer {
public:
    // Inputs are taken: the organ is started and not shutting down.
    virtual bool Playing() const = 0;

    // Starts one note that ends by its duration; every input's notes start here, and the
    // MIDI output is told. Returns the note's handle.
    virtual int32_t StartNote(int32_t program, int32_t loudness, int32_t note, int32_t durationMs,
                              int32_t velocity) = 0;
    // True while the note of a handle StartNote gave is held (not yet at its end or release).
    virtual bool NoteSounding(int32_t handle) const = 0;

    // Presses a note as a tap in the middle of its key does; it sounds until its release.
    // loudness is on the keyboard's scale (TapLoudness for a tap in a key's middle); velocity
    // is what the MIDI output sends (the loudness when left out). Returns the press's id, or
    // 0 for a note outside MIDI's 0 to 127.
    virtual int32_t PressNote(int32_t note, int32_t loudness, int32_t velocity = -1) = 0;
    // The same for a MIDI note-on, whose voices the sound device may have started already
    // in the period that brought it (they are taken over, not started again).
    virtual int32_t PressMidiNote(int32_t note, int32_t loudness, int32_t velocity) {
        return PressNote(note, loudness, velocity);
    }
    // Releases one press by its id; false when it is not held.
    virtual bool ReleaseHeld(int32_t id) = 0;
    // Releases the latest press of note still held; false when there is none.
    virtual bool ReleaseNote(int32_t note) = 0;
    // Releases every held press.
    virtual void ReleaseAllNotes() = 0;
    // Releases every press and every other note that sounds.
    virtual void SoundOff() = 0;
    // Bends every note, sounding or started from now on, by a MIDI pitch bend: 0 to 16383,
    // 8192 the centre, two semitones down and up at the ends.
    virtual void BendPitch(int32_t value) = 0;

    // The loudness of a tap in the middle of a key.
    virtual int32_t TapLoudness() const = 0;
    // The instrument in use (its program number).
    virtual int32_t Program() const = 0;
    // Chooses an instrument by its menu command, as the Instruments menu does (the caption
    // and the menu's check follow).
    virtual void ChooseInstrument(uint16_t command) = 0;

protected:
    ~NotePlayer() = default;
};
