// Pixel tests of the surface primitives: every pixel of a small surface is checked against
// the rule of the operation, and the untouched pixels keep their preset value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gfx/Surface.h"
#include "tests/gfx/SurfaceTestSupport.h"

using namespace tonlark;

namespace {

constexpr uint16_t Paper = 0x1234;  // preset of every pixel: shows what was not written
constexpr uint16_t Ink = 0xFFFF;

using Points = std::vector<std::pair<int32_t, int32_t>>;

// The expected picture: Paper everywhere except the listed points in Ink.
testing::AssertionResult Drawn(const Surface& actual, const Points& points, const std::string& label) {
    // The expected surface takes its size from the actual one, so only pixels can differ. Points
    // are not range-checked and must lie inside the surface; their order and any repeats make no
    // difference.
    OwnedSurface expected(actual.width, actual.height, Paper);
    for (auto [x, y] : points) expected.store[static_cast<size_t>(y) * actual.width + x] = Ink;
    return SameSurfaces(actual, expected.surface, label);
}

TEST(SurfaceInit, SetsGeometryAndResetsTheRowCursorOnly) {
    std::vector<uint16_t> store(12);
    Surface s;
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.pixels, nullptr);
    // These fields get values other than their defaults before Init, so the checks below can tell
    // a field that was kept from one that was reset.
    s.color = 0x0F0F;
    s.rowStart = 7;
    s.fadeAccum = 30;
    s.fadeStep = 40;
    EXPECT_EQ(s.Init(4, 3, store.data()), 0);
    EXPECT_EQ(s.width, 4);
    EXPECT_EQ(s.height, 3);
    EXPECT_EQ(s.pixels, store.data());
    EXPECT_EQ(s.pixelCount, 12);
    EXPECT_EQ(s.rowStart, 0);
    EXPECT_EQ(s.color, 0x0F0F);
    EXPECT_EQ(s.fadeAccum, 30);
    EXPECT_EQ(s.fadeStep, 40);
}

struct LineCase {
    int32_t x0, y0, x1, y1;
    Points pixels;  // empty: nothing is drawn
};

