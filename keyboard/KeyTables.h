// The keyboard's musical vocabulary below the chords: the note range, the key kinds, which
// semitone each key position plays, and the key names. Constant data only.
//
// A key is addressed by its row r (0 = upper row on screen, notes 36 to 59; 1 = lower row,
// notes 60 to 83), its octave k within the row (0 or 1) and its position j within the
// octave; its note is 36 + 24 r + 12 k + s, with s from one of the two tables below.
#pragma once

#include <cstdint>

namespace tonlark {

// MIDI note numbers: 60 is middle C, the first key of row 1.
constexpr int32_t NoNote = -999;  // the absence of a note or of a chord root
constexpr int32_t LowestNote = 36;
constexpr int32_t HighestNote = 83;

// -1 (NoKey) stands for "no key" where a key type may be absent.
enum class KeyType : int32_t { NoKey = -1, WhiteKey = 0, BlackKey = 1 };

// Semitone of the white key at position j: C, D, E, F, G, A, B.
inline constexpr int32_t WhiteKeySemitones[7] = {
    //  C  D  E  F  G  A   B
    0, 2, 4, 5, 7, 9, 11,
};

// Semitone of the black key to the right of the white key at position j; -1 where no
// black key follows (after E and after B).
inline constexpr int32_t BlackKeySemitones[7] = {
    // C#  D#  E   F#  G#  A#   B
    1, 3, -1, 6, 8, 10, -1,
};

// Where a semitone sits on the keyboard: its key type and position j.
struct KeyPosition {
    KeyType type;
    int32_t position;
};

// Scans all white keys and then all black keys and keeps the last match; a semitone
// outside 0 to 11 gives {NoKey, -1} (the -1 entries above are not keys).
constexpr KeyPosition KeyForSemitone(int32_t semitone) {
    KeyPosition found{KeyType::NoKey, -1};
    if (semitone < 0 || semitone > 11) return found;
    for (int32_t j = 0; j < 7; ++j)
        if (WhiteKeySemitones[j] == semitone) found = {KeyType::WhiteKey, j};
    for (int32_t j = 0; j < 7; ++j)
        if (BlackKeySemitones[j] == semitone) found = {KeyType::BlackKey, j};
    return found;
}

// Letter of the white key at position j (0 to 6): C, D, E, F, G, A, B. A black key is
// named by the letter on its left followed by '#'. Names carry no octave number.
constexpr char KeyLetter(int32_t position) {
    const char letter = static_cast<char>('C' + position);
    return letter > 'G' ? static_cast<char>(letter - 7) : letter;
}

}  // namespace tonlark
