// Naming the chord that the player holds: which of the chord table's types, on which root
// and in which inversion, a set of held notes is. The organ's own voicing rule defines the
// inversion: inversion k raises the first k chord notes an octave, so that the lowest note
// is chord note k; a bass that is chord note 3 or 4 is a reading without an inversion the
// organ offers. Pure code over the chord and key tables.
#pragma once

#include <cstdint>

#include "keyboard/ChordTable.h"

namespace tonlark {

struct ChordReading {
    int32_t type = -1;          // ChordTable row; -1: the notes are none of the chords
    int32_t root = -1;          // the root's pitch class, 0 (C) to 11 (B)
    int32_t inversion = -1;     // 0 to 2; -1 when the bass is chord note 3 or 4, or no match
    int32_t bass = -1;          // the lowest note's pitch class; -1 with no match
    bool withoutFifth = false;  // the notes are the type's without its perfect fifth
};

// The notes the organ sounds for a chord of that type on root with that inversion (0 to
// 2), as a tap in chord mode plays them, in chord-note order; returns how many (2 to 5).
int32_t ChordVoicing(int32_t type, int32_t root, int32_t inversion, int32_t notes[ChordNoteCount]);

// The reading of the held notes (MIDI note numbers, any order, repeats allowed): a type
// whose notes give exactly the held pitch classes. Where several fit, the first of these
// decides:
//   1. a reading that the organ itself plays on exactly these keys, in one of its voicings;
//   2. the root is the lowest note;
//   3. the inversion is one the organ offers (the bass is chord note 0, 1 or 2);
//   4. the type listed first; then the lower root.
// Where no type fits, four or more pitch classes may still be a type with a perfect fifth
// held without it (C E A# D, the 9th on C), by the same rules. Fewer than two distinct pitch
// classes, or no type that fits either way, give no reading.
ChordReading NameChord(const int32_t* notes, int32_t count);

// The key text of a chord root named by label (a key letter, then '#' for a black key), as
// the chord panel shows it: the letter alone for a white key ("E"), the sharp and the flat
// name for a black key ("C#/Db"); an empty label gives "". text holds 6 characters.
void KeyText(const char* label, char text[6]);
// The key text of a root pitch class, as KeyText of its key's label; a pitch class outside
// 0 to 11 gives "?".
void RootKeyText(int32_t root, char text[6]);

// The key text of a reading: its root as RootKeyText gives it; with the bass a chord note
// the inversions do not reach (3 or 4), the root and the bass after a slash, each by its
// key's label ("C/A#", "F#/E"); "?" for no reading. text must hold 6 characters.
void ReadingKeyText(const ChordReading& reading, char text[6]);

}  // namespace tonlark