// Both directions are listed because they may differ. Between (0, 0) and (4, 1) the ideal line is
// halfway between two rows at x = 2: drawn to the right it sets (2, 1), drawn to the left (2, 0).
TEST(SurfaceDrawLine, SetsExactlyTheBresenhamPixelsOfEachDirection) {
    const LineCase cases[] = {
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        {4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {1, 4, 0, 0, {{1, 4}, {1, 3}, {0, 2}, {0, 1}, {0, 0}}},
        // Odd major lengths: the error term starts at ay - ax / 2 rounded down.
        {0, 0, 3, 1, {{0, 0}, {1, 1}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{3, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {0, 0, 1, 3, {{0, 0}, {1, 1}, {1, 2}, {1, 3}}},
        {3, 3, 3, 3, {{3, 3}}},
        {0, 5, 9, 5, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}}},
        {3, 0, 3, 9, {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 9}}},
        {11,
         0,
         0,
         11,
         {{11, 0},
          {10, 1},
          {9, 2},
          {8, 3},
          {7, 4},
          {6, 5},
          {5, 6},
          {4, 7},
          {3, 8},
          {2, 9},
          {1, 10},
          {0, 11}}},
        // Any end point outside the 12 x 12 surface: nothing at all.
        {0, 0, 12, 0, {}},
        {0, 0, 0, 12, {}},
        {12, 3, 2, 3, {}},
        {-1, 0, 5, 5, {}},
        {5, 5, 5, -1, {}},
    };
    for (const LineCase& c : cases) {
        // A fresh surface for each case, so that pixels of one line cannot hide a gap in the next.
        OwnedSurface s(12, 12, Paper);
        s.surface.color = Ink;
        s.surface.DrawLine(c.x0, c.y0, c.x1, c.y1);
        const std::string label = "line(" + std::to_string(c.x0) + "," + std::to_string(c.y0) + ")-(" +
                                  std::to_string(c.x1) + "," + std::to_string(c.y1) + ")";
        EXPECT_TRUE(Drawn(s.surface, c.pixels, label));
    }
}

// Every line between two pixels of a small surface: both ends set, max(ax, ay) + 1 pixels,
// and no pixel a whole step or more away from the ideal line. (This form starts its error
// term at ay - ax / 2 rounded down, so with an odd major length a pixel may lie up to two
// thirds of a step off: (0, 0) to (3, 1) steps down at x = 1.)
TEST(SurfaceDrawLine, EveryLineOfASmallSurfaceEndsExactlyAndStaysOnTheIdealLine) {
    // The 63 pixels give 63 * 63 = 3969 ordered pairs, so each line is drawn in both directions
    // and the single-point lines are included. Number 20 stands for the pixel (2, 2).
    constexpr int32_t W = 9, H = 7;
    for (int32_t a = 0; a < W * H; ++a) {
        for (int32_t b = 0; b < W * H; ++b) {
            const int32_t x0 = a % W, y0 = a / W, x1 = b % W, y1 = b / W;
            OwnedSurface s(W, H, Paper);
            s.surface.color = Ink;
            s.surface.DrawLine(x0, y0, x1, y1);
            const int32_t dx = x1 - x0, dy = y1 - y0;
            const int32_t major = std::max(std::abs(dx), std::abs(dy));
            int32_t set = 0;
            // The cross product below is the distance times major, which keeps the test in
            // integers. For (0, 0) to (3, 1) the pixel (1, 1) gives |1 * 3 - 1 * 1| = 2, which is
            // less than 3. A single-point line gives 0 for every pixel, so the limit is raised to
            // 1 to let it pass; the pixel count is what catches strays there.
            bool near = true;
            for (int32_t y = 0; y < H; ++y) {
                for (int32_t x = 0; x < W; ++x) {
                    if (s.At(x, y) != Ink) continue;
                    ++set;
                    // Distance to the ideal line along the minor axis, times major.
                    near = near && std::abs((y - y0) * dx - (x - x0) * dy) < std::max(major, 1);
                }
            }
            SCOPED_TRACE("line (" + std::to_string(x0) + "," + std::to_string(y0) + ")-(" +
                         std::to_string(x1) + "," + std::to_string(y1) + ")");
            // ASSERT ends the test at the first bad line; otherwise one mistake in the drawing
            // could report thousands of lines.
            ASSERT_EQ(s.At(x0, y0), Ink);
            ASSERT_EQ(s.At(x1, y1), Ink);
            ASSERT_EQ(set, major + 1);
            ASSERT_TRUE(near);
        }
    }
}

TEST(SurfaceRuns, HorizontalRunsContinueOnTheNextRowAndNonPositiveCountsDrawNothing) {
    OwnedSurface s(6, 4, Paper);
    s.surface.HLine(4, 1, 4, Ink);  // (4,1) (5,1) then (0,2) (1,2)
    // The four calls with a count of 0 or less start in row 0, where the expected list has no
    // points, so even one pixel drawn by them fails the comparison.
    s.surface.HLine(0, 0, 0, Ink);
    s.surface.HLine(0, 0, -3, Ink);
    s.surface.VLine(2, 0, 0, Ink);
    s.surface.VLine(2, 0, -1, Ink);
    // Covers rows 1 to 3, ending exactly on the last row of the surface.
    s.surface.VLine(3, 1, 3, Ink);
    s.surface.PutPixel(0, 3, Ink);
    EXPECT_TRUE(Drawn(s.surface, {{4, 1}, {5, 1}, {0, 2}, {1, 2}, {3, 1}, {3, 2}, {3, 3}, {0, 3}}, "runs"));
}

struct BoxCase {
    const char* name;
    bool fill;
    int32_t x, y, w, h;
};

TEST(SurfaceBoxes, OutlinesAndFillsCoverExactlyTheirRectangle) {
    const BoxCase cases[] = {
        {"outline 1x1", false, 3, 2, 1, 1},  {"outline 10x10", false, 1, 1, 10, 10},
        {"outline 2x5", false, 0, 0, 2, 5},  {"outline 12x1", false, 0, 11, 12, 1},
        {"fill 1x1", true, 5, 5, 1, 1},      {"fill 3x2", true, 2, 4, 3, 2},
        {"fill height 0", true, 2, 2, 4, 0}, {"fill height -2", true, 2, 2, 4, -2},
        {"fill width 0", true, 2, 2, 0, 4},  {"fill whole", true, 0, 0, 12, 12},
    };
    for (const BoxCase& c : cases) {
        // Each box is drawn twice, once with the colour as an argument and once from
        // surface.color. The color of viaColor is never set to Ink here, so Ink on it has to come
        // from the argument.
        OwnedSurface viaColor(12, 12, Paper);
        OwnedSurface viaCurrent(12, 12, Paper);
        viaCurrent.surface.color = Ink;
        Points expected;
        // With a height or width of 0 or less these loops add no points, and the expected picture
        // is plain Paper.
        for (int32_t y = c.y; y < c.y + c.h; ++y) {
            for (int32_t x = c.x; x < c.x + c.w; ++x) {
                // For a box one pixel wide or high, opposite edges fall together and every pixel
                // is border, as in the 12x1 outline.
                const bool border = x == c.x || y == c.y || x == c.x + c.w - 1 || y == c.y + c.h - 1;
                if (c.fill || border) expected.push_back({x, y});
            }
        }
        if (c.fill) {
            viaColor.surface.FillBoxColor(c.x, c.y, c.w, c.h, Ink);
            viaCurrent.surface.FillBox(c.x, c.y, c.w, c.h);
        } else {
            viaColor.surface.DrawBoxColor(c.x, c.y, c.w, c.h, Ink);
            viaCurrent.surface.DrawBox(c.x, c.y, c.w, c.h);
        }
        EXPECT_TRUE(Drawn(viaColor.surface, expected, std::string(c.name) + " with colour"));
        EXPECT_TRUE(Drawn(viaCurrent.surface, expected, std::string(c.name) + " with color"));
    }
    // Checks the outline by a count that does not use the border rule above: four sides of 10
    // pixels less the 4 corners shared by two sides make 36.
    OwnedSurface ten(12, 12, Paper);
    ten.surface.DrawBoxColor(1, 1, 10, 10, Ink);
    int32_t border = 0;
    for (uint16_t p : ten.store) border += p == Ink;
    EXPECT_EQ(border, 36);
}

TEST(SurfaceRowCursor, ReadsAlongTheSelectedRow) {
    OwnedSurface s(5, 4);
    // Each value tells its index: row 2 of a surface 5 wide starts at index 10, so its column 4
    // holds 100 + 14 = 114.
    for (size_t i = 0; i < s.store.size(); ++i) s.store[i] = static_cast<uint16_t>(100 + i);
    s.surface.SelectRow(2);
    EXPECT_EQ(s.surface.rowStart, 10);
    EXPECT_EQ(s.surface.GetRowPixel(0), 110);
    EXPECT_EQ(s.surface.GetRowPixel(4), 114);
    s.surface.SelectRow(3);
    EXPECT_EQ(s.surface.GetRowPixel(1), 116);
}

struct Rgb565Case {
    uint8_t r, g, b;
    uint16_t rgb565;
};

TEST(Rgb565, ConversionDropsTheLowBitsAndWideningRepeatsTheHighOnes) {
    // Red and blue lose 3 bits, green loses 2. (253, 250, 225) becomes 31, 62 and 28, which pack
    // to 0xF800 + 0x07C0 + 0x001C = 0xFFDC. (7, 3, 7) has only bits that are dropped and becomes
    // 0.
    const Rgb565Case cases[] = {
        {255, 255, 255, 0xFFFF}, {8, 4, 8, 0x0821},   {7, 3, 7, 0x0000},   {0, 0, 0, 0x0000},
        {255, 0, 0, 0xF800},     {0, 255, 0, 0x07E0}, {0, 0, 255, 0x001F}, {253, 250, 225, 0xFFDC},
    };
    for (const Rgb565Case& c : cases) {
        EXPECT_EQ(Rgb565(c.r, c.g, c.b), c.rgb565) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
    // Widening then converting back gives the same value for every RGB565 colour, and the
    // widened channel keeps the converted value in its top bits.
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        // The counter is wider than the pixel because a 16-bit one would wrap from 0xFFFF to 0 and
        // the loop would never end.
        const auto p = static_cast<uint16_t>(v);
        ASSERT_EQ(Rgb565(Red8(p), Green8(p), Blue8(p)), p) << std::hex << v;
    }
    EXPECT_EQ(Red8(0xF800), 255);
    EXPECT_EQ(Green8(0x07E0), 255);
    // Blue 16 is 10000 in binary; its top three bits are repeated below it, giving 10000100 =
    // 0x84. Green 1 has zeros in the bits that are repeated, so it widens to just 4.
    EXPECT_EQ(Blue8(0x0010), 0x84);
    EXPECT_EQ(Green8(0x0020), 0x04);
}

TEST(Rgb24Picture, ReadsTheLittleEndianHeader) {
    // The width byte 229 is above 127 and would turn negative if read as signed. The height 0x2F,
    // 0x01 needs its second byte: 0x01 * 256 + 0x2F = 303.
    const unsigned char data[12 + 3] = {229, 0, 0, 0, 0x2F, 0x01, 0, 0, 3, 0, 0, 0, 1, 2, 3};
    const Rgb24Picture p = Rgb24Picture::Read(data);
    EXPECT_EQ(p.width, 229);
    EXPECT_EQ(p.height, 0x12F);
    EXPECT_EQ(p.bytesPerPixel, 3);
    // The pixel pointer points into the caller's bytes, so they must outlive the Rgb24Picture.
    EXPECT_EQ(p.pixels, data + 12);
}

// A picture whose every pixel tells where it came from: R = column, G = row * 4, B = 0x80.
std::vector<unsigned char> CountingPicture(int32_t width, int32_t height) {
    // Columns stay distinct up to a width of 256 and rows up to a height of 64; beyond that the
    // bytes wrap.
    std::vector<unsigned char> rows(static_cast<size_t>(width) * height * 3);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            unsigned char* p = &rows[3 * (static_cast<size_t>(y) * width + x)];
            p[0] = static_cast<unsigned char>(x);
            // The factor 4 outlasts the two bits that green loses in RGB565, so each row keeps its
            // own value. Red loses three bits, so groups of 8 columns share one.
            p[1] = static_cast<unsigned char>(y * 4);
            // Blue 0x80 converts to 16, while Paper has blue 20, so a copied pixel can never be
            // mistaken for an untouched one.
            p[2] = 0x80;
        }
    }
    return rows;
}

