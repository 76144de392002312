// Rectangle fills and copies, which go a row at a time, against the same drawing done one
// pixel at a time through SetPixel and GetPixel: over rectangles inside, across and beyond
// the target, clipped paint contexts, bitmaps of both row orders, and windows that own
// their pixels in every shape (covered by another window, a child cut out, edges at odd
// columns, a window under the title bar), or all of them.
#include "tests/platform/UiTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace plat;
using uitest::Behaviour;

namespace {

enum class Into { Window, Child, Clipped, Covered, Front, Screen, BottomUp, TopDown };

const char* Name(Into into) {
    switch (into) {
    case Into::Window:
        return "window";
    case Into::Child:
        return "child";
    case Into::Clipped:
        return "paint context";
    case Into::Covered:
        return "hidden window";
    case Into::Front:
        return "window under the title bar";
    case Into::Screen:
        return "screen";
    case Into::BottomUp:
        return "bottom-up bitmap";
    case Into::TopDown:
        return "top-down bitmap";
    }
    return "?";
}

// What a drawing left behind: the screen, the bitmap's memory, and whether it was shown.
struct Result {
    std::vector<std::uint16_t> screen;
    std::vector<std::uint16_t> bitmap;
    int presents = 0;
};

constexpr int BitmapWidth = 37;  // odd: rows padded to 4 bytes
constexpr int BitmapHeight = 23;
constexpr Rect ClipArea{5, 9, 150, 77};  // the paint context's area, in the window's pixels

class GdiDrawTest : public uitest::UiTest {
protected:
    Behaviour blue{false, 0x001F};
    Behaviour green{false, 0x07E0};
    Behaviour red{false, 0xF800};
    Behaviour grey{false, 0x8410};

    Window* window = nullptr;
    Window* child = nullptr;
    Window* hidden = nullptr;
    Window* cover = nullptr;
    Window* front = nullptr;
    Bitmap* bitmap = nullptr;
    std::uint16_t* bits = nullptr;
    DeviceContext* memory = nullptr;

    // The same screen every time: a window at odd columns, a child cut out of it, another
    // top-level window over part of the window, a window that is not shown, a front window
    // that reaches up under the title bar and off the screen, and a bitmap with a pattern
    // in each row order. The child is the one window that owns all of its rectangle.
    void Build(bool bottomUp) {
        plat::ResetWindowSystem();
        WindowClass wc;
        wc.name = L"Test";
        wc.proc = uitest::RecordingProc;
        ASSERT_TRUE(RegisterWindowClass(wc));
        window = TopLevel(L"W", {7, 40, 203, 181}, &blue);
        child = Child(window, 1, {13, 5, 59, 33}, &green);
        cover = TopLevel(L"Cover", {61, 93, 229, 250}, &red, window);
        hidden = TopLevel(L"Hidden", {0, 30, 100, 100}, &grey);
        ShowWindow(hidden, ShowMode::Hide);
        front = TopLevel(L"Front", {150, -12, 250, 60}, &grey);
        Drain();
        DibHeader h;
        h.width = BitmapWidth;
        h.height = bottomUp ? BitmapHeight : -BitmapHeight;
        void* pixels = nullptr;
        bitmap = CreateDibSection(nullptr, h, &pixels);
        ASSERT_NE(bitmap, nullptr);
        bits = static_cast<std::uint16_t*>(pixels);
        const int stride = DibStride(BitmapWidth) / 2;
        for (int i = 0; i < stride * BitmapHeight; ++i) bits[i] = static_cast<std::uint16_t>(i * 40503u + 7);
        memory = CreateMemoryContext(nullptr);
        SelectObject(memory, bitmap);
    }

    // A context of the target; with Clipped, the window's paint context for ClipArea.
    DeviceContext* Acquire(Into into, PaintInfo& paint) {
        switch (into) {
        case Into::Window:
            return GetWindowContext(window);
        case Into::Child:
            return GetWindowContext(child);
        case Into::Covered:
            return GetWindowContext(hidden);
        case Into::Front:
            return GetWindowContext(front);
        case Into::Clipped:
            ValidateRect(window, nullptr);
            InvalidateRect(window, &ClipArea, false);
            return BeginPaint(window, paint);
        case Into::Screen:
            return GetWindowContext(nullptr);
        case Into::BottomUp:
        case Into::TopDown:
            return memory;
        }
        return nullptr;
    }

    Result Release(Into into, DeviceContext* dc, const PaintInfo& paint) {
        if (into == Into::Clipped)
            EndPaint(window, paint);
        else if (dc != memory)
            ReleaseContext(nullptr, dc);
        PresentScreen();
        Result r;
        r.screen.assign(ScreenPixels(), ScreenPixels() + ScreenWidth * ScreenHeight);
        r.bitmap.assign(bits, bits + DibStride(BitmapWidth) / 2 * BitmapHeight);
        r.presents = backend.presents;
        return r;
    }

