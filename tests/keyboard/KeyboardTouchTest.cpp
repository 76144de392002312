// The keyboard under the stylus: hit zones and loudness, single-note press, release and
// slide, the mode button, and chords marked on the keys.
#include <gtest/gtest.h>

#include <vector>

#include "KeyboardFixture.h"
#include "keyboard/ChordTable.h"

using namespace tonlark;

namespace {

struct PressCase {
    int32_t x, y;
    int32_t note;      // NoNote: nothing chosen
    int32_t velocity;  // loudness after the press (120 from Init when nothing is hit)
    int32_t row;       // currentRow afterwards
    int32_t column;    // currentColumn afterwards
};

void CheckPress(const PressCase& c) {
    SCOPED_TRACE(testing::Message() << "press at (" << c.x << ", " << c.y << ")");
    TestKeyboard t;
    t.keyboard.Touch(c.x, c.y, TouchPhase::Press);
    EXPECT_EQ(t.keyboard.GetCurrentNote(), c.note);
    EXPECT_EQ(t.keyboard.GetVelocity(), c.velocity);
    EXPECT_EQ(t.keyboard.GetCurrentRow(), c.row);
    EXPECT_EQ(t.keyboard.GetCurrentColumn(), c.column);
}

TEST(KeyboardTouchTest, HitZonesNotesAndLoudness) {
    const PressCase cases[] = {
        // White keys of row 0: y 72 to 103 (its bottom line included), x 13 to 222.
        {20, 87, 36, 120, 0, 0},
        {13, 72, 36, 90, 0, 0},
        {20, 80, 36, 106, 0, 0},
        {20, 103, 36, 88, 0, 0},  // the bottom line, past the zone's edge
        {222, 87, 59, 120, 0, 13},
        {19, 100, 36, 94, 0, 0},
        {223, 87, NoNote, 120, -1, -1},
        {12, 87, NoNote, 120, -1, -1},
        {100, 104, NoNote, 120, -1, -1},
        // White keys of row 1: y 164 to 194; its bottom line y 195 is outside.
        {20, 179, 60, 120, 1, 0},
        {35, 164, 62, 90, 1, 1},
        {35, 194, 62, 90, 1, 1},
        {222, 179, 83, 120, 1, 13},
        {35, 195, NoNote, 120, -1, -1},
        // Black-key band of row 0: y 35 to 71, x 20 to 222; a key's zone is a whole key
        // width across its line.
        {28, 50, 37, 115, 0, 0},
        {20, 53, 37, 120, 0, 0},
        {34, 35, 37, 90, 0, 0},
        {35, 71, 39, 90, 0, 1},
        {28, 60, 37, 109, 0, 0},
        {50, 60, NoNote, 109, -1, -1},   // E-F: no black key, loudness still set
        {215, 53, NoNote, 120, -1, -1},  // B-C at the row's end
        {19, 50, NoNote, 120, -1, -1},
        {15, 50, NoNote, 120, -1, -1},
        // Black-key band of row 1: y 127 to 163.
        {28, 145, 61, 120, 1, 0},
        {208, 127, 82, 90, 1, 12},
        {208, 163, 82, 90, 1, 12},
        // Gap between the rows, and above the keyboard.
        {100, 110, NoNote, 120, -1, -1},
        {100, 126, NoNote, 120, -1, -1},
        {100, 34, NoNote, 120, -1, -1},
    };
    for (const PressCase& c : cases) CheckPress(c);
}

TEST(KeyboardTouchTest, EveryKeyPlaysItsNote) {
    for (int32_t note = LowestNote; note <= HighestNote; ++note) {
        const KeySpot k = SpotOf(note);
        CheckPress({k.pressX, k.pressY, note, 120, k.row, k.column});
    }
}

TEST(KeyboardTouchTest, ModeButtonTogglesOnPressOnly) {
    TestKeyboard t;
    t.keyboard.Touch(190, 10, TouchPhase::Release);
    EXPECT_EQ(t.keyboard.GetMode(), KeyboardMode::SingleNote);
    const struct {
        int32_t x, y;
        KeyboardMode after;
    } taps[] = {
        {190, 10, KeyboardMode::ChordMode}, {180, 0, KeyboardMode::SingleNote},
        {202, 29, KeyboardMode::ChordMode}, {203, 10, KeyboardMode::ChordMode},
        {190, 30, KeyboardMode::ChordMode}, {179, 10, KeyboardMode::ChordMode},
    };
    for (const auto& tap : taps) {
        t.keyboard.Touch(tap.x, tap.y, TouchPhase::Press);
        EXPECT_EQ(t.keyboard.GetMode(), tap.after) << "tap at (" << tap.x << ", " << tap.y << ")";
        EXPECT_EQ(t.keyboard.GetCurrentNote(), NoNote);
    }
}

// A press greys the key's interior and names it; the release restores the picture.
TEST(KeyboardTouchTest, SingleNotePressAndRelease) {
    for (int32_t note : {36, 37, 60, 66, 82, 83}) {
        SCOPED_TRACE(testing::Message() << "note " << note);
        const KeySpot k = SpotOf(note);
        TestKeyboard t, expected, pristine;
        t.keyboard.Touch(k.pressX, k.pressY, TouchPhase::Press);
        EXPECT_EQ(t.keyboard.GetCurrentNote(), note);
        EXPECT_EQ(t.keyboard.GetCurrentKeyType(), k.type);
        expected.surface.FillBoxColor(k.boxX, k.boxY, k.boxW, k.boxH, Grey);
        expected.keyboard.DrawKeyLabel(k.type, k.column, PaintMode::Mark);
        EXPECT_TRUE(SameSurface(t, expected, "single-press"));

        t.keyboard.Touch(k.pressX, k.pressY + 3, TouchPhase::Release);
        EXPECT_EQ(t.keyboard.GetCurrentNote(), NoNote);
        EXPECT_EQ(t.keyboard.GetCurrentRow(), -1);
        EXPECT_EQ(t.keyboard.GetCurrentColumn(), k.column);
        EXPECT_EQ(t.keyboard.GetCurrentKeyType(), k.type);
        EXPECT_EQ(t.keyboard.GetVelocity(), 120);  // a release does not change the loudness
        EXPECT_TRUE(SameSurface(t, pristine, "single-release"));
    }
}

// A release with no key ever pressed touches nothing but the key under the stylus.
TEST(KeyboardTouchTest, ReleaseWithoutPressLeavesThePicture) {
    TestKeyboard t, pristine;
    t.keyboard.Touch(100, 110, TouchPhase::Press);
    t.keyboard.Touch(20, 87, TouchPhase::Release);
    t.keyboard.Touch(28, 53, TouchPhase::Release);
    EXPECT_TRUE(SameSurface(t, pristine, "release-without-press"));
}

struct DragStep {
    int32_t x, y;
    int32_t note;  // currentNote after the step: a new note, or NoNote
    int32_t held;  // the note whose key is grey afterwards, NoNote for none
};

// Runs a press and a slide and checks, after every step, the new note and that exactly the
// held key is grey and named.
void CheckSlide(int32_t pressX, int32_t pressY, const std::vector<DragStep>& steps) {
    TestKeyboard t;
    t.keyboard.Touch(pressX, pressY, TouchPhase::Press);
    for (size_t i = 0; i < steps.size(); ++i) {
        const DragStep& s = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i << ": drag to (" << s.x << ", " << s.y << ")");
        t.keyboard.Drag(s.x, s.y);
        EXPECT_EQ(t.keyboard.GetCurrentNote(), s.note);
        TestKeyboard expected;
        if (s.held != NoNote) {
            const KeySpot k = SpotOf(s.held);
            expected.surface.FillBoxColor(k.boxX, k.boxY, k.boxW, k.boxH, Grey);
            expected.keyboard.DrawKeyLabel(k.type, k.column, PaintMode::Mark);
            EXPECT_EQ(t.keyboard.GetCurrentRow(), k.row);
        } else {
            EXPECT_EQ(t.keyboard.GetCurrentRow(), -1);
        }
        EXPECT_TRUE(SameSurface(t, expected, "slide"));
    }
}

