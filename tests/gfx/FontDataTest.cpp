// Invariants of the built-in glyph tables and the test picture: the pixel codes, the blank
// and inked glyphs, the halo around the strokes, and the picture's header.
#include <gtest/gtest.h>

#include <cstdint>

#include "gfx/Fonts.h"
#include "gfx/Surface.h"
#include "gfx/TestPicture.h"

using namespace tonlark;

namespace {

// Describes one glyph table: a glyph is rows consecutive 32-bit words, and columns is how many
// 4-bit digits of each word are pixels, counted from the top.
struct FontTable {
    const char* name;
    const uint32_t* glyphs;
    int rows;
    int columns;
};

const FontTable Fonts[] = {
    {"SmallFont", SmallFont, 9, 7},
    {"LargeFont", LargeFont, 12, 8},
};

// The 4-bit pixel code of one glyph pixel; column 0 sits in bits 31-28.
int Code(const FontTable& f, int code, int row, int column) {
    // The tables start at code 35, so '#' is glyph 0. Code 65, row 2 of LargeFont is word (65 -
    // 35) * 12 + 2 = 362, and column 7 needs a shift of 0.
    const uint32_t word = f.glyphs[(code - 35) * f.rows + row];
    return static_cast<int>((word >> (28 - 4 * column)) & 0xF);
}

// Looks at the pixel and its up to eight neighbours. The bounds test must come before Code(): row
// -1 would read a word of the glyph before, and column -1 would shift a 32-bit word by 32, which
// is undefined.
bool TouchesStroke(const FontTable& f, int code, int row, int column) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int y = row + dy, x = column + dx;
            if (y >= 0 && y < f.rows && x >= 0 && x < f.columns && Code(f, code, y, x) == 2) return true;
        }
    return false;
}

TEST(FontData, PixelCodesAreEdgeBodyOrEmptyAndHaloTouchesAStroke) {
    for (const FontTable& f : Fonts) {
        for (int code = 35; code <= 128; ++code) {
            for (int row = 0; row < f.rows; ++row) {
                for (int column = 0; column < f.columns; ++column) {
                    const int c = Code(f, code, row, column);
                    const auto where = testing::Message() << f.name << " code " << code << " row " << row
                                                          << " column " << column;
                    EXPECT_LE(c, 2) << where;
                    if (c == 1) {
                        EXPECT_TRUE(TouchesStroke(f, code, row, column)) << where;
                    }
                    // A stroke on the cell's border would run into the next character.
                    if (c == 2) {
                        // The last row is missing from the condition, so a stroke may reach the
                        // bottom of the cell.
                        EXPECT_TRUE(column != 0 && column != f.columns - 1 && row != 0) << where;
                    }
                }
            }
        }
    }
}

TEST(FontData, SmallFontLeavesTheLowNibbleClear) {
    // Codes 35 to 128 make 94 glyphs of 9 words. Seven columns fill bits 31-4, so bits 3-0 belong
    // to no pixel.
    for (int i = 0; i < 94 * 9; ++i)
        EXPECT_EQ(SmallFont[i] & 0xFu, 0u) << "glyph " << 35 + i / 9 << " row " << i % 9;
}

TEST(FontData, Code127IsBlankAndEveryOtherGlyphHasAStroke) {
    for (const FontTable& f : Fonts) {
        for (int code = 35; code <= 128; ++code) {
            bool stroke = false, any = false;
            for (int row = 0; row < f.rows; ++row)
                for (int column = 0; column < f.columns; ++column) {
                    stroke = stroke || Code(f, code, row, column) == 2;
                    any = any || Code(f, code, row, column) != 0;
                }
            // Code 127 may not even have halo pixels, while the other codes need at least one
            // pixel of code 2; a halo alone would not do.
            if (code == 127)
                EXPECT_FALSE(any) << f.name << " code 127 is not blank";
            else
                EXPECT_TRUE(stroke) << f.name << " code " << code << " has no stroke";
        }
    }
}

TEST(FontData, SharpSignDiffersFromNumberSign) {
    for (const FontTable& f : Fonts) {
        bool differs = false;
        // '#' is glyph 0 and code 128 is glyph 93, the last one. One differing row word is enough.
        for (int row = 0; row < f.rows; ++row)
            differs = differs || f.glyphs[('#' - 35) * f.rows + row] != f.glyphs[(128 - 35) * f.rows + row];
        EXPECT_TRUE(differs) << f.name;
    }
}

TEST(TestPictureData, HeaderAndNoTransparentPixels) {
    const Rgb24Picture picture = Rgb24Picture::Read(TestPicture);
    EXPECT_EQ(picture.width, 229);
    EXPECT_EQ(picture.height, 47);
    EXPECT_EQ(picture.bytesPerPixel, 3);
    // The picture is copied into the overlay, where RGB565 zero shows the background.
    for (int i = 0; i < 229 * 47; ++i) {
        // Skips the 12 header bytes. Pixel 230 is column 1 of row 1 and starts at byte 12 + 690 =
        // 702.
        const unsigned char* p = TestPicture + 12 + 3 * i;
        // Black is not the only colour that fails here: the conversion drops low bits, so a very
        // dark pixel such as (7, 3, 7) becomes 0 as well.
        EXPECT_NE(Rgb565(p[0], p[1], p[2]), 0) << "pixel " << i % 229 << "," << i / 229 << " converts to 0";
    }
}

}  // namespace
