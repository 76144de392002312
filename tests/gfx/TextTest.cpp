// Text placement, control characters, wrapping and stopping of the two fonts, and the
// character test. The expected picture is drawn straight from the glyph tables by a
// reference painter that reads each row word as hex digits, so the checks hold whatever
// the glyphs look like.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "gfx/Fonts.h"
#include "gfx/Surface.h"
#include "gfx/TestPicture.h"
#include "tests/gfx/SurfaceTestSupport.h"

using namespace tonlark;

namespace {

constexpr uint16_t Paper = 0x1234;
constexpr uint16_t Body = 0x07E0;
constexpr uint16_t Edge = 0xF800;

enum class Font { Small, Large };

struct Glyph {
    int code;
    int32_t x, y;
};

// Paints one glyph of the table the way the font format reads: the row word written in
// hex is the row of pixels, one digit per column. Pixels outside the surface are skipped.
void PaintReferenceGlyph(Surface& s, Font font, Glyph g, uint16_t body, uint16_t edge) {
    const bool small = font == Font::Small;
    const int rows = small ? 9 : 12, columns = small ? 7 : 8;
    const uint32_t* table = small ? SmallFont : LargeFont;
    for (int i = 0; i < rows; ++i) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(table[(g.code - 35) * rows + i]));
        for (int j = 0; j < columns; ++j) {
            const int32_t x = g.x + j, y = g.y + i;
            if (digits[j] == '0' || x < 0 || y < 0 || x >= s.width || y >= s.height) continue;
            s.pixels[y * s.width + x] = digits[j] == '1' ? edge : body;
        }
    }
}

// True when the glyph has at least one pixel to paint, so that a placement check means
// something.
bool HasInk(Font font, int code) {
    const int rows = font == Font::Small ? 9 : 12;
    const uint32_t* table = font == Font::Small ? SmallFont : LargeFont;
    for (int i = 0; i < rows; ++i)
        if (table[(code - 35) * rows + i] != 0) return true;
    return false;
}

struct TextCase {
    const char* name;
    Font font;
    std::string text;
    int32_t x, y;
    int32_t width, height;      // of the surface
    std::vector<Glyph> glyphs;  // in drawing order
};

// n letters "AB...Z" cycling, starting at code 'A', laid out on lines of perLine cells.
std::vector<Glyph> LetterRun(int n, int perLine, int32_t advance, int32_t pitch) {
    std::vector<Glyph> glyphs;
    for (int i = 0; i < n; ++i)
        glyphs.push_back({'A' + i % 26, (i % perLine) * advance, (i / perLine) * pitch});
    return glyphs;
}
std::string Letters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
    return s;
}

testing::AssertionResult DrawsAsExpected(const TextCase& c) {
    OwnedSurface actual(c.width, c.height, Paper);
    OwnedSurface expected(c.width, c.height, Paper);
    if (c.font == Font::Small)
        actual.surface.DrawTextSmallColors(c.text.c_str(), c.x, c.y, Body, Edge);
    else
        actual.surface.DrawTextLargeColors(c.text.c_str(), c.x, c.y, Body, Edge);
    for (const Glyph& g : c.glyphs) PaintReferenceGlyph(expected.surface, c.font, g, Body, Edge);
    return SameSurfaces(actual.surface, expected.surface, c.name);
}

TEST(Text, GlyphsUsedByTheseTestsHaveInk) {
    for (Font font : {Font::Small, Font::Large})
        for (int code : {int('A'), int('B'), int('C'), int('D'), int('Z'), 128})
            EXPECT_TRUE(HasInk(font, code)) << "font " << int(font) << " code " << code;
    EXPECT_FALSE(HasInk(Font::Small, 127));
    EXPECT_FALSE(HasInk(Font::Large, 127));
}