    template <class Draw>
    Result Run(Into into, Draw draw) {
        Build(into != Into::TopDown);
        PaintInfo paint;
        DeviceContext* dc = Acquire(into, paint);
        backend.presents = 0;
        draw(dc);
        return Release(into, dc, paint);
    }
};

// Where two results differ, for the failure message.
std::string FirstDifference(const Result& a, const Result& b) {
    for (std::size_t i = 0; i < a.screen.size(); ++i)
        if (a.screen[i] != b.screen[i])
            return "screen pixel " + std::to_string(i % ScreenWidth) + "," + std::to_string(i / ScreenWidth);
    for (std::size_t i = 0; i < a.bitmap.size(); ++i)
        if (a.bitmap[i] != b.bitmap[i]) return "bitmap element " + std::to_string(i);
    if (a.presents != b.presents)
        return "presents " + std::to_string(a.presents) + " vs " + std::to_string(b.presents);
    return "";
}

const Into AllTargets[] = {Into::Window, Into::Child,  Into::Clipped,  Into::Covered,
                           Into::Front,  Into::Screen, Into::BottomUp, Into::TopDown};

const Rect FillRects[] = {
    {0, 0, 196, 141},        // the window's whole client area
    {1, 1, 30, 20},          // inside the child and the bitmaps
    {3, 2, 190, 139},        // inside, odd edges
    {-40, -30, 300, 400},    // beyond every edge of every target
    {50, 50, 51, 51},        // one pixel
    {17, 0, 33, 141},        // one mark block wide, across the cover's edge
    {0, 60, 196, 61},        // one row across the cover
    {10, 10, 10, 40},        // empty
    {30, 30, 20, 20},        // inverted
    {-100, -100, -50, -50},  // wholly outside
    {190, 3, 260, 30},       // off the right edge of the window
};

TEST_F(GdiDrawTest, FillRectPaintsWhatSetPixelWouldPaint) {
    for (const Into into : AllTargets) {
        for (const Rect& r : FillRects) {
            SCOPED_TRACE(std::string(Name(into)) + " rect " + std::to_string(r.left) + "," +
                         std::to_string(r.top) + " to " + std::to_string(r.right) + "," +
                         std::to_string(r.bottom));
            const ColorRef color = MakeColor(0x48, 0xA4, 0xF0);
            const Result filled = Run(into, [&](DeviceContext* dc) { FillRect(dc, r, color); });
            const Result plain = Run(into, [&](DeviceContext* dc) {
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x) SetPixel(dc, x, y, color);
            });
            EXPECT_EQ(FirstDifference(filled, plain), "");
        }
    }
}

// The plain copy: every pixel read first (so that an overlapping copy within one array
// reads what was there before), then written where the destination allows.
void CopyByPixels(DeviceContext* dst, int x, int y, int w, int h, DeviceContext* src, int sx, int sy) {
    std::vector<ColorRef> taken;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) taken.push_back(GetPixel(src, sx + j, sy + i));
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const ColorRef c = taken[static_cast<std::size_t>(i * w + j)];
            if (c != NoColor) SetPixel(dst, x + j, y + i, c);
        }
}

struct Copy {
    int x, y, w, h, sx, sy;
};
const Copy Copies[] = {
    {0, 0, BitmapWidth, BitmapHeight, 0, 0},  // the whole bitmap
    {-5, -3, 60, 40, 0, 0},                   // beyond the destination's edges
    {50, 47, 30, 20, 3, 2},                   // across the cover's corner
    {9, 1, 20, 20, -4, -6},                   // the source's edge
    {0, 0, 0, 10, 0, 0},                      // empty
    {40, 40, 25, 1, 5, 7},                    // one row
};

std::string Describe(Into into, const Copy& c) {
    return std::string(Name(into)) + " copy to " + std::to_string(c.x) + "," + std::to_string(c.y) +
           " size " + std::to_string(c.w) + "x" + std::to_string(c.h) + " from " + std::to_string(c.sx) +
           "," + std::to_string(c.sy);
}

TEST_F(GdiDrawTest, CopyBitsCopiesWhatPixelByPixelCopyingWould) {
    for (const Into into : AllTargets) {
        for (const Copy& c : Copies) {
            SCOPED_TRACE(Describe(into, c));
            // From the bitmap into the target, and from the target into itself, shifted.
            const Result copied = Run(into, [&](DeviceContext* dc) {
                CopyBits(dc, c.x, c.y, c.w, c.h, memory, c.sx, c.sy);
                CopyBits(dc, c.x + 3, c.y + 2, c.w, c.h, dc, c.x, c.y);
            });
            const Result plain = Run(into, [&](DeviceContext* dc) {
                CopyByPixels(dc, c.x, c.y, c.w, c.h, memory, c.sx, c.sy);
                CopyByPixels(dc, c.x + 3, c.y + 2, c.w, c.h, dc, c.x, c.y);
            });
            // A copy shows the screen even where the window's pixels are all covered, so
            // only the pixels are compared.
            EXPECT_EQ(FirstDifference(copied, Result{plain.screen, plain.bitmap, copied.presents}), "");
        }
    }
}

