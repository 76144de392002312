// HeldNotes: the notes held down by inputs that have a release of their own, such as the
// computer keyboard or a MIDI keyboard, as opposed to the stylus, whose notes end by their
// duration. One entry per press: the note pressed (a chord's root in chord mode), whether
// its key is drawn held, and the handles of the voices it started, so that its release
// ends exactly those voices and no note that has taken one over since.
//
// The table only keeps the entries; OrganApp's PressNote, ReleaseNote, ReleaseHeld and
// ReleaseAllNotes (app/HeldNotes.cpp) start, draw and release the notes. Everything here
// runs on the user-interface thread.
#pragma once

#include <cstdint>

#include "keyboard/ChordTable.h"
#include "keyboard/KeyTables.h"

// Hold time of a held note: longer than any key is held by hand. The note's release comes
// from its input; the hold time only ends a note whose release never came. At 22050 Hz it
// is a whole number of four-sample decay steps (1983452 samples), as a tap's 3000 ms are,
// so that a released held note fades sample for sample as a released tap's note does.
inline constexpr int32_t HeldNoteMs = 90002;

// The loudness code for note n of a press with the given loudness: as a tap's, one step
// softer for every two semitones above the lowest key, and less again (less) for a chord's
// notes; within the codes the synthesiser reads as loudness.
int8_t HeldNoteLoudness(int32_t loudness, int32_t n, int32_t less);

struct HeldNote {
    int32_t id = 0;                  // the press's id; 0 for a free entry
    int32_t note = tonlark::NoNote;  // the key pressed; in chord mode the chord's root
    bool shownHeld = false;          // its key is drawn held (single-note mode)
    bool outside = false;            // a note without a key: the range marker shows it
    bool below = false;              // and that note lies below the keys (the left end's marker)
    bool single = false;             // pressed in single-note mode: one of the held chord's notes
    int32_t voiceCount = 0;          // entries of handles in use
    int32_t handles[tonlark::ChordNoteCount] = {};  // (voice << 16) | start count, as NoteOn gave them
};

class HeldNotes {
public:
    static constexpr int32_t Capacity = 16;

    // A free entry with a new id, or nullptr when all are in use.
    HeldNote* Add(int32_t note);
    // The entry of a press by its id, or nullptr.
    HeldNote* Find(int32_t id);
    // The latest press of note still held, or nullptr.
    HeldNote* Latest(int32_t note);
    // The earliest press still held, or nullptr.
    HeldNote* Oldest();
    void Remove(HeldNote& entry) { entry = HeldNote{}; }
    int32_t Count() const;

    HeldNote entries[Capacity];

private:
    int32_t nextId = 1;  // ids grow with every press, so a larger id is a later press
};
