// Tests of the display: the compose rule, the bottom-up DIB, the create/destroy life cycle,
// the colour conversion and the keyed capture into a surface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/display/BlitBuf.h"
#include "gfx/Surface.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

using namespace tonlark;

namespace {

// A display over two small surfaces; the picture goes to the whole screen (no window).
struct Fixture {
    Fixture(int w, int h) : backPixels(w * h), overPixels(w * h) {
        background.Init(w, h, backPixels.data());
        overlay.Init(w, h, overPixels.data());
        display.SetSurfaces(&background, &overlay);
    }
    ~Fixture() {
        display.Destroy();
        plat::ResetWindowSystem();
    }
    std::vector<uint16_t> backPixels, overPixels;
    Surface background, overlay;
    BlitBuf display;
};

TEST(BlitBufTest, OverlayWinsUnlessZeroAndRowsAreBottomUp) {
    Fixture f(2, 2);
    ASSERT_EQ(f.display.Create(2, 2), 0);
    const uint16_t over[4] = {0, 0xFF0F, 0, 0};
    const uint16_t back[4] = {0xFFFF, 0xFFFF, 0, 0x0001};
    std::memcpy(f.overPixels.data(), over, sizeof over);
    std::memcpy(f.backPixels.data(), back, sizeof back);
    f.display.PaintRect(0, 0, 2, 2);
    // Picture rows top first: (0xFFFF, 0xFF0F), (0, 0x0001). A 2-pixel row is 4 bytes, so
    // memory row 0 (the bottom row of the picture) holds the second picture row.
    const uint16_t* mem = f.display.dibPixels;
    EXPECT_EQ(mem[0], 0);
    EXPECT_EQ(mem[1], 0x0001);
    EXPECT_EQ(mem[2], 0xFFFF);
    EXPECT_EQ(mem[3], 0xFF0F);
    // The copy reached the screen at the same place.
    const uint16_t* screen = plat::ScreenPixels();
    EXPECT_EQ(screen[0], 0xFFFF);
    EXPECT_EQ(screen[1], 0xFF0F);
    EXPECT_EQ(screen[plat::ScreenWidth], 0);
    EXPECT_EQ(screen[plat::ScreenWidth + 1], 0x0001);
}

TEST(BlitBufTest, OddWidthRowsArePaddedToFourBytes) {
    Fixture f(3, 2);
    ASSERT_EQ(f.display.Create(3, 2), 0);
    for (int i = 0; i < 6; ++i) f.backPixels[i] = static_cast<uint16_t>(i + 1);
    f.display.Paint();
    f.display.SyncDib();
    const uint16_t* mem = f.display.dibPixels;
    // Memory rows are 4 pixels apart (6 bytes rounded up to 8); the bottom row comes first.
    EXPECT_EQ(mem[0], 4);
    EXPECT_EQ(mem[2], 6);
    EXPECT_EQ(mem[4], 1);
    EXPECT_EQ(mem[6], 3);
    EXPECT_EQ(*f.display.DibPixel(1, 0), 2);
}

plat::MsgResult PlainProc(plat::Window* w, uint32_t msg, plat::MsgParam1 p1, plat::MsgParam2 p2) {
    return plat::DefaultWindowProc(w, msg, p1, p2);
}

// Every pixel of a picture wider than the compose loop's sixteen-pixel steps follows the
// rule, for part rectangles that start and end on and off those steps: on the screen (by
// the widest loop the processor runs and by the portable one), and in a window with another
// window over part of it, whose pixels the picture leaves alone.
TEST(BlitBufTest, EveryPixelOfARectangleFollowsTheRule) {
    constexpr int W = 53, H = 5;
    constexpr int Top = 60;  // the window's top on the screen
    const plat::Rect cover{20, Top + 1, 37, Top + 3};
    struct Case {
        int x, y, w, h;
    };
    const Case cases[] = {{3, 1, 30, 3},  {0, 0, W, H},   {0, 0, 16, 1}, {1, 2, 15, 2}, {5, 0, 17, 5},
                          {16, 3, 32, 2}, {36, 1, 17, 1}, {52, 4, 1, 1}, {7, 1, 8, 3},  {2, 0, 33, 4}};
    for (const int way : {0, 1, 2}) {  // the screen, widest loop and portable; a covered window
        const bool covered = way == 2;
        for (const Case& c : cases) {
            const char* into = way == 0 ? "screen" : way == 1 ? "screen, portable loop" : "covered window";
            SCOPED_TRACE(std::string(into) + " rectangle " + std::to_string(c.x) + "," + std::to_string(c.y) +
                         " size " + std::to_string(c.w) + "x" + std::to_string(c.h));
            Fixture f(W, H);
            const int top = covered ? Top : 0;
            if (covered) {
                plat::WindowClass plain;
                plain.name = L"Plain";
                plain.proc = PlainProc;
                ASSERT_TRUE(plat::RegisterWindowClass(plain));
                f.display.window = plat::CreateWindow(L"Plain", L"", plat::StyleVisible, 0, 0, Top, W, H,
                                                      nullptr);
                ASSERT_NE(plat::CreateWindow(L"Plain", L"", plat::StyleVisible | plat::StylePopup,
                                             plat::ExStyleTopmost, cover.left, cover.top, cover.Width(),
                                             cover.Height(), nullptr),
                          nullptr);
            }
            ASSERT_EQ(f.display.Create(W, H), 0);
            f.display.wideCompose = way != 1;
            uint32_t seed = 12345;
            auto next = [&] {
                seed = seed * 1103515245u + 12345u;
                return static_cast<uint16_t>(seed >> 16);
            };
            for (int i = 0; i < W * H; ++i) {
                f.backPixels[i] = next();
                f.overPixels[i] = (next() & 3) == 0 ? 0 : next();  // a quarter transparent
            }
            const uint16_t* screen = plat::ScreenPixels();
            const std::vector<uint16_t> before(screen, screen + plat::ScreenWidth * plat::ScreenHeight);
            f.display.PaintRect(c.x, c.y, c.w, c.h);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                    const uint16_t o = f.overPixels[y * W + x];
                    const uint16_t expected = !inside ? 0 : (o != 0 ? o : f.backPixels[y * W + x]);
                    ASSERT_EQ(*f.display.DibPixel(x, y), expected) << "pixel " << x << "," << y;
                    const size_t at = static_cast<size_t>((top + y) * plat::ScreenWidth + x);
                    if (covered && cover.Contains(x, top + y)) {
                        ASSERT_EQ(plat::ScreenPixels()[at], before[at]) << "covered " << x << "," << top + y;
                    } else if (inside) {
                        ASSERT_EQ(plat::ScreenPixels()[at], expected) << "screen " << x << "," << top + y;
                    }
                }
        }
    }
}