TEST(Text, PlacesGlyphsAndFollowsTheControlCharacters) {
    const TextCase cases[] = {
        {"small empty", Font::Small, "", 3, 3, 40, 30, {}},
        {"large empty", Font::Large, "", 3, 3, 40, 30, {}},
        {"small AB", Font::Small, "AB", 0, 0, 40, 30, {{'A', 0, 0}, {'B', 7, 0}}},
        {"large AB", Font::Large, "AB", 0, 0, 40, 30, {{'A', 0, 0}, {'B', 8, 0}}},
        {"small space", Font::Small, "A B", 2, 3, 40, 30, {{'A', 2, 3}, {'B', 16, 3}}},
        {"large space", Font::Large, "A B", 2, 3, 40, 30, {{'A', 2, 3}, {'B', 18, 3}}},
        {"small line feed", Font::Small, "AB\nC", 10, 5, 40, 30, {{'A', 10, 5}, {'B', 17, 5}, {'C', 0, 5}}},
        {"small return", Font::Small, "AB\rC", 10, 5, 40, 30, {{'A', 10, 5}, {'B', 17, 5}, {'C', 0, 5}}},
        {"large line feed", Font::Large, "AB\nC", 10, 5, 40, 30, {{'A', 10, 5}, {'B', 18, 5}, {'C', 0, 5}}},
        {"small backspace over", Font::Small, "AB\bC", 0, 0, 40, 30, {{'A', 0, 0}, {'B', 7, 0}, {'C', 7, 0}}},
        {"large backspace over", Font::Large, "AB\bC", 0, 0, 40, 30, {{'A', 0, 0}, {'B', 8, 0}, {'C', 8, 0}}},
        {"small backspace at 5", Font::Small, "\bA", 5, 0, 40, 30, {{'A', 5, 0}}},
        {"small backspace at 7", Font::Small, "\bA", 7, 0, 40, 30, {{'A', 0, 0}}},
        {"large backspace at 7", Font::Large, "\bA", 7, 0, 40, 30, {{'A', 7, 0}}},
        {"large backspace at 8", Font::Large, "\bA", 8, 0, 40, 30, {{'A', 0, 0}}},
        {"small skips",
         Font::Small,
         "A!\"\x01\t\x0b\x0c\x1f\x81\xff"
         "B",
         0,
         0,
         40,
         30,
         {{'A', 0, 0}, {'B', 7, 0}}},
        {"large stops at !", Font::Large, "A!B", 0, 0, 40, 30, {{'A', 0, 0}}},
        {"large stops at tab", Font::Large, "A\tB", 0, 0, 40, 30, {{'A', 0, 0}}},
        {"large stops at 0x81",
         Font::Large,
         "A\x81"
         "B",
         0,
         0,
         40,
         30,
         {{'A', 0, 0}}},
        {"small 127 and 128", Font::Small, "\x7f\x80", 0, 0, 40, 30, {{127, 0, 0}, {128, 7, 0}}},
        {"large 127 and 128", Font::Large, "\x7f\x80", 0, 0, 40, 30, {{127, 0, 0}, {128, 8, 0}}},
    };
    for (const TextCase& c : cases) EXPECT_TRUE(DrawsAsExpected(c));
}

TEST(Text, WrapsBeforeTheRightEdgeAndStaysOnTheLastLine) {
    std::vector<Glyph> small35 = LetterRun(35, 34, 7, 11);
    std::vector<Glyph> large30 = LetterRun(30, 29, 8, 14);
    auto shifted = [](std::vector<Glyph> glyphs, int32_t dy, int32_t lastY) {
        for (Glyph& g : glyphs) g.y = g.y == 0 ? dy : lastY;
        return glyphs;
    };
    std::vector<Glyph> afterSpaces = {{'A', 0, 11}};
    const TextCase cases[] = {
        {"small 35 letters", Font::Small, Letters(35), 0, 0, 240, 40, small35},
        {"large 30 letters", Font::Large, Letters(30), 0, 0, 240, 40, large30},
        {"small 34 spaces", Font::Small, std::string(34, ' ') + "A", 0, 0, 240, 40, afterSpaces},
        {"small wrap after first", Font::Small, "AB", 230, 0, 240, 40, {{'A', 230, 0}, {'B', 0, 11}}},
        {"large wrap after first", Font::Large, "AB", 229, 0, 240, 40, {{'A', 229, 0}, {'B', 0, 14}}},
        // A skipped character makes no wrap test: the pen stays past the wrap point.
        {"small skip no wrap",
         Font::Small,
         "\x01"
         "A",
         235,
         0,
         240,
         40,
         {{'A', 235, 0}}},
        {"small space wraps", Font::Small, " A", 235, 0, 240, 40, {{'A', 0, 11}}},
        // From the last line that fits, the next line goes over the same one.
        {"small last line", Font::Small, Letters(35), 0, 11, 240, 20, shifted(small35, 11, 11)},
        {"large last line", Font::Large, Letters(30), 0, 18, 240, 30, shifted(large30, 18, 18)},
        // A wrap that lands partly or wholly below the surface writes nothing outside it.
        {"small partly below", Font::Small, Letters(35), 0, 5, 240, 20, shifted(small35, 5, 16)},
        {"small wholly below", Font::Small, Letters(35), 0, 10, 240, 20, shifted(small35, 10, 21)},
        {"large partly below", Font::Large, Letters(30), 0, 10, 240, 30, shifted(large30, 10, 24)},
    };
    for (const TextCase& c : cases) EXPECT_TRUE(DrawsAsExpected(c));
}

