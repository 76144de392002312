// The 27 chord types of the chord panel and the three inversions. The row index of
// ChordTable is the chord type: the index in the panel's chord list and the value the
// keyboard keeps as its chord type.
#pragma once

#include <cstdint>

#include "keyboard/KeyTables.h"

namespace tonlark {

struct ChordDef {
    char name[20];       // NUL-terminated, the rest NUL-filled
    int32_t offsets[5];  // semitones above the root of chord notes 0 to 4; -1 = no such note
};

constexpr int32_t ChordTypeCount = 27;
constexpr int32_t ChordNoteCount = 5;  // notes per row, present or not

// Offsets start at 0, rise, and trail -1 for missing notes; at most 15 semitones, so a
// chord may reach into the next octave (the last column spells each chord on C).
inline constexpr ChordDef ChordTable[ChordTypeCount] = {
    {"Major", {0, 4, 7, -1, -1}},              //  0  C E G
    {"Minor", {0, 3, 7, -1, -1}},              //  1  C D# G
    {"Diminished", {0, 3, 6, -1, -1}},         //  2  C D# F#
    {"Diminished 7th", {0, 3, 6, 9, -1}},      //  3  C D# F# A
    {"Half diminished", {0, 3, 6, 10, -1}},    //  4  C D# F# A#
    {"Augmented", {0, 4, 8, -1, -1}},          //  5  C E G#
    {"5th", {0, 7, -1, -1, -1}},               //  6  C G
    {"7th", {0, 4, 7, 10, -1}},                //  7  C E G A#
    {"Minor 7th", {0, 3, 7, 10, -1}},          //  8  C D# G A#
    {"Major 7th", {0, 4, 7, 11, -1}},          //  9  C E G B
    {"Major/Minor 7th", {0, 3, 7, 11, -1}},    // 10  C D# G B
    {"Suspended 4th", {0, 5, 7, -1, -1}},      // 11  C F G
    {"Suspended 2nd", {0, 2, 7, -1, -1}},      // 12  C D G
    {"7th Suspended 4th", {0, 5, 7, 10, -1}},  // 13  C F G A#
    {"7th Suspended 2nd", {0, 2, 7, 10, -1}},  // 14  C D G A#
    {"Added 2nd", {0, 2, 4, 7, -1}},           // 15  C D E G
    {"Added 9th", {0, 4, 7, 14, -1}},          // 16  C E G D'
    {"Added 4th", {0, 4, 5, 7, -1}},           // 17  C E F G
    {"6th", {0, 4, 7, 9, -1}},                 // 18  C E G A
    {"Minor 6th", {0, 3, 7, 9, -1}},           // 19  C D# G A
    {"9th", {0, 4, 7, 10, 14}},                // 20  C E G A# D'
    {"Minor 9th", {0, 3, 7, 10, 14}},          // 21  C D# G A# D'
    {"Major 9th", {0, 4, 7, 11, 14}},          // 22  C E G B D'
    {"7th sharp 9th", {0, 4, 7, 10, 15}},      // 23  C E G A# D#'
    {"7th flat 9th", {0, 4, 7, 10, 13}},       // 24  C E G A# C#'
    {"7th sharp 5th", {0, 4, 8, 10, -1}},      // 25  C E G# A#
    {"7th flat 5th", {0, 4, 6, 10, -1}},       // 26  C E F# A#
};

// The name of a chord type; the caller passes 0 to 26, the index is not checked.
constexpr const char* ChordName(int32_t chordType) { return ChordTable[chordType].name; }

// The inversion list of the chord panel, by index: 0 plays the chord as the table gives it,
// 1 raises chord note 0 (the root) by an octave, 2 raises chord notes 0 and 1.
constexpr int32_t InversionCount = 3;
inline constexpr const char* Inversion[InversionCount] = {"Root", "1st", "2nd"};

// The voicing rule, the one that both the marked keys and the notes sounded come from: chord
// note i (0 to 4) of chord type chordType on root, with the first `inversion` notes (0 to 2)
// raised an octave. NoNote when there is no root or the chord has no note i; notes above the
// keyboard are returned as they are.
constexpr int32_t VoicedChordNote(int32_t root, int32_t chordType, int32_t inversion, int32_t i) {
    const int32_t offset = ChordTable[chordType].offsets[i];
    if (root == NoNote || offset == -1) return NoNote;
    return root + offset + (i < inversion ? 12 : 0);
}

}  // namespace tonlark