TEST(BlitBufTest, NothingHappensBeforeCreateOrAfterDestroy) {
    Fixture f(4, 4);
    std::fill(f.backPixels.begin(), f.backPixels.end(), 0x1234);
    const std::vector<uint16_t> before(plat::ScreenPixels(), plat::ScreenPixels() + 4);
    f.display.PaintRect(0, 0, 4, 4);
    f.display.Paint();
    f.display.BlitTest();
    EXPECT_EQ(std::vector<uint16_t>(plat::ScreenPixels(), plat::ScreenPixels() + 4), before);

    ASSERT_EQ(f.display.Create(4, 4), 0);
    uint16_t* first = f.display.dibPixels;
    EXPECT_EQ(f.display.Create(8, 8), 0);  // a second Create keeps the first bitmap
    EXPECT_EQ(f.display.dibPixels, first);
    EXPECT_EQ(f.display.width, 4);

    EXPECT_EQ(f.display.Destroy(), 0);
    EXPECT_FALSE(f.display.Created());
    EXPECT_EQ(f.display.dibPixels, nullptr);
    EXPECT_EQ(f.display.width, 4);  // kept
    f.display.Paint();              // the surfaces are gone with the bitmap: still nothing happens
    f.display.BlitTest();
    f.display.SetSurfaces(&f.background, &f.overlay);
    f.display.PaintRect(0, 0, 4, 4);
    EXPECT_EQ(std::vector<uint16_t>(plat::ScreenPixels(), plat::ScreenPixels() + 4), before);
}

TEST(BlitBufTest, CreateFailureReportsTwo) {
    Fixture f(4, 4);
    f.display.failCreate = true;
    EXPECT_EQ(f.display.Create(4, 4), 2);
    f.display.failCreate = false;
    EXPECT_FALSE(f.display.Created());
    EXPECT_EQ(f.display.Create(0, 4), 2);  // a DIB the platform refuses
}

TEST(BlitBufTest, ToColorRefLeavesLowBitsZero) {
    const struct {
        uint16_t rgb565;
        uint32_t expected;
    } cases[] = {
        {0xFFFF, 0x00F8FCF8}, {0x001F, 0x00F80000}, {0xF800, 0x000000F8}, {0x07E0, 0x0000FC00}, {0x0000, 0}};
    for (const auto& c : cases) EXPECT_EQ(ToColorRef(c.rgb565), c.expected) << std::hex << c.rgb565;
}

TEST(BlitBufTest, KeyedCaptureSkipsTheKeyColour) {
    Fixture f(4, 1);
    ASSERT_EQ(f.display.Create(4, 1), 0);
    const uint16_t back[4] = {0xFFFF, 0x1111, 0xFFFF, 0x2222};
    std::memcpy(f.backPixels.data(), back, sizeof back);
    f.display.Paint();
    std::vector<uint16_t> targetPixels(4, 0x5555);
    Surface target;
    target.Init(4, 1, targetPixels.data());
    f.display.CopyToSurfaceKeyed(&target, 0, 0, 4, 1, true, 0xFFFF);
    EXPECT_EQ(targetPixels, (std::vector<uint16_t>{0x5555, 0x1111, 0x5555, 0x2222}));
    f.display.CopyToSurface(&target, 0, 0, 4, 1);
    EXPECT_EQ(targetPixels, (std::vector<uint16_t>(back, back + 4)));
}