struct BlitCase {
    int32_t surfaceWidth, surfaceHeight, x, y;
    int32_t columns, rows;  // what must be copied
};

TEST(SurfaceBlitRGB24, CutsAtTheRightAndBottomEdgesAndKeepsTheSourceStride) {
    const std::vector<unsigned char> picture = CountingPicture(229, 47);
    // The copied size is what is left of the surface from (x, y), at most 229 x 47. At (20, 60) on
    // 240x100 that is 220 columns and 40 rows; at (11, 162) on 240x209 the picture just fits. A
    // start on or past the right or bottom edge copies nothing.
    const BlitCase cases[] = {
        {240, 100, 0, 60, 229, 40},   {240, 100, 20, 60, 220, 40}, {240, 209, 0, 60, 229, 47},
        {240, 209, 11, 162, 229, 47}, {240, 100, 0, 99, 229, 1},   {240, 100, 0, 100, 0, 0},
        {240, 100, 0, 150, 0, 0},     {240, 100, 239, 0, 1, 47},   {240, 100, 240, 0, 0, 0},
        {240, 100, 300, 10, 0, 0},
    };
    for (const BlitCase& c : cases) {
        OwnedSurface s(c.surfaceWidth, c.surfaceHeight, Paper);
        s.surface.BlitRGB24(picture.data(), c.x, c.y, 229, 47);
        OwnedSurface expected(c.surfaceWidth, c.surfaceHeight, Paper);
        for (int32_t r = 0; r < c.rows; ++r) {
            for (int32_t k = 0; k < c.columns; ++k) {
                // The source row is always 229 pixels long, even when fewer columns are copied.
                // With 220 columns, row 1 still starts at source pixel 229; going on from 220
                // would slant the picture.
                const unsigned char* p = &picture[3 * (static_cast<size_t>(r) * 229 + k)];
                expected.store[static_cast<size_t>(c.y + r) * c.surfaceWidth + c.x + k] = Rgb565(p[0], p[1],
                                                                                                 p[2]);
            }
        }
        EXPECT_TRUE(SameSurfaces(s.surface, expected.surface,
                                 "blit at " + std::to_string(c.x) + "," + std::to_string(c.y) + " on " +
                                     std::to_string(c.surfaceWidth) + "x" + std::to_string(c.surfaceHeight)));
    }
}

