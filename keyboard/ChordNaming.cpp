#include "keyboard/ChordNaming.h"

#include <algorithm>
#include <bit>

#include "keyboard/KeyTables.h"

namespace tonlark {

namespace {

int32_t PitchClass(int32_t note) { return ((note % 12) + 12) % 12; }

// The pitch classes of a set of notes as a 12-bit mask.
uint32_t ClassMask(const int32_t* notes, int32_t count) {
    uint32_t mask = 0;
    for (int32_t i = 0; i < count; ++i) mask |= 1u << PitchClass(notes[i]);
    return mask;
}

// The distinct notes, ascending, into out (room for count); returns how many.
int32_t DistinctSorted(const int32_t* notes, int32_t count, int32_t* out) {
    std::copy(notes, notes + count, out);
    std::sort(out, out + count);
    return static_cast<int32_t>(std::unique(out, out + count) - out);
}

// The organ plays type on some root of this pitch class, with this inversion, on exactly
// the keys of held (distinct, ascending).
bool PlayedExactly(int32_t type, int32_t root, int32_t inversion, const int32_t* held, int32_t heldCount) {
    if (inversion < 0) return false;
    // The voicing's lowest note is a chord note, at most 15 semitones above its root.
    for (int32_t r = held[0] - 15; r <= held[0]; ++r) {
        if (PitchClass(r) != root) continue;
        int32_t voicing[ChordNoteCount];
        const int32_t n = ChordVoicing(type, r, inversion, voicing);
        int32_t sorted[ChordNoteCount];
        const int32_t distinct = DistinctSorted(voicing, n, sorted);
        if (distinct == heldCount && std::equal(sorted, sorted + distinct, held)) return true;
    }
    return false;
}

}  // namespace

int32_t ChordVoicing(int32_t type, int32_t root, int32_t inversion, int32_t notes[ChordNoteCount]) {
    int32_t n = 0;
    for (int32_t i = 0; i < ChordNoteCount; ++i)
        if (const int32_t note = VoicedChordNote(root, type, inversion, i); note != NoNote) notes[n++] = note;
    return n;
}

namespace {

// The best reading of the held notes (distinct, ascending, of pitch-class mask) by the
// rules of NameChord, among the types as they are or, withoutFifth, among those with a
// perfect fifth, read without it.
ChordReading BestReading(const int32_t* held, int32_t heldCount, uint32_t mask, bool withoutFifth) {
    ChordReading best;
    const int32_t bass = PitchClass(held[0]);
    // The sort key of a reading: the rules above, each a 0 for the preferred side.
    int32_t bestKey[5] = {};
    for (int32_t type = 0; type < ChordTypeCount; ++type) {
        for (int32_t root = 0; root < 12; ++root) {
            int32_t classes[ChordNoteCount];
            int32_t n = 0;
            int32_t bassNote = -1;
            bool fifth = false;
            for (int32_t i = 0; i < ChordNoteCount; ++i) {
                const int32_t off = ChordTable[type].offsets[i];
                if (off == -1) continue;
                if (withoutFifth && off == 7) {
                    fifth = true;
                    continue;
                }
                classes[n] = root + off;
                if (PitchClass(root + off) == bass && bassNote < 0) bassNote = i;
                ++n;
            }
            if (withoutFifth != fifth || ClassMask(classes, n) != mask) continue;
            const int32_t inversion = bassNote <= 2 ? bassNote : -1;
            // The organ plays no chord without its fifth.
            const bool played = !withoutFifth && PlayedExactly(type, root, inversion, held, heldCount);
            const int32_t key[5] = {played ? 0 : 1, root == bass ? 0 : 1, inversion >= 0 ? 0 : 1, type, root};
            if (best.type < 0 || std::lexicographical_compare(key, key + 5, bestKey, bestKey + 5)) {
                best = ChordReading{type, root, inversion, bass, withoutFifth};
                std::copy(key, key + 5, bestKey);
            }
        }
    }
    return best;
}

}  // namespace

ChordReading NameChord(const int32_t* notes, int32_t count) {
    if (!notes || count < 2) return {};
    constexpr int32_t MaxHeld = 128;
    count = std::min(count, MaxHeld);
    int32_t held[MaxHeld];
    const int32_t heldCount = DistinctSorted(notes, count, held);
    const uint32_t mask = ClassMask(held, heldCount);
    if ((mask & (mask - 1)) == 0) return {};  // one pitch class
    const ChordReading whole = BestReading(held, heldCount, mask, false);
    if (whole.type >= 0 || std::popcount(mask) < 4) return whole;
    return BestReading(held, heldCount, mask, true);
}

void KeyText(const char* label, char text[6]) {
    if (label[0] == '\0' || label[1] != '#') {
        text[0] = label[0];
        text[1] = '\0';
        return;
    }
    char next = static_cast<char>(label[0] + 1);
    if (next > 'G') next = static_cast<char>(next - 7);
    text[0] = label[0];
    text[1] = '#';
    text[2] = '/';
    text[3] = next;
    text[4] = 'b';
    text[5] = '\0';
}

void RootKeyText(int32_t root, char text[6]) {
    const KeyPosition key = KeyForSemitone(root);
    if (key.type == KeyType::NoKey) {
        text[0] = '?';
        text[1] = '\0';
        return;
    }
    const char label[3] = {KeyLetter(key.position), key.type == KeyType::BlackKey ? '#' : '\0', '\0'};
    KeyText(label, text);
}

void ReadingKeyText(const ChordReading& reading, char text[6]) {
    if (reading.type < 0 || reading.inversion >= 0 || reading.bass < 0) {
        RootKeyText(reading.type < 0 ? -1 : reading.root, text);
        return;
    }
    // Each note by its key's label: the letter, and a sharp for a black key.
    int32_t n = 0;
    for (const int32_t pitchClass : {reading.root, reading.bass}) {
        if (n > 0) text[n++] = '/';
        const KeyPosition key = KeyForSemitone(pitchClass);
        text[n++] = KeyLetter(key.position);
        if (key.type == KeyType::BlackKey) text[n++] = '#';
    }
    text[n] = '\0';
}

}  // namespace tonlark
