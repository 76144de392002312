// The chord, key and instrument tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "keyboard/ChordTable.h"
#include "keyboard/Instruments.h"
#include "keyboard/KeyTables.h"

using namespace tonlark;

namespace {

// Counts the entries that are not -1, wherever they stand, so a gap would not show in the count
// alone. The row test catches it: {0, 4, -1, 7, -1} counts 3, and its third entry then fails to
// rise above 4.
int32_t NotesIn(const ChordDef& chord) {
    int32_t n = 0;
    for (int32_t off : chord.offsets) n += off != -1;
    return n;
}

TEST(ChordTableTest, EveryRowIsWellFormed) {
    for (int32_t type = 0; type < ChordTypeCount; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type << " " << ChordName(type));
        const ChordDef& chord = ChordTable[type];
        // The name fits its 20 bytes with its NUL, and the rest is NUL too.
        const size_t length = std::strlen(chord.name);
        // A fatal assertion, because the loop below starts at this length. For "Major" it is 5,
        // and bytes 5 to 19 must be zero.
        ASSERT_LT(length, sizeof chord.name);
        for (size_t i = length; i < sizeof chord.name; ++i) EXPECT_EQ(chord.name[i], 0);
        // Root first, then rising notes up to 15 semitones, then only -1.
        EXPECT_EQ(chord.offsets[0], 0);
        const int32_t notes = NotesIn(chord);
        // The count splits the row: with three notes, entries 1 and 2 must rise and entries 3 and
        // 4 must be -1.
        for (int32_t i = 1; i < 5; ++i) {
            if (i < notes) {
                EXPECT_GT(chord.offsets[i], chord.offsets[i - 1]);
                EXPECT_LE(chord.offsets[i], 15);
            } else {
                EXPECT_EQ(chord.offsets[i], -1);
            }
        }
        // Type 6 has two notes and types 20 to 24 have five. Here -1 means that no single count is
        // fixed, and three or four notes both pass.
        const int32_t expected = type == 6 ? 2 : (type >= 20 && type <= 24) ? 5 : -1;
        if (expected != -1)
            EXPECT_EQ(notes, expected);
        else
            EXPECT_TRUE(notes == 3 || notes == 4) << notes;
    }
}

TEST(ChordTableTest, NamesAndReach) {
    EXPECT_STREQ(ChordName(0), "Major");
    EXPECT_STREQ(ChordName(16), "Added 9th");
    EXPECT_STREQ(ChordName(26), "7th flat 5th");
    // "7th sharp 9th" on the lowest key reaches note 51.
    EXPECT_EQ(LowestNote + ChordTable[23].offsets[4], 51);
    EXPECT_STREQ(Inversion[0], "Root");
    EXPECT_STREQ(Inversion[1], "1st");
    EXPECT_STREQ(Inversion[2], "2nd");
}

// Checks the mapping both ways: semitone to key and name, then key back to semitone. A black key
// takes the position of the white key on its left, so F# shares 3 with F, and 2 and 6 have no
// black key. The last two cases lie just outside the octave.
TEST(KeyTablesTest, EverySemitoneHasExactlyOneKey) {
    struct Case {
        int32_t semitone;
        KeyType type;
        int32_t position;
        const char* name;
    };
    const Case cases[] = {
        {0, KeyType::WhiteKey, 0, "C"},  {1, KeyType::BlackKey, 0, "C#"},  {2, KeyType::WhiteKey, 1, "D"},
        {3, KeyType::BlackKey, 1, "D#"}, {4, KeyType::WhiteKey, 2, "E"},   {5, KeyType::WhiteKey, 3, "F"},
        {6, KeyType::BlackKey, 3, "F#"}, {7, KeyType::WhiteKey, 4, "G"},   {8, KeyType::BlackKey, 4, "G#"},
        {9, KeyType::WhiteKey, 5, "A"},  {10, KeyType::BlackKey, 5, "A#"}, {11, KeyType::WhiteKey, 6, "B"},
        {12, KeyType::NoKey, -1, ""},    {-1, KeyType::NoKey, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "semitone " << c.semitone);
        const KeyPosition key = KeyForSemitone(c.semitone);
        EXPECT_EQ(key.type, c.type);
        EXPECT_EQ(key.position, c.position);
        // A NoKey position is -1, which must not be used as an index into the tables below.
        if (key.type == KeyType::NoKey) continue;
        std::string name(1, KeyLetter(key.position));
        if (key.type == KeyType::BlackKey) name += '#';
        EXPECT_EQ(name, c.name);
        // The position needs the key type to mean one semitone: 3 is 5 among the white keys and 6
        // among the black.
        const int32_t* table = key.type == KeyType::WhiteKey ? WhiteKeySemitones : BlackKeySemitones;
        EXPECT_EQ(table[key.position], c.semitone);
    }
    // Both ends count, hence the + 1; 48 keys are four octaves.
    EXPECT_EQ(HighestNote - LowestNote + 1, 48);
    EXPECT_EQ(NoNote, -999);
}

// The caption needs an exact program: 21 is the Accordion, but its neighbour 22 is "unknown".
TEST(InstrumentsTest, CaptionOfProgram) {
    const struct {
        int32_t program;
        const char* caption;
    } cases[] = {
        {0, "Piano"},    {10, "Music Box"}, {21, "Accordion"}, {19, "Church Organ"}, {26, "Guitar"},
        {40, "Violin"},  {64, "Saxophone"}, {73, "Flute"},     {78, "Whistle"},      {118, "Drum"},
        {22, "unknown"}, {-1, "unknown"},   {127, "unknown"},
    };
    for (const auto& c : cases) EXPECT_STREQ(InstrumentCaption(c.program), c.caption) << c.program;
}

TEST(InstrumentsTest, MenuCommandsSelectTheirPrograms) {
    // In menu order, with one entry needed for each row of InstrumentCommands, since the loop
    // indexes both with i.
    const int32_t programs[10] = {0, 10, 21, 19, 26, 40, 64, 73, 78, 118};
    for (int32_t i = 0; i < InstrumentCommandCount; ++i) {
        const InstrumentCommandDef& row = InstrumentCommands[i];
        EXPECT_EQ(row.command, FirstInstrumentCommand + i);
        EXPECT_EQ(ProgramForCommand(row.command), programs[i]) << row.command;
        // The menu text is the caption the keyboard shows for that program.
        EXPECT_STREQ(row.text, InstrumentCaption(row.program));
    }
    // The answer for a foreign command is -1 and not 0, because 0 is the Piano's program.
    for (int32_t other : {40032, 40043, 0, -1}) EXPECT_EQ(ProgramForCommand(other), -1) << other;
}

}  // namespace