TEST(SurfaceBlitRGB24, BlitPictureReadsTheSizeFromTheHeader) {
    std::vector<unsigned char> picture = {3, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    for (int i = 0; i < 6; ++i) picture.insert(picture.end(), {255, static_cast<unsigned char>(i * 40), 0});
    OwnedSurface viaHeader(5, 4, Paper);
    OwnedSurface direct(5, 4, Paper);
    viaHeader.surface.BlitPicture(picture.data(), 1, 1);
    direct.surface.BlitRGB24(picture.data() + 12, 1, 1, 3, 2);
    EXPECT_TRUE(SameSurfaces(viaHeader.surface, direct.surface, "picture"));
    // The comparison above would also pass if both calls drew nothing, so one pixel is checked by
    // value: (2, 2) is column 1, row 1 of the picture, hence i = 4 and green 160.
    EXPECT_EQ(viaHeader.At(2, 2), Rgb565(255, 160, 0));
}

// The darkening rule channel by channel, as the reference for FadePixel.
int FadeChannel(int v, int bits) {
    // Takes off an eighth of v, rounded up, and a further 4 or 8 when the channel's top bit is
    // set. For 6-bit 63 that is 63 - 1 - 7 - 8 = 47. Any value above 0 gets smaller and none goes
    // below 0.
    const int t = bits == 6 ? (v >= 32 ? 8 : 0) : (v >= 16 ? 4 : 0);
    return v - (v % 8 != 0 ? 1 : 0) - v / 8 - t;
}

TEST(SurfaceFade, DarkensEachChannelByItsOwnTable) {
    // The table is not monotonic: 15 fades to 13 but 16 to 10, because the extra 4 starts at 16.
    const int table5[32] = {0,  0,  1,  2,  3,  4,  5,  6,  7,  7,  8,  9,  10, 11, 12, 13,
                            10, 10, 11, 12, 13, 14, 15, 16, 17, 17, 18, 19, 20, 21, 22, 23};
    for (int v = 0; v < 32; ++v) {
        EXPECT_EQ(FadeChannel(v, 5), table5[v]) << v;
        EXPECT_EQ(FadePixel(static_cast<uint16_t>(v << 11)), table5[v] << 11) << "red " << v;
        EXPECT_EQ(FadePixel(static_cast<uint16_t>(v)), table5[v]) << "blue " << v;
    }
    EXPECT_EQ(FadeChannel(63, 6), 47);
    // 32 and 31 lie on the two sides of the green threshold: 32 - 4 - 8 = 20, but 31 - 1 - 3 = 27.
    EXPECT_EQ(FadeChannel(32, 6), 20);
    EXPECT_EQ(FadeChannel(31, 6), 27);
    // Whole pixels: no channel borrows from its neighbour, for every value.
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        const auto p = static_cast<uint16_t>(v);
        // The channels can be joined with | because the faded values, at most 23, 47 and 23, fit
        // their own bit fields.
        const int expected = (FadeChannel(Red5(p), 5) << 11) | (FadeChannel(Green6(p), 6) << 5) |
                             FadeChannel(Blue5(p), 5);
        ASSERT_EQ(FadePixel(p), expected) << std::hex << v;
    }
}