// Text is drawn over the freshly composed rectangle and captured into the surface: the
// captured pixels outside the glyphs are the composed picture, and only 80 characters go.
TEST(BlitBufTest, TextIsCapturedIntoTheSurfaceAndCutAt80Characters) {
    // Wide enough for 100 characters of the 7-pixel font.
    Fixture f(720, 12);
    ASSERT_EQ(f.display.Create(720, 12), 0);
    std::fill(f.backPixels.begin(), f.backPixels.end(), 0xFFFF);
    f.display.SetGdiTextColor(0x001F);
    const std::string eighty(80, 'W');
    f.display.DrawGdiText(&f.overlay, (eighty + std::string(20, 'W')).c_str(), 0, 0, 720, 12);
    std::vector<uint16_t> cut = f.overPixels;
    std::fill(f.overPixels.begin(), f.overPixels.end(), 0);
    f.display.DrawGdiText(&f.overlay, eighty.c_str(), 0, 0, 720, 12);
    EXPECT_EQ(cut, f.overPixels);
    size_t blue = 0;
    for (uint16_t p : f.overPixels) {
        EXPECT_TRUE(p == 0xFFFF || p == 0x001F) << std::hex << p;
        blue += p == 0x001F;
    }
    EXPECT_GT(blue, 0u);
    // Nothing is drawn right of the 80th character.
    for (int y = 0; y < 12; ++y)
        for (int x = 80 * 7 + 2; x < 720; ++x) EXPECT_EQ(f.overPixels[y * 720 + x], 0xFFFF) << x;
}

// A Paint straight onto the screen leaves the DIB to whoever reads it next: after the
// picture changed and was painted again (and part of it once more), every reader finds the
// picture as it is now, never the one before. The bitmap is smaller than its rectangle, so
// the rest of the rectangle is captured from the picture.
TEST(BlitBufTest, ReadersAfterAPaintSeeTheCurrentPicture) {
    constexpr int W = 40, H = 12;
    static constexpr uint16_t BitmapPixels[] = {0x0AAA, 0x0BBB};
    static constexpr plat::BitmapResource Small{
        plat::BitmapFormat::Rgb565, 2, 1, BitmapPixels, nullptr, nullptr};
    static constexpr plat::ResourceEntry<plat::BitmapResource> Bitmaps[] = {{5, &Small}};
    static constexpr plat::ResourceTable Table{{}, {}, {}, {}, {}, Bitmaps, {}};
    enum class Reader { DibPixel, KeyedBitmap, Text };
    const char* const names[] = {"DibPixel", "keyed bitmap", "text"};
    for (const Reader reader : {Reader::DibPixel, Reader::KeyedBitmap, Reader::Text}) {
        for (const bool wide : {true, false}) {
            SCOPED_TRACE(std::string(names[static_cast<int>(reader)]) +
                         (wide ? ", widest loop" : ", portable loop"));
            Fixture f(W, H);
            ASSERT_EQ(f.display.Create(W, H), 0);
            f.display.wideCompose = wide;
            f.display.instance = &Table;
            std::fill(f.backPixels.begin(), f.backPixels.end(), 0x1111);
            f.display.Paint();
            // The picture now: a background of its own in each pixel, an overlay on a third.
            std::vector<uint16_t> now(W * H);
            for (int i = 0; i < W * H; ++i) {
                f.backPixels[i] = static_cast<uint16_t>(0x8000 | i);
                f.overPixels[i] = i % 3 == 0 ? static_cast<uint16_t>(0x4000 | i) : 0;
                now[i] = f.overPixels[i] != 0 ? f.overPixels[i] : f.backPixels[i];
            }
            f.display.Paint();
            f.display.PaintRect(3, 2, 20, 5);
            std::vector<uint16_t> targetPixels(W * H, 0x5555);
            Surface target;
            target.Init(W, H, targetPixels.data());
            switch (reader) {
            case Reader::DibPixel:
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x)
                        ASSERT_EQ(*f.display.DibPixel(x, y), now[y * W + x]) << x << "," << y;
                break;
            case Reader::KeyedBitmap:
                f.display.DrawBitmapKeyed(&target, 5, 0, 0, 4, 2, false, 0);
                EXPECT_EQ(targetPixels[0], 0x0AAA);
                EXPECT_EQ(targetPixels[1], 0x0BBB);
                for (const int at : {2, 3, W, W + 1, W + 2, W + 3})
                    EXPECT_EQ(targetPixels[at], now[at]) << at;
                EXPECT_EQ(targetPixels[4], 0x5555);  // outside the rectangle
                break;
            case Reader::Text: {
                f.display.SetGdiTextColor(0x001F);
                f.display.DrawGdiText(&target, "WW", 0, 0, W, H);
                size_t glyph = 0;
                for (int i = 0; i < W * H; ++i) {
                    if (targetPixels[i] == 0x001F)
                        ++glyph;
                    else
                        ASSERT_EQ(targetPixels[i], now[i]) << i;
                }
                EXPECT_GT(glyph, 0u);
                break;
            }
            }
        }
    }
}

}  // namespace
