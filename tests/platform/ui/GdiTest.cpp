// Graphics: the DIB section's bottom-up layout, rectangle copies clipped to what a window
// shows, resource bitmaps and icons, fonts and text placement, resources and dialog units.
#include "tests/platform/UiTestSupport.h"

#include "gfx/Fonts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>

using namespace tonlark;

using namespace plat;
using uitest::Behaviour;

namespace {

class GdiTest : public uitest::UiTest {};

// Fields other than the size keep their defaults, which the tests below rely on being an accepted
// 16-bit format. The height is passed on with its sign, so a caller can ask for top-down rows with
// a negative one.
DibHeader Header(int width, int height) {
    DibHeader h;
    h.width = width;
    h.height = height;
    return h;
}

TEST_F(GdiTest, DibSectionIsBottomUpWithRowsPaddedToFourBytes) {
    Window* w = TopLevel(L"W", WorkArea);
    Drain();
    struct Case {
        int width;
        int height;
    };
    // The odd widths are the ones that need padding. Three pixels take 6 bytes and are padded to
    // 8, a stride of 4 pixels; five take 10 bytes and are padded to 12, a stride of 6.
    for (const Case c : {Case{2, 2}, Case{3, 4}, Case{5, 1}, Case{240, 3}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        void* bits = nullptr;
        Bitmap* dib = CreateDibSection(nullptr, Header(c.width, c.height), &bits);
        ASSERT_NE(dib, nullptr);
        ASSERT_NE(bits, nullptr);
        const int stride = DibStride(c.width) / 2;  // in pixels
        EXPECT_EQ(DibStride(c.width) % 4, 0);
        auto* px = static_cast<std::uint16_t*>(bits);
        // The column stays in the low byte, since the widest case ends at 239, and the row goes
        // into the bits above it. No two pixels of a case are equal, so a swapped row or a skewed
        // stride shows up in the comparison.
        for (int row = 0; row < c.height; ++row)
            for (int x = 0; x < c.width; ++x)
                px[row * stride + x] = static_cast<std::uint16_t>(0x1000 + row * 0x100 + x);

        DeviceContext* mem = CreateMemoryContext(nullptr);
        EXPECT_EQ(SelectObject(mem, dib), nullptr);
        DeviceContext* dc = GetWindowContext(w);
        // The window starts at screen row 26, hence the offset in the check. For the 3 x 4 case
        // the first pixel shown must be 0x1300, taken from memory row 3.
        ASSERT_TRUE(CopyBits(dc, 0, 0, c.width, c.height, mem, 0, 0));
        ReleaseContext(w, dc);
        // Picture row y is memory row height - 1 - y.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(ScreenAt(x, 26 + y), 0x1000 + (c.height - 1 - y) * 0x100 + x)
                    << "picture pixel " << x << "," << y;
        // Selecting a null bitmap returns null and leaves the DIB selected, as the refused
        // deletion after it shows.
        EXPECT_EQ(SelectObject(mem, static_cast<Bitmap*>(nullptr)), nullptr);
        EXPECT_FALSE(DeleteObject(dib));  // still selected
        // The context has to go first: deleting it ends the selection, and the same bitmap can
        // then be deleted.
        DeleteContext(mem);
        EXPECT_TRUE(DeleteObject(dib));
    }
}

TEST_F(GdiTest, NegativeHeightGivesTopDownRows) {
    void* bits = nullptr;
    Bitmap* dib = CreateDibSection(nullptr, Header(2, -2), &bits);
    ASSERT_NE(dib, nullptr);
    // The first word in memory is now the top left pixel. With bottom-up rows it would be the left
    // pixel of the lower row, and reading (0, 0) would not find it.
    static_cast<std::uint16_t*>(bits)[0] = 0xABCD;
    DeviceContext* mem = CreateMemoryContext(nullptr);
    SelectObject(mem, dib);
    EXPECT_EQ(ColorTo565(GetPixel(mem, 0, 0)), 0xABCD & 0xFFFF);
    DeleteContext(mem);
}

TEST_F(GdiTest, UnsupportedDibHeadersAreRefused) {
    struct Case {
        const char* what;
        DibHeader h;
    };
    // Each header starts again from the accepted 4 x 4 one and departs from it in a single
    // respect, its size or one field, so a refusal can be put down to that. The last case has
    // 10,000,000,000 pixels, a product that does not fit in 32 bits.
    std::vector<Case> cases;
    DibHeader h = Header(4, 4);
    h.bitsPerPixel = 24;
    cases.push_back({"24 bits", h});
    h = Header(4, 4);
    h.compression = DibRgb;
    cases.push_back({"no bit fields", h});
    h = Header(4, 4);
    h.greenMask = 0x03E0;
    cases.push_back({"5-5-5 masks", h});
    h = Header(4, 4);
    h.planes = 2;
    cases.push_back({"two planes", h});
    cases.push_back({"zero width", Header(0, 4)});
    cases.push_back({"zero height", Header(4, 0)});
    cases.push_back({"absurd size", Header(100000, 100000)});
    for (const Case& c : cases) {
        // Starting from a non-null pointer shows that a refusal actively sets the output to null
        // and does not merely leave it as it was.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDibSection(nullptr, c.h, &bits), nullptr) << c.what;
        EXPECT_EQ(bits, nullptr) << c.what;
    }
}

TEST_F(GdiTest, CopyToAWindowWritesOnlyWhatTheWindowShows) {
    Behaviour red{false, 0xF800};
    Window* w = TopLevel(L"W", {10, 40, 110, 140});
    TopLevel(L"Cover", {60, 90, 200, 200}, &red, w);
    Drain();
    // This has to be a copy, because the screen memory itself changes with the drawing that
    // follows.
    const std::vector<std::uint16_t> before(ScreenPixels(), ScreenPixels() + ScreenWidth * ScreenHeight);

    void* bits = nullptr;
    Bitmap* dib = CreateDibSection(nullptr, Header(200, 200), &bits);
    std::fill_n(static_cast<std::uint16_t*>(bits), 200 * 200, 0x1234);
    DeviceContext* mem = CreateMemoryContext(nullptr);
    SelectObject(mem, dib);
    DeviceContext* dc = GetWindowContext(w);
    // In screen terms the copy spans (-10, 20) to (190, 220). It therefore also reaches rows above
    // the window, the covering window and the space around both, and none of those may change.
    CopyBits(dc, -20, -20, 200, 200, mem, 0, 0);  // larger than the window on every side
    ReleaseContext(w, dc);

    const Rect window{10, 40, 110, 140};
    const Rect cover{60, 90, 200, 200};
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            // The point (59, 89) still belongs to the window and must turn 0x1234, while (60, 90)
            // is the first pixel under the cover and must keep its old value.
            const bool mine = window.Contains(x, y) && !cover.Contains(x, y);
            const std::uint16_t want = mine ? 0x1234 : before[static_cast<std::size_t>(y * ScreenWidth + x)];
            ASSERT_EQ(ScreenAt(x, y), want) << x << "," << y;
        }
    }
    DeleteContext(mem);
    DeleteObject(dib);
}

