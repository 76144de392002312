// What the keyboard draws: the key rows, the caption, the key names, key interiors, the
// range marker and the mode button, checked at exact pixels of the default layout.
#include <gtest/gtest.h>

#include <cstring>

#include "KeyboardFixture.h"
#include "keyboard/ModeButtonPictures.h"

using namespace tonlark;

namespace {

// Pins the keyboard's picture to exact pixels. Each TestKeyboard owns its surface, and its
// constructor paints that white and runs Init, so the tests share no state and start from the same
// picture. Some tests compute the expected colour of a pixel from the layout's numbers. Others
// compare whole surfaces: the keyboard's own drawing against a second one painted directly through
// Surface, or against an untouched third one after erasing. A whole-surface comparison also
// catches pixels changed where nothing should be drawn.
constexpr uint16_t Cream = Rgb565(253, 250, 225);  // the mode button's background

// Half-open on both axes: the right and bottom edges are outside. A box at x 180 with width 23
// therefore covers columns 180 to 202, and 203 is already beyond it.
bool InBox(int32_t x, int32_t y, int32_t bx, int32_t by, int32_t bw, int32_t bh) {
    return x >= bx && x < bx + bw && y >= by && y < by + bh;
}

TEST(KeyboardDrawTest, InitDerivesTheDefaultGeometry) {
    TestKeyboard t;
    const Keyboard& k = t.keyboard;
    EXPECT_EQ(k.GetRowGap(), 24);
    EXPECT_EQ(k.GetWhiteKeyWidth(), 15);
    EXPECT_EQ(k.GetRowHeight(), 68);
    EXPECT_EQ(k.GetBlackKeyWidth(), 7);
    EXPECT_EQ(k.GetBlackKeyHeight(), 37);
    EXPECT_EQ(k.RowTop(0), 35);
    // Row 0's top plus row height plus gap: 35 + 68 + 24 = 127, so rows repeat every 92 pixels.
    EXPECT_EQ(k.RowTop(1), 127);
    // The line that closes the last of 14 white keys: 13 + 14 * 15 = 223.
    EXPECT_EQ(k.KeysEndX(), 223);
    EXPECT_EQ(k.GetCurrentNote(), NoNote);
    EXPECT_EQ(k.GetLastChordRoot(), NoNote);
    EXPECT_EQ(k.GetMode(), KeyboardMode::SingleNote);
    EXPECT_EQ(k.GetProgram(), 0);
    EXPECT_EQ(k.GetVelocity(), 120);
    EXPECT_EQ(k.GetVelocityMin(), 90);
    EXPECT_EQ(k.GetCurrentRow(), -1);
    EXPECT_STREQ(k.GetChordLabel(), "");
}

// Every pixel outside the caption and the mode button: the two key rows with their lines
// and black keys, white everywhere else.
TEST(KeyboardDrawTest, KeyRowsFollowTheLayout) {
    TestKeyboard t;
    // Each black key starts 3 pixels left of a white key's line and is 7 wide: the line at 28
    // gives 25 to 31. The starts 55, 115, 160 and 220 are left out because no black key lies
    // between E and F or between B and C.
    const int32_t blackKeyLeft[10] = {25, 40, 70, 85, 100, 130, 145, 175, 190, 205};
    for (int32_t y = 0; y < TestSurfaceHeight; ++y) {
        for (int32_t x = 0; x < TestSurfaceWidth; ++x) {
            // The caption and the mode button end above y 35, where the first row begins, so
            // skipping them hides no part of the keys.
            if (InBox(x, y, 10, 7, 140, 16) || InBox(x, y, 180, 0, 23, 30)) continue;
            bool black = false;
            for (int32_t top : {35, 127}) {
                // The row's bottom line at top + 68 still belongs to it, so a row covers 69 pixel
                // lines, 35 to 103 for row 0.
                if (y < top || y > top + 68) continue;
                if (x >= 13 && x <= 223 && (x - 13) % 15 == 0) black = true;  // key lines
                if ((y == top || y == top + 68) && x >= 13 && x <= 223) black = true;
                for (int32_t left : blackKeyLeft)
                    if (x >= left && x <= left + 6 && y <= top + 36) black = true;
            }
            ASSERT_EQ(t.At(x, y), black ? Black : White) << "at (" << x << ", " << y << ")";
        }
    }
}

// The caption area: a cyan tab behind a yellow box, the name in the box, white around.
TEST(KeyboardDrawTest, CaptionFitsTheName) {
    const struct {
        int32_t program;
        const char* name;
        int32_t boxWidth, tabWidth;
    } cases[] = {
        {19, "Church Organ", 92, 102},
        {22, "unknown", 57, 67},
        {-1, "unknown", 57, 67},
        {0, "Piano", 43, 53},
    };
    TestKeyboard t;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "program " << c.program);
        // Start from the widest caption so that clearing the old one is checked too.
        t.keyboard.SetProgram(19);
        t.keyboard.SetProgram(c.program);
        EXPECT_EQ(t.keyboard.GetProgram(), c.program);
        const int32_t textWidth = 7 * static_cast<int32_t>(std::strlen(c.name));
        for (int32_t y = 7; y < 23; ++y) {
            for (int32_t x = 10; x < 150; ++x) {
                const uint16_t p = t.At(x, y);
                if (InBox(x, y, 17, 11, textWidth, 9)) {
                    ASSERT_TRUE(p == Yellow || p == Black || p == White)
                        << "text cell at (" << x << ", " << y << ")";
                    continue;
                }
                const uint16_t expected = InBox(x, y, 12, 9, c.boxWidth, 12)  ? Yellow
                                          : InBox(x, y, 10, 7, c.tabWidth, 7) ? Cyan
                                                                              : White;
                ASSERT_EQ(p, expected) << "at (" << x << ", " << y << ")";
            }
        }
    }
}

