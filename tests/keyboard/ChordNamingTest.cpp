// Naming held notes: every voicing the organ plays is named as itself or, where the same
// keys are another of its voicings, as the preferred reading; and chords held by hand, in
// any spacing, by their pitch classes and their bass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "keyboard/ChordNaming.h"
#include "keyboard/KeyTables.h"

using namespace tonlark;

namespace {

std::string Name(int type, int inversion) {
    return std::string(ChordName(type)) + " " + (inversion < 0 ? "(no inversion)" : Inversion[inversion]);
}

std::set<int> Voicing(int type, int root, int inversion) {
    int notes[ChordNoteCount];
    const int n = ChordVoicing(type, root, inversion, notes);
    return std::set<int>(notes, notes + n);
}

// The organ plays type in that inversion on a root of that pitch class on exactly keys.
bool OrganPlays(int type, int rootClass, int inversion, const std::set<int>& keys) {
    for (int root = 0; root < 128; ++root)
        if (root % 12 == rootClass && Voicing(type, root, inversion) == keys) return true;
    return false;
}

TEST(ChordNaming, EveryVoicingOfTheOrganIsNamedAsItselfOrThePreferredSameKeys) {
    std::set<std::string> pairs;
    for (int type = 0; type < ChordTypeCount; ++type)
        for (int inversion = 0; inversion < InversionCount; ++inversion)
            for (int root = LowestNote; root <= HighestNote; ++root) {
                int notes[ChordNoteCount];
                const int n = ChordVoicing(type, root, inversion, notes);
                const ChordReading r = NameChord(notes, n);
                SCOPED_TRACE(Name(type, inversion) + " on " + std::to_string(root));
                ASSERT_GE(r.type, 0);
                if (r.type == type && r.root == root % 12 && r.inversion == inversion) continue;
                // Another reading: the organ must play it on exactly these keys.
                ASSERT_GE(r.inversion, 0);
                EXPECT_TRUE(OrganPlays(r.type, r.root, r.inversion, std::set<int>(notes, notes + n)))
                    << "named " << Name(r.type, r.inversion) << " on pitch class " << r.root;
                const int interval = ((r.root - root) % 12 + 12) % 12;
                pairs.insert(Name(type, inversion) + " = " + Name(r.type, r.inversion) + " (root +" +
                             std::to_string(interval) + ")");
            }
    std::string list;
    for (const std::string& p : pairs) list += "  " + p + "\n";
    std::printf("Voicings the organ plays that are named as another of its voicings:\n%s", list.c_str());
    // Every such pair, as the manual lists them: the same keys read by the rules (a 6th in
    // first inversion is a minor 7th in second; the symmetric chords are read from their
    // lowest note; a "5th" in second inversion is the fifth an octave up).
    const std::set<std::string> want{
        "5th 2nd = 5th Root (root +0)",
        "6th 1st = Minor 7th 2nd (root +9)",
        "7th flat 5th 2nd = 7th flat 5th Root (root +6)",
        "Added 9th 1st = Added 2nd 2nd (root +0)",
        "Augmented 1st = Augmented Root (root +4)",
        "Augmented 2nd = Augmented Root (root +8)",
        "Diminished 7th 1st = Diminished 7th Root (root +3)",
        "Diminished 7th 2nd = Diminished 7th Root (root +6)",
        "Half diminished 1st = Minor 6th Root (root +3)",
        "Minor 6th 1st = Half diminished 2nd (root +9)",
        "Minor 7th 1st = 6th Root (root +3)",
        "Suspended 2nd 1st = Suspended 4th 2nd (root +7)",
        "Suspended 2nd 2nd = Suspended 4th Root (root +7)",
        "Suspended 4th 1st = Suspended 2nd Root (root +5)",
    };
    EXPECT_EQ(pairs, want) << list;
}

TEST(ChordNaming, ChordsHeldByHand) {
    struct Case {
        const char* what;
        std::vector<int> notes;
        int type, root, inversion;
    };
    const Case cases[] = {
        {"C major, doubled root", {48, 52, 55, 60}, 0, 0, 0},
        {"C major, wide and in any order", {79, 36, 64}, 0, 0, 0},
        {"C major over E", {52, 55, 60}, 0, 0, 1},
        {"C major over G", {55, 60, 64}, 0, 0, 2},
        {"C7 over B flat: no inversion offered", {46, 48, 52, 55}, 7, 0, -1},
        {"C9 over D: no inversion offered", {50, 52, 55, 58, 60}, 20, 0, -1},
        {"A minor 7th", {45, 48, 52, 55}, 8, 9, 0},
        {"C6 with its root lowest beats A minor 7th over C", {48, 52, 55, 57}, 18, 0, 0},
        {"augmented: the lowest note is its root", {52, 56, 60}, 5, 4, 0},
        {"diminished 7th likewise", {54, 57, 60, 63}, 3, 6, 0},
        {"a fifth", {60, 67}, 6, 0, 0},
        {"a fifth upside down", {55, 60}, 6, 0, 1},
        {"F sharp minor", {54, 57, 61}, 1, 6, 0},
        {"a semitone: none", {60, 61}, -1, -1, -1},
        {"a major third alone: none", {60, 64}, -1, -1, -1},
        {"octaves: one pitch class", {48, 60, 72}, -1, -1, -1},
        {"one note", {60}, -1, -1, -1},
        {"a cluster of every note", {60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71}, -1, -1, -1},
        {"C9 without its fifth", {48, 52, 58, 62}, 20, 0, 0},
        {"C minor 9th without its fifth, over its third", {51, 58, 60, 62}, 21, 0, 1},
        {"C major 9th without its fifth, over its seventh", {47, 48, 52, 62}, 22, 0, -1},
        {"C7 flat 9th without its fifth", {48, 52, 58, 61}, 24, 0, 0},
        {"three notes without a fifth are no 7th", {48, 52, 58}, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChordReading r = NameChord(c.notes.data(), static_cast<int>(c.notes.size()));
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.root, c.root);
        EXPECT_EQ(r.inversion, c.inversion);
    }
    EXPECT_EQ(NameChord(nullptr, 3).type, -1);

    // A type held whole wins; the reading says which it is, and the bass.
    const int whole[] = {48, 52, 55, 58, 62};
    const ChordReading w = NameChord(whole, 5);
    EXPECT_EQ(w.type, 20);
    EXPECT_FALSE(w.withoutFifth);
    const int fifthless[] = {52, 58, 60, 62};
    const ChordReading f = NameChord(fifthless, 4);
    EXPECT_TRUE(f.withoutFifth);
    EXPECT_EQ(f.bass, 4);
}

// The key text of a reading: the root as a tapped root's, or, over a seventh or a ninth, the
// root and the bass by their keys' labels.
TEST(ChordNaming, ReadingKeyTexts) {
    const struct {
        std::vector<int> notes;
        const char* text;
    } cases[] = {
        {{48, 52, 55}, "C"},
        {{49, 53, 56}, "C#/Db"},
        {{52, 55, 60}, "C"},            // over the third
        {{46, 48, 52, 55}, "C/A#"},     // C7 over its seventh
        {{52, 54, 58, 61}, "F#/E"},     // F#7 over E
        {{49, 51, 55, 58}, "D#/C#"},    // D#7 over C#
        {{50, 52, 55, 58, 60}, "C/D"},  // C9 over its ninth
        {{60, 61}, "?"},
    };
    for (const auto& c : cases) {
        char text[6];
        ReadingKeyText(NameChord(c.notes.data(), static_cast<int>(c.notes.size())), text);
        EXPECT_STREQ(text, c.text);
    }
}

// Every type on every root, in every inversion by its bass, wherever the notes lie: the
// type and root found fit the pitch classes, and the bass gives the inversion.
TEST(ChordNaming, EveryTypeRootAndBassByPitchClass) {
    for (int type = 0; type < ChordTypeCount; ++type)
        for (int root = 0; root < 12; ++root)
            for (int bassNote = 0; bassNote < ChordNoteCount; ++bassNote) {
                const int bassOffset = ChordTable[type].offsets[bassNote];
                if (bassOffset < 0) continue;
                // The bass far below, the rest spread an octave above it.
                std::vector<int> notes{36 + (root + bassOffset) % 12};
                for (int i = 0; i < ChordNoteCount; ++i)
                    if (ChordTable[type].offsets[i] >= 0)
                        notes.push_back(60 + (root + ChordTable[type].offsets[i]) % 12);
                SCOPED_TRACE(std::string(ChordName(type)) + " root " + std::to_string(root) + " bass note " +
                             std::to_string(bassNote));
                const ChordReading r = NameChord(notes.data(), static_cast<int>(notes.size()));
                ASSERT_GE(r.type, 0);
                // The reading spells the same pitch classes.
                std::set<int> want, got;
                for (int n : notes) want.insert(n % 12);
                for (int i = 0; i < ChordNoteCount; ++i)
                    if (ChordTable[r.type].offsets[i] >= 0)
                        got.insert((r.root + ChordTable[r.type].offsets[i]) % 12);
                EXPECT_EQ(got, want);
                if (r.type == type && r.root == root) {
                    EXPECT_EQ(r.inversion, bassNote <= 2 ? bassNote : -1);
                    continue;
                }
                // Another reading wins only by the rules: its root is the bass where this
                // one's is not, then it has an inversion the organ offers where this one
                // has none, then it comes first in the table.
                const int mine[3] = {root == notes[0] % 12 ? 0 : 1, bassNote <= 2 ? 0 : 1, type};
                const int its[3] = {r.root == notes[0] % 12 ? 0 : 1, r.inversion >= 0 ? 0 : 1, r.type};
                EXPECT_TRUE(std::lexicographical_compare(its, its + 3, mine, mine + 3))
                    << "named " << ChordName(r.type) << " on " << r.root;
            }
}

TEST(ChordNaming, RootKeyTexts) {
    const char* want[12] = {"C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B"};
    char text[6];
    for (int pc = 0; pc < 12; ++pc) {
        RootKeyText(pc, text);
        EXPECT_STREQ(text, want[pc]) << pc;
    }
    RootKeyText(12, text);
    EXPECT_STREQ(text, "?");
}

TEST(ChordNaming, KeyTextsOfLabels) {
    const struct {
        const char* label;
        const char* text;
    } cases[] = {{"C#", "C#/Db"}, {"D#", "D#/Eb"}, {"F#", "F#/Gb"}, {"G#", "G#/Ab"},
                 {"A#", "A#/Bb"}, {"E", "E"},      {"", ""}};
    for (const auto& c : cases) {
        char text[6];
        KeyText(c.label, text);
        EXPECT_STREQ(text, c.text) << c.label;
    }
}

}  // namespace