TEST(SurfaceFade, WhiteFadesThroughTheKnownSequenceAndEachChannelReachesZero) {
    // First step: 31, 63, 31 become 23, 47, 23, which pack to 0xB800 + 0x05E0 + 0x0017 = 0xBDF7.
    const uint16_t sequence[] = {0xFFFF, 0xBDF7, 0x8430, 0x528A, 0x4228, 0x39C7};
    for (size_t i = 1; i < std::size(sequence); ++i) EXPECT_EQ(FadePixel(sequence[i - 1]), sequence[i]) << i;
    struct {
        uint16_t full;
        int steps;
    } channels[] = {{0xF800, 12}, {0x001F, 12}, {0x07E0, 16}};
    for (auto c : channels) {
        uint16_t p = c.full;
        // The limit of 100 in the loop below turns a pixel that stops getting darker into a failed
        // count instead of an endless loop.
        int steps = 0;
        while (p != 0 && steps < 100) p = FadePixel(p), ++steps;
        EXPECT_EQ(steps, c.steps) << std::hex << c.full;
    }
    EXPECT_EQ(FadePixel(0x0821), 0);
}

TEST(SurfaceFade, DarkensEveryNonZeroPixelEachTimeTheAccumulatorPassesOneHundred) {
    struct Call {
        int32_t step;
        std::vector<int32_t> accumAfter;
        std::vector<bool> darkens;
    };
    // Each call adds the step and, from 100 up, takes off 100 and darkens once. With 40 the third
    // call reaches 120 and leaves 20, and the fifth reaches exactly 100 and leaves 0, so 100
    // itself counts. With 250 the remainder grows: 150, 300, 450.
    const Call schedules[] = {
        {40, {40, 80, 20, 60, 0, 40}, {false, false, true, false, true, false}},
        {0, {0, 0, 0, 0}, {false, false, false, false}},
        {100, {0, 0}, {true, true}},
        {250, {150, 300, 450}, {true, true, true}},  // one darkening per call, however much is left
    };
    for (const Call& c : schedules) {
        // White pixels follow the darkening, pixel 0 shows that an empty pixel stays empty, and
        // pixel 10 is one step away from empty.
        OwnedSurface s(7, 3, 0xFFFF);
        s.store[0] = 0;
        s.store[10] = 0x0821;
        // Copied after the two special pixels are set, and moved on only by the calls marked as
        // darkening. The comparison after every call therefore also proves that the other calls
        // change no pixel.
        std::vector<uint16_t> expected = s.store;
        for (size_t i = 0; i < c.accumAfter.size(); ++i) {
            s.surface.fadeStep = c.step;
            s.surface.Fade();
            if (c.darkens[i])
                for (uint16_t& p : expected) p = FadePixel(p);
            EXPECT_EQ(s.surface.fadeAccum, c.accumAfter[i]) << "step " << c.step << " call " << i + 1;
            EXPECT_EQ(s.store, expected) << "step " << c.step << " call " << i + 1;
        }
        EXPECT_EQ(s.store[0], 0);
        // With step 0 no call darkens, so pixel 10 keeps 0x0821; the other schedules darken at
        // least once, which is enough to empty it.
        if (c.step != 0) {
            EXPECT_EQ(s.store[10], 0) << "0x0821 fades to the empty pixel";
        }
    }
}

}  // namespace