TEST_F(GdiTest, OverlappingCopyWithinOneBitmapMovesTheRectangle) {
    void* bits = nullptr;
    Bitmap* dib = CreateDibSection(nullptr, Header(4, -4), &bits);
    auto* px = static_cast<std::uint16_t*>(bits);
    for (int i = 0; i < 16; ++i) px[i] = static_cast<std::uint16_t>(i + 1);
    DeviceContext* mem = CreateMemoryContext(nullptr);
    SelectObject(mem, dib);
    // Source and target share four pixels. Copying rows from the top down would read row 1 after
    // it had been overwritten, and row 2 would end up as 9, 5, 1, 2 instead of 9, 5, 6, 7.
    CopyBits(mem, 1, 1, 3, 3, mem, 0, 0);
    const std::array<std::uint16_t, 16> want{1, 2, 3, 4, 5, 1, 2, 3, 9, 5, 6, 7, 13, 9, 10, 11};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(px[i], want[static_cast<std::size_t>(i)]) << "pixel " << i;
    DeleteContext(mem);
}

// A 3 x 2 four-bit picture, a 2 x 1 RGB picture in its stored form, an icon with a key.
constexpr std::uint8_t FourBit[] = {0x0F, 0xC0, 0x9A, 0x70};
// Three four-bit pixels need a byte and a half, and each row starts on a new byte, so the two rows
// take four bytes.
constexpr BitmapResource FourBitBitmap{BitmapFormat::Indexed4, 3, 2, nullptr, FourBit, StandardPalette16};
constexpr std::uint8_t Picture[] = {2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 255, 255, 255, 8, 4, 8};
// The entry gives a width and height of zero, so loading has to find the size in the stored bytes.
constexpr BitmapResource PictureBitmap{BitmapFormat::Rgb24Picture, 0, 0, nullptr, Picture, nullptr};
constexpr std::uint16_t IconPixels[] = {0xF81F, 0x07E0, 0x07E0, 0xF81F};
constexpr BitmapResource IconBitmap{BitmapFormat::Rgb565, 2, 2, IconPixels, nullptr, nullptr};
// The key equals the first and last of the four icon pixels, which leaves one transparent and one
// solid pixel in each row.
constexpr IconImage IconImages[] = {{&IconBitmap, true, 0xF81F}};
constexpr IconResource Icon{IconImages};
constexpr ResourceEntry<BitmapResource> Bitmaps[] = {{108, &FourBitBitmap}, {7, &PictureBitmap}};
constexpr ResourceEntry<IconResource> Icons[] = {{101, &Icon}};
constexpr StringResource Strings[] = {{104, L"Instruments"}, {40022, L"Help"}};
constexpr ResourceTable Table{{}, {}, {}, Strings, {}, Bitmaps, Icons};