TEST(KeyboardTouchTest, SlideFromCAcrossDToOutside) {
    CheckSlide(20, 179,
               {
                   {24, 185, NoNote, 60},  // still on C
                   {35, 180, 62, 62},      // onto D: C released, D pressed
                   {40, 175, NoNote, 62},
                   {40, 196, NoNote, NoNote},   // off the keyboard: D released
                   {42, 180, 62, 62},           // back on: pressed again
                   {233, 180, NoNote, NoNote},  // the box's edge, but no key
               });
}

TEST(KeyboardTouchTest, SlideCorners) {
    // Row 0's bottom line is not on the held key: the same key is pressed again.
    CheckSlide(20, 87, {{20, 103, 36, 36}, {20, 100, NoNote, 36}});
    // Along a black key and onto the white key beside it; into the E-F band: nothing held.
    CheckSlide(28, 50,
               {{34, 40, NoNote, 37},
                {35, 40, 39, 39},
                {35, 80, 38, 38},
                {50, 60, NoNote, NoNote},
                {65, 60, 42, 42}});
    // The layout box's edges count as inside; the gap between the rows releases nothing
    // but plays nothing either.
    CheckSlide(20, 179,
               {{13, 195, NoNote, NoNote},
                {233, 179, NoNote, NoNote},
                {222, 179, 83, 83},
                {100, 110, NoNote, NoNote}});
}