TEST(Text, OperationsWithoutColoursPaintInColorAndItsHalfBrightEdge) {
    EXPECT_EQ(HalfBright(0xFFFF), 0x8410);
    EXPECT_EQ(HalfBright(0x0000), 0x0000);
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        const auto p = static_cast<uint16_t>(v);
        const int half = ((Red5(p) - Red5(p) / 2) << 11) | ((Green6(p) - Green6(p) / 2) << 5) |
                         (Blue5(p) - Blue5(p) / 2);
        ASSERT_EQ(HalfBright(p), half) << std::hex << v;
    }
    for (Font font : {Font::Small, Font::Large}) {
        OwnedSurface actual(40, 20, Paper);
        OwnedSurface expected(40, 20, Paper);
        actual.surface.color = 0xFFFF;
        if (font == Font::Small)
            actual.surface.DrawTextSmall("AB", 1, 2);
        else
            actual.surface.DrawTextLarge("AB", 1, 2);
        const int32_t advance = font == Font::Small ? 7 : 8;
        PaintReferenceGlyph(expected.surface, font, {'A', 1, 2}, 0xFFFF, 0x8410);
        PaintReferenceGlyph(expected.surface, font, {'B', 1 + advance, 2}, 0xFFFF, 0x8410);
        EXPECT_TRUE(SameSurfaces(actual.surface, expected.surface, font == Font::Small ? "small" : "large"));
    }
}

TEST(CharTest, DoesNothingWithoutAPixelArray) {
    Surface s;
    s.fadeStep = 40;
    s.CharTest();
    EXPECT_EQ(s.fadeAccum, 0);
    EXPECT_EQ(s.color, 0);
}

TEST(CharTest, FadesOnceThenDrawsThePictureTextAndBoxes) {
    OwnedSurface s(240, 209, 0xFFFF);
    s.surface.fadeStep = 40;  // three fades: 40, 80, 120 -> one darkening, 20 left
    s.surface.CharTest();
    EXPECT_EQ(s.surface.fadeAccum, 20);
    EXPECT_EQ(s.surface.color, 0xF7FE);
    // Below and beside the drawings the paper is darkened exactly once.
    EXPECT_EQ(s.At(239, 208), FadePixel(0xFFFF));
    EXPECT_EQ(s.At(235, 100), FadePixel(0xFFFF));
    // Rows 60 to 106 of the picture: nothing else is drawn there.
    const Rgb24Picture picture = Rgb24Picture::Read(TestPicture);
    ASSERT_EQ(picture.width, 229);
    ASSERT_EQ(picture.height, 47);
    for (int32_t r = 0; r < 47; ++r) {
        for (int32_t k = 0; k < 229; ++k) {
            const unsigned char* p = picture.pixels + 3 * (r * 229 + k);
            ASSERT_EQ(s.At(k, 60 + r), Rgb565(p[0], p[1], p[2])) << k << "," << r;
        }
    }
    // The marker boxes show wherever the first two glyphs of the line drawn over them
    // leave the pixel alone; the small box's bottom row lies below its glyphs.
    struct Marker {
        Font font;
        int32_t y;
        int32_t advance;
        uint16_t color;
    };
    for (const Marker m : {Marker{Font::Large, 10, 8, 0xF79F}, Marker{Font::Small, 120, 7, 0xF7FE}}) {
        OwnedSurface glyphs(240, 209, Paper);
        PaintReferenceGlyph(glyphs.surface, m.font, {'.', 0, m.y}, Body, Edge);
        PaintReferenceGlyph(glyphs.surface, m.font, {'/', m.advance, m.y}, Body, Edge);
        for (int32_t i = 0; i < 10; ++i) {
            for (auto [x, y] :
                 {std::pair{i, m.y}, std::pair{0, m.y + i}, std::pair{i, m.y + 9}, std::pair{9, m.y + i}}) {
                if (glyphs.At(x, y) == Paper) {
                    EXPECT_EQ(s.At(x, y), m.color) << x << "," << y;
                }
            }
        }
    }
    EXPECT_EQ(s.At(5, 129), 0xF7FE);
    if (HasFailure()) std::printf("picture: %s\n", SaveFailurePicture(s.surface, "chartest").c_str());
}

TEST(CharTest, KeepsEveryPixelInsideASmallSurface) {
    // Too small for the boxes and most of the text; the sanitizer build checks the writes.
    std::vector<uint16_t> store(60 * 40 + 16, 0x5555);
    Surface s;
    s.Init(60, 40, store.data());
    s.CharTest();
    for (size_t i = 60 * 40; i < store.size(); ++i) EXPECT_EQ(store[i], 0x5555) << i;
}

}  // namespace