// A key name is exactly the small-font text at its place on the key-name line.
TEST(KeyboardDrawTest, KeyLabelsSitOnTheKeyNameLine) {
    const struct {
        KeyType type;
        int32_t column;
        const char* text;
        int32_t x;
        const char* keyLabel;
    } cases[] = {
        {KeyType::WhiteKey, 9, "E", 152, "E#"},   {KeyType::WhiteKey, 23, "E", 152, "E#"},
        {KeyType::WhiteKey, 0, "C", 17, "C#"},    {KeyType::WhiteKey, 13, "B", 212, "B#"},
        {KeyType::BlackKey, 7, "C#", 126, "C#"},  {KeyType::BlackKey, 0, "C#", 21, "C#"},
        {KeyType::BlackKey, 12, "A#", 201, "A#"}, {KeyType::BlackKey, 17, "F#", 66, "F#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.type) << " column " << c.column);
        TestKeyboard actual, expected, pristine;
        actual.keyboard.DrawKeyLabel(c.type, c.column, PaintMode::Mark);
        EXPECT_STREQ(actual.keyboard.GetKeyLabel(), c.keyLabel);
        expected.surface.DrawTextSmallColors(c.text, c.x, 112, Black, White);
        EXPECT_TRUE(SameSurface(actual, expected, "label-mark"));

        actual.keyboard.DrawKeyLabel(c.type, c.column, PaintMode::Unmark);
        EXPECT_TRUE(SameSurface(actual, pristine, "label-unmark"));

        TestKeyboard labelOnly;  // starts with no label
        ASSERT_STREQ(labelOnly.keyboard.GetKeyLabel(), "");
        labelOnly.keyboard.DrawKeyLabel(c.type, c.column, PaintMode::LabelOnly);
        EXPECT_STREQ(labelOnly.keyboard.GetKeyLabel(), c.keyLabel);
        EXPECT_TRUE(SameSurface(labelOnly, pristine, "label-only"));
    }
}

TEST(KeyboardDrawTest, PaintKeyFillsTheInteriorAndUnmarkRestoresIt) {
    const struct {
        KeyType type;
        int32_t row, octave, position;
        int32_t x, y, w, h;
    } cases[] = {
        {KeyType::WhiteKey, 0, 0, 0, 15, 73, 12, 29},    // C 36
        {KeyType::WhiteKey, 1, 1, 6, 210, 165, 12, 29},  // B 83
        {KeyType::BlackKey, 0, 0, 0, 26, 36, 5, 35},     // C# 37
        {KeyType::BlackKey, 1, 1, 5, 206, 128, 5, 35},   // A# 82
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.type) << " row " << c.row
                                        << " octave " << c.octave << " position " << c.position);
        TestKeyboard actual, expected, pristine;
        actual.keyboard.PaintKey(c.type, c.row, c.octave, PaintMode::Mark, c.position);
        expected.surface.FillBoxColor(c.x, c.y, c.w, c.h, Blue);
        EXPECT_TRUE(SameSurface(actual, expected, "paint-mark"));
        // Whatever colour the interior had, Unmark gives the key its own back.
        actual.surface.FillBoxColor(c.x, c.y, c.w, c.h, 0xAD55);
        actual.keyboard.PaintKey(c.type, c.row, c.octave, PaintMode::Unmark, c.position);
        EXPECT_TRUE(SameSurface(actual, pristine, "paint-unmark"));
    }
}

