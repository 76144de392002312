// The instrument patches: one constant row per sound, found by General MIDI program number.
// Rows are sorted by ascending program; the last row has program 127, so the nearest-program
// rule finds a row for every 8-bit program.
#pragma once

#include <cstdint>

namespace tonlark {

struct InstrumentPatch {
    int8_t program;        // General MIDI program number (0 = Acoustic Grand Piano)
    int16_t attack;        // attack time in 1/1024 s
    int16_t decay;         // held-note decay: falls about 44 dB in roughly this many ms
    int16_t release;       // decay after the hold time, same unit; 1 = stop at once with a tail
    int16_t harmonics[5];  // relative weights of harmonics 1 to 5; only their ratios matter
};

inline constexpr int32_t PatchCount = 12;

inline constexpr InstrumentPatch PatchTable[PatchCount] = {
    //  program attack decay release  harmonics 1..5
    {0, 30, 3000, 150, {10, 7, 5, 3, 1}},     // Acoustic Grand Piano
    {10, 200, 500, 1, {2, 10, 6, 2, 1}},      // Music Box
    {19, 400, 9000, 2000, {10, 7, 5, 3, 1}},  // Church Organ
    {21, 100, 8000, 200, {8, 8, 8, 8, 5}},    // Accordion
    {22, 150, 8000, 100, {7, 8, 8, 8, 5}},    // Harmonica
    {26, 30, 4000, 250, {2, 5, 10, 6, 3}},    // Electric Guitar (jazz)
    {40, 100, 8000, 200, {8, 5, 8, 6, 9}},    // Violin
    {64, 200, 8000, 100, {2, 6, 8, 7, 5}},    // Soprano Sax
    {73, 50, 8000, 100, {10, 0, 3, 0, 1}},    // Flute
    {78, 50, 8000, 150, {0, 10, 0, 0, 0}},    // Whistle
    {118, 3, 100, 1, {10, 3, 2, 0, 0}},       // Synth Drum
    {127, 1, 30, 1, {10, 0, 0, 0, 0}},        // Gunshot
};

// Whether a row's instrument sounds on while its key is held (organ, reed, bowed and blown
// sounds), rather than dying away however long it is held (struck and plucked ones, and the
// percussion). A note held by an input that holds may keep such a row at its level.
constexpr bool PatchSustains(int32_t row) {
    switch (PatchTable[row].program) {
    case 19:  // Church Organ
    case 21:  // Accordion
    case 22:  // Harmonica
    case 40:  // Violin
    case 64:  // Soprano Sax
    case 73:  // Flute
    case 78:  // Whistle
        return true;
    default:
        return false;
    }
}

// Row of the patch nearest to the requested program. At an exact midpoint between two rows'
// programs the higher row wins.
constexpr int32_t NearestPatchRow(int8_t program) {
    int32_t i = 0;
    while (i < PatchCount - 1 && PatchTable[i].program < program) {
        ++i;
    }
    if (i > 0 && PatchTable[i - 1].program + PatchTable[i].program > 2 * program) {
        --i;
    }
    return i;
}

// The weights a voice uses for a row: each harmonic's share of 32767, truncated, so that
// they sum to at most 32767 and the oscillator cannot exceed full scale.
constexpr void NormalisedWeights(const InstrumentPatch& patch, int16_t (&weights)[5]) {
    int32_t total = 0;
    for (int16_t h : patch.harmonics) {
        total += h;
    }
    for (int32_t k = 0; k < 5; ++k) {
        weights[k] = static_cast<int16_t>(patch.harmonics[k] * 32767 / total);
    }
}

}  // namespace tonlark