TEST_F(GdiTest, ResourceBitmapsAndIconsConvertToRgb565) {
    RegisterResources(&Table);
    Bitmap* four = LoadBitmap(108);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(GetBitmapSize(four).width, 3);
    DeviceContext* mem = CreateMemoryContext(nullptr);
    SelectObject(mem, four);
    // These are the palette's colours after conversion to 5-6-5, row by row from the top, so the
    // test covers the palette lookup and the row order together.
    const std::uint16_t want[2][3] = {{0x0000, 0xFFFF, 0x001F}, {0xF800, 0x07E0, 0xC618}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(ColorTo565(GetPixel(mem, x, y)), want[y][x]) << x << "," << y;

    Bitmap* picture = LoadBitmap(7);
    ASSERT_NE(picture, nullptr);
    SelectObject(mem, picture);
    EXPECT_EQ(ColorTo565(GetPixel(mem, 0, 0)), 0xFFFF);
    // Each channel of the source, 8, 4 and 8, is the smallest value that survives the conversion:
    // 8 >> 3, 4 >> 2 and 8 >> 3 are all 1, giving 0x0800 + 0x0020 + 0x0001.
    EXPECT_EQ(ColorTo565(GetPixel(mem, 1, 0)), 0x0821);
    EXPECT_EQ(LoadBitmap(999), nullptr);

    // The icon's key colour leaves the background showing.
    FillRect(mem, {0, 0, 2, 1}, 0x000000);
    // The target is one row high, so only the icon's top row can land. Its second pixel must
    // appear at x = 1, which also shows that the icon is drawn pixel for pixel and not stretched.
    DrawIcon(mem, 0, 0, 101, 32);
    EXPECT_EQ(ColorTo565(GetPixel(mem, 0, 0)), 0x0000);
    EXPECT_EQ(ColorTo565(GetPixel(mem, 1, 0)), 0x07E0);
    EXPECT_FALSE(DrawIcon(mem, 0, 0, 5));
    DeleteContext(mem);

    wchar_t buffer[8] = L"keep";
    // An unknown id returns 0 and leaves the buffer's old text in place.
    EXPECT_EQ(LoadString(3, buffer, 8), 0);
    EXPECT_STREQ(buffer, L"keep");
    // The string has 11 characters and the buffer room for 8, so 7 are stored before the
    // terminator. The result counts the characters stored, without the terminator.
    EXPECT_EQ(LoadString(104, buffer, 8), 7);
    EXPECT_STREQ(buffer, L"Instrum");
    // Takes the test's table out of use again, so that its ids do not stay registered.
    RegisterResources(nullptr);
}

TEST_F(GdiTest, ColourConversionsKeepTheTopBits) {
    struct Case {
        std::uint16_t c565;
        ColorRef ref;
    };
    // A ColorRef keeps red in the low byte and blue in the third, the reverse of 5-6-5. Widening
    // fills the new low bits with zeros: 31 becomes 0xF8 and 63 becomes 0xFC, so white turns into
    // F8FCF8 and still converts back exactly.
    for (const Case c : {Case{0xFFFF, 0x00F8FCF8}, Case{0x001F, 0x00F80000}, Case{0xF800, 0x000000F8},
                         Case{0x07E0, 0x0000FC00}, Case{0, 0}}) {
        EXPECT_EQ(ColorFrom565(c.c565), c.ref) << std::hex << c.c565;
        EXPECT_EQ(ColorTo565(c.ref), c.c565) << std::hex << c.c565;
    }
}

TEST_F(GdiTest, FontsFollowTheHeightWhateverTheFace) {
    struct Case {
        int height;
        bool large;
    };
    DeviceContext* mem = CreateMemoryContext(nullptr);
    EXPECT_EQ(GetTextMetrics(mem).advance, 7);  // a context starts with the small font
    // The magnitude of the height decides and the sign does not: -11 still gives the small font,
    // while 12 and -14 give the large one. Zero counts as small.
    for (const Case c : {Case{0, false}, Case{9, false}, Case{-11, false}, Case{12, true}, Case{20, true},
                         Case{-14, true}}) {
        FontDescription d;
        d.height = c.height;
        std::wcscpy(d.faceName, L"Bookdings");
        Font* f = CreateFont(d);
        ASSERT_NE(f, nullptr);
        SelectObject(mem, f);
        // In both fonts the line pitch is the cell height plus two pixels, 9 + 2 and 12 + 2.
        const TextMetrics m = GetTextMetrics(mem);
        EXPECT_EQ(m.advance, c.large ? 8 : 7) << "height " << c.height;
        EXPECT_EQ(m.cellHeight, c.large ? 12 : 9) << "height " << c.height;
        EXPECT_EQ(m.linePitch, c.large ? 14 : 11) << "height " << c.height;
    }
    DeleteContext(mem);
}

// Where the body pixels of text drawn into a white 60 x 40 bitmap lie, as a set of points.
std::vector<std::pair<int, int>> BodyPixelsOf(const wchar_t* text, Rect rect, std::uint32_t format) {
    void* bits = nullptr;
    Bitmap* dib = CreateDibSection(nullptr, Header(60, 40), &bits);
    DeviceContext* mem = CreateMemoryContext(nullptr);
    SelectObject(mem, dib);
    // With a white ground and transparent text, a pixel that reads as exactly zero can only come
    // from the glyph bodies.
    FillRect(mem, {0, 0, 60, 40}, 0xFFFFFF);
    SetTextColor(mem, 0x000000);
    SetBackgroundMode(mem, BackgroundMode::Transparent);
    // A length of -1 means that the text runs to its terminator. The rectangle is this function's
    // own copy, so the caller's stays as it was.
    DrawText(mem, text, -1, &rect, format);
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (GetPixel(mem, x, y) == 0) out.push_back({x, y});
    // The context goes before the bitmap, since a bitmap that is still selected cannot be deleted.
    DeleteContext(mem);
    DeleteObject(dib);
    return out;
}

// The body pixels of the small font's glyphs for text laid in one line from (x, y).
std::vector<std::pair<int, int>> GlyphPixels(const char* text, int x, int y) {
    std::vector<std::pair<int, int>> out;
    for (int row = 0; row < SmallFontHeight; ++row)
        for (int px = 0; px < 60; ++px) {
            // Division truncates towards zero, so a pixel just left of x would also yield cell 0.
            // That is why the next line tests px < x separately.
            const int k = (px - x) / 7;
            if (px < x || !text[0] || k >= static_cast<int>(std::strlen(text))) continue;
            const std::uint32_t* g = SmallFont + (text[k] - SmallFontFirstCode) * SmallFontHeight;
            // A glyph row packs four bits per pixel with the leftmost pixel highest: column 0 is
            // shifted by 28 and column 6 by 4. Values of 2 and up count as body, to match the
            // fully black pixels that BodyPixelsOf collects.
            if (((g[row] >> (28 - 4 * ((px - x) % 7))) & 0xF) >= 2) out.push_back({px, y + row});
        }
    // Vectors compare element by element, so this list must run by row and then by column, as the
    // scan in BodyPixelsOf does.
    std::sort(out.begin(), out.end(),
              [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    return out;
}

TEST_F(GdiTest, TextLandsWhereTheFlagsPutIt) {
    const Rect r{5, 4, 55, 36};  // 50 x 32
    struct Case {
        std::uint32_t format;
        int x;
        int y;
        const char* what;
    };
    // The text is two cells of 7 pixels wide and 9 high. Centred, it starts at 5 + 36 / 2 = 23 and
    // 4 + 23 / 2 = 15, with the odd pixel left below. A direction without a flag falls back to
    // left or top.
    const Case cases[] = {
        {TextLeft | TextTop, 5, 4, "top left"},
        {TextRight, 55 - 14, 4, "right"},
        {TextBottom, 5, 36 - 9, "bottom"},
        {TextBottom | TextRight, 55 - 14, 36 - 9, "bottom right"},
        {TextCenter | TextVCenter, 5 + (50 - 14) / 2, 4 + (32 - 9) / 2, "centred"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BodyPixelsOf(L"#A", r, c.format), GlyphPixels("#A", c.x, c.y)) << c.what;

    // Line breaks stack lines 11 pixels apart; bottom alignment lifts the whole block.
    auto two = BodyPixelsOf(L"#\n#", r, TextBottom);
    auto want = GlyphPixels("#", 5, 36 - 9 - 11);
    auto second = GlyphPixels("#", 5, 36 - 9);
    // Appending keeps the order by rows, because the first line covers rows 16 to 24 and the
    // second rows 27 to 35.
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(two, want);

    // Without no-clip nothing leaves the rectangle; with it the text runs on.
    const Rect narrow{5, 4, 12, 36};
    // The rectangle is exactly one cell wide, so the first glyph fits whole and the second lies
    // entirely outside it.
    EXPECT_EQ(BodyPixelsOf(L"#A", narrow, TextNoClip), GlyphPixels("#A", 5, 4));
    EXPECT_EQ(BodyPixelsOf(L"#A", narrow, 0), GlyphPixels("#", 5, 4));
}

TEST_F(GdiTest, CalcRectMeasuresWrappedText) {
    DeviceContext* mem = CreateMemoryContext(nullptr);
    struct Case {
        const wchar_t* text;
        int width;
        std::uint32_t format;
        int wantWidth;
        int wantHeight;
    };
    // Widths are characters times 7, and heights are 11 for each line but the last plus 9. An
    // empty line counts in full, the space at a wrap adds no width, and a line break at the end
    // adds no line. A word longer than the rectangle makes the result wider than the width asked
    // for.
    const Case cases[] = {
        {L"Code = 5", 200, 0, 8 * 7, 9},
        {L"X\n\nCode = 5", 200, 0, 8 * 7, 2 * 11 + 9},
        {L"one two three", 7 * 8, TextWordBreak, 7 * 7, 11 + 9},  // "one two" / "three"
        {L"abcdefghij", 7 * 4, TextWordBreak, 10 * 7, 9},         // a long word stays whole
        {L"ab abcdefghij c", 7 * 4, TextWordBreak, 10 * 7, 2 * 11 + 9},
        {L"line\r\n", 200, 0, 4 * 7, 9},
    };
    for (const Case& c : cases) {
        Rect r{0, 0, c.width, 100};
        // The call replaces the rectangle with the measured one, so each case needs a fresh one.
        const int h = DrawText(mem, c.text, -1, &r, c.format | TextCalcRect);
        EXPECT_EQ(r.Width(), c.wantWidth) << "text of " << std::wcslen(c.text) << " chars";
        EXPECT_EQ(r.Height(), c.wantHeight);
        EXPECT_EQ(h, c.wantHeight);
    }
    DeleteContext(mem);
}

TEST_F(GdiTest, DialogUnitsRoundToTheWorkArea) {
    struct Case {
        int units;
        int x;
        int y;
    };
    // 142 units across give the work area's width of 240, and 154 units down its height of 268.
    // Results are rounded, not cut off: 30 * 240 / 142 is 50.7 and gives 51. Negative values
    // mirror positive ones, so -30 gives -51.
    for (const Case c : {Case{0, 0, 0}, Case{142, 240, 247}, Case{154, 260, 268}, Case{30, 51, 52},
                         Case{120, 203, 209}, Case{4, 7, 7}, Case{-30, -51, -52}}) {
        EXPECT_EQ(DialogUnitsToPixelsX(c.units), c.x) << c.units;
        EXPECT_EQ(DialogUnitsToPixelsY(c.units), c.y) << c.units;
    }
}

}  // namespace