TEST(KeyboardDrawTest, RangeMarkerShowsAndErases) {
    TestKeyboard t, pristine;
    t.keyboard.DrawRangeMarker(RangeMarker::Erase);  // never shown: stays white
    EXPECT_TRUE(SameSurface(t, pristine, "marker-erase-unshown"));

    t.keyboard.DrawRangeMarker(RangeMarker::Show);
    int32_t red = 0;
    for (int32_t y = 0; y < TestSurfaceHeight; ++y)
        for (int32_t x = 0; x < TestSurfaceWidth; ++x) {
            if (t.At(x, y) == pristine.At(x, y)) continue;
            ASSERT_TRUE(InBox(x, y, 211, 200, 9, 9)) << "at (" << x << ", " << y << ")";
            ASSERT_EQ(t.At(x, y), Red);
            ++red;
        }
    for (auto [x, y] : {std::pair{211, 200},
                        {219, 204},
                        {211, 208},
                        {211, 204},
                        {212, 201},
                        {218, 204},
                        {212, 207},
                        {212, 204}})
        EXPECT_EQ(t.At(x, y), Red) << "at (" << x << ", " << y << ")";
    EXPECT_EQ(t.At(215, 204), White);  // between the two outlines' tips
    EXPECT_GT(red, 30);

    t.keyboard.DrawRangeMarker(RangeMarker::Erase);
    EXPECT_TRUE(SameSurface(t, pristine, "marker-erase"));

    // Any other state draws in the surface's current colour.
    t.surface.color = 0x1234;
    t.keyboard.DrawRangeMarker(static_cast<RangeMarker>(7));
    EXPECT_EQ(t.At(211, 200), 0x1234);
}

// The marker for notes below the keys: the right one's mirror image at the left end, taken
// away with the chord marks as the right one is.
TEST(KeyboardDrawTest, BelowMarkerMirrorsTheRightOneAndGoesWithTheChord) {
    TestKeyboard right, left, pristine;
    right.keyboard.DrawRangeMarker(RangeMarker::Show);
    left.keyboard.DrawRangeMarker(RangeMarker::Show, RangeEnd::Below);
    for (int32_t y = 0; y < TestSurfaceHeight; ++y)
        for (int32_t x = 0; x < TestSurfaceWidth; ++x) {
            if (InBox(x, y, 211, 200, 9, 9)) {
                ASSERT_EQ(left.At(240 - x, y), right.At(x, y)) << "at (" << x << ", " << y << ")";
            } else if (!InBox(x, y, 21, 200, 9, 9)) {
                ASSERT_EQ(left.At(x, y), pristine.At(x, y)) << "at (" << x << ", " << y << ")";
            }
        }
    left.keyboard.DrawRangeMarker(RangeMarker::Erase, RangeEnd::Below);
    EXPECT_TRUE(SameSurface(left, pristine, "below-erase"));

    left.keyboard.DrawRangeMarker(RangeMarker::Show, RangeEnd::Below);
    left.keyboard.SetChordType(1);
    EXPECT_TRUE(SameSurface(left, pristine, "below-cleared-with-the-chord"));
}

TEST(KeyboardDrawTest, ModeButtonShowsTheMode) {
    for (const ModeButtonPicture& picture : ModeButtonPictures) {
        // The size is read from the picture data itself; 23 by 30 matches the area that the
        // key-row test leaves out.
        const Rgb24Picture header = Rgb24Picture::Read(picture.data());
        EXPECT_EQ(header.width, 23);
        EXPECT_EQ(header.height, 30);
        EXPECT_EQ(header.bytesPerPixel, 3);
    }
    TestKeyboard t;
    // One note: stem in column 13 from row 1, head in columns 6 to 13, rows 22 to 28.
    EXPECT_EQ(t.At(180, 0), Cream);
    EXPECT_EQ(t.At(193, 0), Cream);
    EXPECT_EQ(t.At(193, 1), Black);
    EXPECT_EQ(t.At(193, 15), Black);
    EXPECT_EQ(t.At(186, 25), Black);
    EXPECT_EQ(t.At(190, 25), Black);
    // In chord mode a note head covers this pixel, so it tells the two pictures apart in the
    // checks below.
    EXPECT_EQ(t.At(186, 9), Cream);
    EXPECT_EQ(t.At(202, 29), Cream);
    // First column right of the button: 180 + 23 = 203.
    EXPECT_EQ(t.At(203, 10), White);

    t.keyboard.SetMode(KeyboardMode::ChordMode);  // three heads on the stem
    for (int32_t y : {9, 17, 25}) EXPECT_EQ(t.At(186, y), Black) << y;
    EXPECT_EQ(t.At(186, 13), Cream);

    t.keyboard.SetMode(KeyboardMode::SingleNote);
    // Cream again shows that the new picture replaces the old one, with no chord heads left
    // behind.
    EXPECT_EQ(t.At(186, 9), Cream);
    t.keyboard.DrawModeButton(static_cast<KeyboardMode>(5));  // draws nothing
    EXPECT_EQ(t.At(186, 9), Cream);
}

}  // namespace