// The pixels handed out for writing directly: only by a target that owns all it may write,
// for a rectangle a fill would write whole, and writing them there is that fill, screen
// change included.
TEST_F(GdiDrawTest, WritablePixelsOnlyWhereEveryPixelMayBeWritten) {
    const ColorRef color = MakeColor(0x30, 0xC8, 0x58);
    int handedOut = 0;
    for (const Into into : AllTargets) {
        for (const Rect& r : FillRects) {
            SCOPED_TRACE(std::string(Name(into)) + " rect " + std::to_string(r.left) + "," +
                         std::to_string(r.top) + " to " + std::to_string(r.right) + "," +
                         std::to_string(r.bottom));
            bool direct = false;
            const Result written = Run(into, [&](DeviceContext* dc) {
                std::ptrdiff_t stride = 0;
                std::uint16_t* p = WritablePixels(dc, r.left, r.top, r.Width(), r.Height(), stride);
                direct = p != nullptr;
                for (int y = 0; p && y < r.Height(); ++y)
                    for (int x = 0; x < r.Width(); ++x) p[y * stride + x] = ColorTo565(color);
            });
            bool everyPixel = !r.IsEmpty();
            const ColorRef shown = ColorFrom565(ColorTo565(color));
            const Result filled = Run(into, [&](DeviceContext* dc) {
                FillRect(dc, r, color);
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x)
                        everyPixel = everyPixel && GetPixel(dc, x, y) == shown;
            });
            // Only a target that owns all it may write hands pixels out; such a target
            // hands out every rectangle it may write whole.
            const bool ownsAll = into == Into::Child || into == Into::Screen || into == Into::BottomUp ||
                                 into == Into::TopDown;
            EXPECT_EQ(direct, ownsAll && everyPixel);
            if (direct) {
                EXPECT_EQ(FirstDifference(written, filled), "");
            }
            handedOut += direct;
        }
    }
    EXPECT_GT(handedOut, 3) << "the child, the screen and both bitmaps own a rectangle whole";
}

// A window's context copies out of the screen what lies inside the window, covered or not.
TEST_F(GdiDrawTest, CopyBitsFromAWindowReadsItsWholeRectangle) {
    for (const Into into : {Into::Window, Into::Child, Into::Screen}) {
        SCOPED_TRACE(Name(into));
        const auto read = [&](auto copy) {
            return Run(Into::BottomUp, [&](DeviceContext*) {
                PaintInfo paint;
                DeviceContext* dc = Acquire(into, paint);
                copy(memory, 2, 1, 30, 20, dc, 45, 50);
                ReleaseContext(nullptr, dc);
            });
        };
        const Result copied = read([](auto... a) { CopyBits(a...); });
        const Result plain = read([](auto... a) { CopyByPixels(a...); });
        EXPECT_EQ(FirstDifference(copied, plain), "");
    }
}

// Drawing through a window's context changes exactly the pixels where that window shows,
// as the hit test finds them, also after windows moved over it and away again.
TEST_F(GdiDrawTest, AWindowDrawsOnlyWhereItShows) {
    Build(true);
    struct Step {
        const char* what;
        Rect front;
    };
    const Step steps[] = {
        {"front window under the title bar", {150, -12, 250, 60}},
        {"front window over the child", {30, 50, 120, 90}},
        {"front window away again", {150, -12, 250, 60}},
        {"front window over everything", {-20, 0, 260, 330}},
        {"front window off the screen", {300, 400, 350, 450}},
    };
    std::uint16_t color = 0x1111;
    for (const Step& step : steps) {
        const Rect& r = step.front;
        MoveWindow(front, r.left, r.top, r.Width(), r.Height(), false);
        Drain();
        for (Window* w : {window, child, cover, front, hidden}) {
            const std::wstring title = w == child ? L"the child" : WindowText(w);
            SCOPED_TRACE(std::string(step.what) + ", drawing into " +
                         std::string(title.begin(), title.end()));
            const std::vector<std::uint16_t> before(ScreenPixels(),
                                                    ScreenPixels() + ScreenWidth * ScreenHeight);
            color = static_cast<std::uint16_t>(color + 0x0841);
            DeviceContext* dc = GetWindowContext(w);
            FillRect(dc, {-300, -300, 600, 600}, ColorFrom565(color));
            ReleaseContext(w, dc);
            for (int y = 0; y < ScreenHeight; ++y)
                for (int x = 0; x < ScreenWidth; ++x) {
                    const bool shows = WindowFromPoint({x, y}) == w;
                    const std::uint16_t want = shows ? color
                                                     : before[static_cast<std::size_t>(y * ScreenWidth + x)];
                    ASSERT_EQ(ScreenAt(x, y), want) << x << "," << y;
                }
        }
    }
}

}  // namespace