// Chord mode: which keys are blue and named, and whether the arrow shows.
struct ChordCase {
    int32_t type, inversion, root;
    std::vector<int32_t> marked;   // notes whose keys turn blue
    std::vector<int32_t> sounded;  // ChordNote (0 to 4) up to the first NoNote
    bool arrow;
};

// The keyboard in chord mode after one tap on the root, against a picture built from the
// expected keys: blue interiors, the root's name and every marked note's name.
void CheckChord(const ChordCase& c) {
    SCOPED_TRACE(testing::Message() << ChordName(c.type) << ", inversion " << c.inversion << ", root "
                                    << c.root);
    TestKeyboard t, expected;
    for (Keyboard* k : {&t.keyboard, &expected.keyboard}) {
        k->SetMode(KeyboardMode::ChordMode);
        k->SetChordType(c.type);
        k->SetInversion(c.inversion);
    }
    const KeySpot root = SpotOf(c.root);
    t.keyboard.Touch(root.pressX, root.pressY, TouchPhase::Press);
    EXPECT_EQ(t.keyboard.GetCurrentNote(), c.root);
    EXPECT_EQ(t.keyboard.GetLastChordRoot(), c.root);

    std::vector<int32_t> sounded;
    for (int32_t i = 0; i < 5; ++i)
        if (t.keyboard.ChordNote(i) != NoNote) sounded.push_back(t.keyboard.ChordNote(i));
    EXPECT_EQ(sounded, c.sounded);

    expected.keyboard.DrawKeyLabel(root.type, root.column, PaintMode::Mark);
    for (int32_t note : c.marked) {
        const KeySpot k = SpotOf(note);
        expected.keyboard.PaintKey(k.type, k.row, k.octave, PaintMode::Mark, k.position);
        expected.keyboard.DrawKeyLabel(k.type, k.column, PaintMode::Mark);
    }
    if (c.arrow) expected.keyboard.DrawRangeMarker(RangeMarker::Show);
    EXPECT_TRUE(SameSurface(t, expected, "chord"));
    EXPECT_EQ(t.At(211, 200), c.arrow ? Red : White);
}

TEST(KeyboardTouchTest, ChordsMarkedOnTheKeys) {
    const ChordCase cases[] = {
        {0, 0, 60, {60, 64, 67}, {60, 64, 67}, false},
        {0, 2, 60, {72, 76, 67}, {72, 76, 67}, false},
        {0, 1, 60, {72, 64, 67}, {72, 64, 67}, false},
        {0, 0, 83, {83}, {83, 87, 90}, true},
        {0, 1, 80, {}, {92, 84, 87}, true},
        {6, 2, 36, {48, 55}, {48, 55}, false},
        {1, 0, 61, {61, 64, 68}, {61, 64, 68}, false},  // a black root
        {20, 0, 70, {70, 74, 77, 80}, {70, 74, 77, 80, 84}, true},
        {23, 0, 36, {36, 40, 43, 46, 51}, {36, 40, 43, 46, 51}, false},
        {0, 2, 72, {79}, {84, 88, 79}, true},  // both raised notes off the top
    };
    for (const ChordCase& c : cases) CheckChord(c);
}

// ChordNote has no upper limit and knows nothing without a root.
TEST(KeyboardTouchTest, ChordNoteAboveTheKeyboardAndWithoutRoot) {
    TestKeyboard t;
    t.keyboard.SetMode(KeyboardMode::ChordMode);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(t.keyboard.ChordNote(i), NoNote) << i;
    t.keyboard.SetChordType(22);  // Major 9th
    t.keyboard.SetInversion(2);
    t.keyboard.Touch(SpotOf(83).pressX, SpotOf(83).pressY, TouchPhase::Press);
    const int32_t expected[5] = {95, 99, 90, 94, 97};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(t.keyboard.ChordNote(i), expected[i]) << i;
    // Any inversion above 2 acts as the second.
    t.keyboard.SetInversion(7);
    EXPECT_EQ(t.keyboard.ChordNote(1), 99);
}

TEST(KeyboardTouchTest, NextChordReplacesTheMarkedOne) {
    TestKeyboard t, expected;
    for (Keyboard* k : {&t.keyboard, &expected.keyboard}) k->SetMode(KeyboardMode::ChordMode);
    t.keyboard.Touch(SpotOf(60).pressX, SpotOf(60).pressY, TouchPhase::Press);
    t.keyboard.Touch(SpotOf(83).pressX, SpotOf(83).pressY, TouchPhase::Press);  // arrow shows
    t.keyboard.Touch(SpotOf(66).pressX, SpotOf(66).pressY, TouchPhase::Press);  // F# major
    EXPECT_STREQ(t.keyboard.GetChordLabel(), "F#");
    expected.keyboard.Touch(SpotOf(66).pressX, SpotOf(66).pressY, TouchPhase::Press);
    EXPECT_TRUE(SameSurface(t, expected, "chord-replaced"));

    // A tap where no black key lies keeps the chord; only the current note is gone.
    t.keyboard.Touch(50, 60, TouchPhase::Press);
    EXPECT_EQ(t.keyboard.GetCurrentNote(), NoNote);
    EXPECT_EQ(t.keyboard.GetLastChordRoot(), 66);
    EXPECT_TRUE(SameSurface(t, expected, "chord-kept"));
    // A release in chord mode is ignored.
    t.keyboard.Touch(SpotOf(66).pressX, SpotOf(66).pressY, TouchPhase::Release);
    EXPECT_TRUE(SameSurface(t, expected, "chord-release"));

    t.keyboard.Touch(SpotOf(71).pressX, SpotOf(71).pressY, TouchPhase::Press);
    EXPECT_STREQ(t.keyboard.GetChordLabel(), "B");
}

TEST(KeyboardTouchTest, ChangingChordTypeOrModeUnmarks) {
    TestKeyboard chordOnly;
    chordOnly.keyboard.SetMode(KeyboardMode::ChordMode);

    TestKeyboard t;
    t.keyboard.SetMode(KeyboardMode::ChordMode);
    t.keyboard.Touch(SpotOf(60).pressX, SpotOf(60).pressY, TouchPhase::Press);
    t.keyboard.SetChordType(3);  // unmarks, keeps the root
    EXPECT_EQ(t.keyboard.GetLastChordRoot(), 60);
    EXPECT_EQ(t.keyboard.GetChordType(), 3);
    // In root position chord note 0 names the root, so its name goes too.
    EXPECT_TRUE(SameSurface(t, chordOnly, "chord-type-changed"));

    // With the arrow showing, leaving chord mode erases it along with the marks.
    t.keyboard.Touch(SpotOf(80).pressX, SpotOf(80).pressY, TouchPhase::Press);
    EXPECT_EQ(t.At(211, 200), Red);
    t.keyboard.SetMode(KeyboardMode::SingleNote);
    TestKeyboard pristine;
    EXPECT_TRUE(SameSurface(t, pristine, "back-to-single"));
    EXPECT_EQ(t.keyboard.GetCurrentNote(), NoNote);
    EXPECT_EQ(t.keyboard.GetCurrentColumn(), -1);
}

// Whatever unmarks a chord erases every name the chord wrote, the root's included, also when
// the inversion has moved the root up an octave or part of the chord lies above the keys.
TEST(KeyboardTouchTest, UnmarkingAChordErasesEveryNameItWrote) {
    enum class Clear { SingleNote, ChordType, Inversion };
    const struct {
        int32_t type, inversion, root;
    } chords[] = {
        {1, 2, 71},   // Minor on B4, second inversion: B5 and F#5 marked, one note above
        {1, 2, 83},   // Minor on B5: only the root's name, every note above the keys
        {0, 1, 60},   // Major on C4, first inversion
        {24, 2, 60},  // 7th flat 9th on C4: C5 and C#5 marked, their names overlapping
        {0, 0, 64},   // root position: chord note 0 names the root itself
    };
    for (const auto& c : chords)
        for (Clear how : {Clear::SingleNote, Clear::ChordType, Clear::Inversion}) {
            SCOPED_TRACE(testing::Message() << ChordName(c.type) << ", inversion " << c.inversion << ", root "
                                            << c.root << ", cleared by " << static_cast<int>(how));
            TestKeyboard t, expected;
            for (Keyboard* k : {&t.keyboard, &expected.keyboard}) {
                k->SetMode(KeyboardMode::ChordMode);
                k->SetChordType(c.type);
                k->SetInversion(c.inversion);
            }
            t.keyboard.Touch(SpotOf(c.root).pressX, SpotOf(c.root).pressY, TouchPhase::Press);
            switch (how) {
            case Clear::SingleNote:
                t.keyboard.SetMode(KeyboardMode::SingleNote);
                expected.keyboard.SetMode(KeyboardMode::SingleNote);
                break;
            case Clear::ChordType:
                t.keyboard.SetChordType(c.type);
                break;
            case Clear::Inversion:
                t.keyboard.SetInversion(c.inversion);
                break;
            }
            EXPECT_TRUE(SameSurface(t, expected, "chord-cleared"));
            EXPECT_EQ(t.keyboard.GetShownNameCount(), 0);
        }
}

// Names that overlap on the key-name line (a black key's name and the white keys' on
// either side): erasing one gives the other back whole, in either order of drawing, and
// erasing a name that is not shown takes nothing from the line.
TEST(KeyboardTouchTest, ErasingANameLeavesTheOthersWhole) {
    const struct {
        KeyType erased;
        int32_t erasedColumn;
        KeyType kept;
        int32_t keptColumn;
    } pairs[] = {
        {KeyType::BlackKey, 5, KeyType::WhiteKey, 6},  // A# over B
        {KeyType::BlackKey, 5, KeyType::WhiteKey, 5},  // A# over A
        {KeyType::WhiteKey, 6, KeyType::BlackKey, 5},  // B over A#
        {KeyType::WhiteKey, 7, KeyType::BlackKey, 7},  // C over C#
    };
    for (const auto& p : pairs)
        for (bool keptFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << "erased " << static_cast<int>(p.erased) << "/"
                                            << p.erasedColumn << ", kept " << static_cast<int>(p.kept) << "/"
                                            << p.keptColumn << (keptFirst ? ", kept drawn first" : ""));
            TestKeyboard t, expected;
            if (keptFirst) t.keyboard.DrawKeyLabel(p.kept, p.keptColumn, PaintMode::Mark);
            t.keyboard.DrawKeyLabel(p.erased, p.erasedColumn, PaintMode::Mark);
            if (!keptFirst) t.keyboard.DrawKeyLabel(p.kept, p.keptColumn, PaintMode::Mark);
            t.keyboard.DrawKeyLabel(p.erased, p.erasedColumn, PaintMode::Unmark);
            expected.keyboard.DrawKeyLabel(p.kept, p.keptColumn, PaintMode::Mark);
            EXPECT_TRUE(SameSurface(t, expected, "name-erased"));
            t.keyboard.DrawKeyLabel(p.erased, p.erasedColumn, PaintMode::Unmark);
            EXPECT_TRUE(SameSurface(t, expected, "name-erased-again"));
        }
}

// A key let go of off the keys stays held (grey and named); pressing and releasing its
// neighbour, whose name overlaps, must leave that name whole.
TEST(KeyboardTouchTest, ReleasingANeighbourKeepsTheHeldKeysName) {
    TestKeyboard t, expected;
    const KeySpot b = SpotOf(47), aSharp = SpotOf(46);
    for (Keyboard* k : {&t.keyboard, &expected.keyboard}) {
        k->Touch(b.pressX, b.pressY, TouchPhase::Press);
        k->Touch(100, 110, TouchPhase::Release);  // between the rows: no key restored
    }
    t.keyboard.Touch(aSharp.pressX, aSharp.pressY, TouchPhase::Press);
    t.keyboard.Touch(aSharp.pressX, aSharp.pressY, TouchPhase::Release);
    EXPECT_TRUE(SameSurface(t, expected, "neighbour-released"));
}

}  // namespace
