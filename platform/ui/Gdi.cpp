// Device contexts, DIB sections and resource bitmaps, copies and primitives, painting.
#include "platform/ui/GdiInternal.h"

#include "gfx/Surface.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>

using namespace tonlark;

namespace plat {

namespace {

// Hands out device contexts from a fixed pool and lists the live bitmaps and fonts, so that a
// pointer from a caller is checked before it is used. Drawing code passes a context to
// ResolveTarget, which turns it into a Target: a pixel array with an origin, clip areas and an
// owner index, over the selected bitmap or the shared screen. Window and screen contexts end in
// ReleaseContext, which also presents the screen; memory contexts end in DeleteContext. BeginPaint
// and EndPaint put such a pair around a window's pending update area.
constexpr int MaxContexts = 64;
std::array<DeviceContext, MaxContexts> contexts;
// The font each context starts with. It is not in fonts, so ResetGraphics leaves it alone.
Font stockFont{false, false, true};
std::vector<Bitmap*> bitmaps;  // every live bitmap, so that a reset can free them
std::vector<Font*> fonts;

// Takes the first free slot and resets it, so nothing from its last use carries over. With all 64
// in use it asserts, or returns null where asserts are off.
DeviceContext* AllocateContext(ContextKind kind) {
    for (auto& dc : contexts) {
        if (dc.kind == ContextKind::Free) {
            dc = DeviceContext{};
            dc.kind = kind;
            dc.font = &stockFont;
            return &dc;
        }
    }
    assert(!"device context pool full");
    return nullptr;
}

// Compares addresses only, so a pointer to a deleted bitmap is turned down without being read.
bool LiveBitmap(const Bitmap* b) {
    return b && std::find(bitmaps.begin(), bitmaps.end(), b) != bitmaps.end();
}

bool LiveFont(const Font* f) {
    return f && (f == &stockFont || std::find(fonts.begin(), fonts.end(), f) != fonts.end());
}

Bitmap* NewBitmap(std::int32_t width, std::int32_t height, bool bottomUp) {
    auto* b = new Bitmap;
    b->width = width;
    b->height = height;
    b->bottomUp = bottomUp;
    // Rows are padded to 4 bytes, and the stride is kept in pixels: width 5 gives 12 bytes, so 6
    // pixels.
    b->stridePixels = DibStride(width) / 2;
    b->memory.assign(static_cast<std::size_t>(b->stridePixels) * static_cast<std::size_t>(height), 0);
    bitmaps.push_back(b);
    return b;
}

// True when every pixel of inner lies in outer.
bool Covers(const Rect& outer, const Rect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

bool Target::CanWrite(std::int32_t x, std::int32_t y) const {
    if (!writable.Contains(x, y)) return false;
    // Owner 0 means no ownership test. It also keeps bitmap coordinates from indexing the owner
    // map, which is laid out for the screen.
    return owner == 0 || Ui().owners[static_cast<std::size_t>(y * ScreenWidth + x)] == owner;
}

// Works on the address alone: it must fall in the pool and exactly on a slot boundary. Null and
// foreign pointers are thus refused before anything is read through them.
DeviceContext* LiveContext(DeviceContext* dc) {
    const auto at = reinterpret_cast<std::uintptr_t>(dc);
    const auto base = reinterpret_cast<std::uintptr_t>(contexts.data());
    if (at < base || at >= base + sizeof(contexts) || (at - base) % sizeof(DeviceContext) != 0)
        return nullptr;
    DeviceContext* c = &contexts[(at - base) / sizeof(DeviceContext)];
    return c->kind == ContextKind::Free ? nullptr : c;
}

// Fills t in array coordinates. After false, t may be half filled and must not be used.
bool ResolveTarget(DeviceContext* context, Target& t) {
    DeviceContext* dc = LiveContext(context);
    if (!dc) return false;
    t = Target{};
    switch (dc->kind) {
    case ContextKind::Memory: {
        Bitmap* b = dc->bitmap;
        if (!b) return false;
        t.base = b->memory.data();
        t.width = b->width;
        t.height = b->height;
        t.stride = b->stridePixels;
        t.bottomUp = b->bottomUp;
        t.writable = t.readable = Rect{0, 0, b->width, b->height};
        return true;
    }
    case ContextKind::Screen:
    case ContextKind::Window: {
        t.base = Ui().screen.data();
        t.width = ScreenWidth;
        t.height = ScreenHeight;
        t.stride = ScreenWidth;
        t.screen = true;
        const Rect screen{0, 0, ScreenWidth, ScreenHeight};
        if (dc->kind == ContextKind::Screen) {
            t.writable = t.readable = screen;
            return true;
        }
        // Looked up again on every call, since the window may have gone after the context was
        // acquired.
        Window* w = Live(dc->window);
        if (!w) return false;
        const Rect r = ScreenRect(w);
        // Client pixels become screen pixels by adding the origin: with the window at (100, 50),
        // client (3, 4) is array (103, 54).
        t.originX = r.left;
        t.originY = r.top;
        t.readable = IntersectRect(r, screen);
        // A hidden window can still be read from, but nothing can be written.
        t.writable = IsShown(w) ? t.readable : Rect{};
        if (dc->clipped) {
            // The clip is stored in client pixels, so it moves with the window: columns 10 to 20
            // at left 100 become 110 to 120.
            t.writable = IntersectRect(t.writable, dc->clip.Offset(r.left, r.top));
        }
        t.owner = w->index;
        // A window that owns every pixel it may write has no need of the owner map.
        if (!t.writable.IsEmpty() && Covers(WholeOwnedArea(w), t.writable)) t.owner = 0;
        return true;
    }
    case ContextKind::Free:
        break;
    }
    return false;
}

void PutTargetPixel(Target& t, std::int32_t x, std::int32_t y, std::uint16_t color) {
    const std::int32_t ax = x + t.originX;
    const std::int32_t ay = y + t.originY;
    if (!t.CanWrite(ax, ay)) return;
    *t.At(ax, ay) = color;
    if (t.screen) MarkScreenRows(ay, ay + 1);
}

// ---- contexts ---------------------------------------------------------------------------

DeviceContext* AcquireWindowContext(Window* window, const Rect* clip) {
    Window* w = Live(window);
    if (!w) return nullptr;
    DeviceContext* dc = AllocateContext(ContextKind::Window);
    if (!dc) return nullptr;
    dc->window = w;
    if (clip) {
        dc->clipped = true;
        // Stored as a copy, because BeginPaint passes the address of a local.
        dc->clip = *clip;
    }
    return dc;
}

DeviceContext* GetWindowContext(Window* window) {
    if (!window) return AllocateContext(ContextKind::Screen);
    return AcquireWindowContext(window, nullptr);
}

void ReleaseContext(Window*, DeviceContext* dc) {
    DeviceContext* c = LiveContext(dc);
    // A memory context is left untouched here, and nothing is presented.
    if (!c || c->kind == ContextKind::Memory) return;
    *c = DeviceContext{};
    // What was drawn is shown at once, not only at the next look at the queue: the frame
    // loop may wait on the sound device before it looks again.
    PresentScreen();
}

DeviceContext* CreateMemoryContext(DeviceContext*) { return AllocateContext(ContextKind::Memory); }

bool DeleteContext(DeviceContext* dc) {
    DeviceContext* c = LiveContext(dc);
    if (!c || c->kind != ContextKind::Memory) return false;
    // Unlinked before the slot is cleared; otherwise the bitmap would count as selected and could
    // be neither deleted nor selected elsewhere.
    if (c->bitmap) c->bitmap->selectedIn = nullptr;
    *c = DeviceContext{};
    return true;
}

Bitmap* SelectObject(DeviceContext* dc, Bitmap* bitmap) {
    DeviceContext* c = LiveContext(dc);
    // A null bitmap is refused, so the null returned by a first selection cannot be selected back.
    // DeleteContext is what frees the last bitmap.
    if (!c || c->kind != ContextKind::Memory || !LiveBitmap(bitmap)) return nullptr;
    if (bitmap->selectedIn && bitmap->selectedIn != c) return nullptr;
    Bitmap* old = c->bitmap;
    // The old link is cleared before the new one is set. When the same bitmap is selected again,
    // the reverse order would leave it unmarked, and DeleteObject would free it while in use.
    if (old) old->selectedIn = nullptr;
    c->bitmap = bitmap;
    bitmap->selectedIn = c;
    return old;
}

Font* SelectObject(DeviceContext* dc, Font* font) {
    DeviceContext* c = LiveContext(dc);
    if (!c || !LiveFont(font)) return nullptr;
    Font* old = c->font;
    c->font = font;
    return old;
}

bool DeleteObject(Bitmap* bitmap) {
    if (!LiveBitmap(bitmap) || bitmap->selectedIn) return false;
    bitmaps.erase(std::find(bitmaps.begin(), bitmaps.end(), bitmap));
    delete bitmap;
    return true;
}

bool DeleteObject(Font* font) {
    if (!LiveFont(font) || font->stock) return false;
    // Unlike a bitmap, a font in use can be deleted: contexts holding it fall back to the stock
    // font first, so none keeps a dangling pointer.
    for (auto& dc : contexts)
        if (dc.font == font) dc.font = &stockFont;
    fonts.erase(std::find(fonts.begin(), fonts.end(), font));
    delete font;
    return true;
}

Font* CreateFont(const FontDescription& d) {
    auto* f = new Font;
    // The sign of the height is ignored: -12 and 12 both give the large set, 11 the small one.
    f->large = std::abs(d.height) >= 12;
    f->bold = d.weight >= WeightSemiBold;
    fonts.push_back(f);
    return f;
}

void ResetGraphics() {
    // Contexts go first, as they point to the bitmaps and fonts deleted next. Every pointer handed
    // out earlier is invalid afterwards, DIB pixels included.
    for (auto& dc : contexts) dc = DeviceContext{};
    for (Bitmap* b : bitmaps) delete b;
    bitmaps.clear();
    for (Font* f : fonts) delete f;
    fonts.clear();
}

// ---- bitmaps ----------------------------------------------------------------------------

Bitmap* CreateDibSection(DeviceContext*, const DibHeader& h, void** pixels) {
    if (pixels) *pixels = nullptr;
    const std::int32_t height = h.height < 0 ? -h.height : h.height;
    // The width limit matters beyond this function: CopyBits sends rows through a buffer of 4096
    // pixels.
    const bool supported = h.headerSize >= 40 && h.planes == 1 && h.bitsPerPixel == 16 &&
                           h.compression == DibBitFields && h.redMask == 0xF800 && h.greenMask == 0x07E0 &&
                           h.blueMask == 0x001F && h.width >= 1 && h.width <= 4096 && height >= 1 &&
                           height <= 4096;
    if (!supported) return nullptr;
    // The sign of the height sets only the row order: -32 gives 32 rows, top-down.
    Bitmap* b = NewBitmap(h.width, height, h.height > 0);
    if (pixels) *pixels = b->memory.data();
    return b;
}

Size ResourceSize(const BitmapResource& res) {
    if (res.format == BitmapFormat::Rgb24Picture) {
        // The empty size makes every later ResourcePixel call fail its range test.
        if (!res.bytes) return {};
        const Rgb24Picture picture = Rgb24Picture::Read(res.bytes);
        return {picture.width, picture.height};
    }
    return {res.width, res.height};
}

// On false, out keeps its old value.
bool ResourcePixel(const BitmapResource& res, std::int32_t x, std::int32_t y, std::uint16_t& out) {
    const Size size = ResourceSize(res);
    if (x < 0 || y < 0 || x >= size.width || y >= size.height) return false;
    switch (res.format) {
    case BitmapFormat::Rgb565:
        if (!res.rgb565) return false;
        out = res.rgb565[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
                         static_cast<std::size_t>(x)];
        return true;
    case BitmapFormat::Rgb24Picture: {
        if (!res.bytes) return false;
        const Rgb24Picture picture = Rgb24Picture::Read(res.bytes);
        if (picture.bytesPerPixel != 3) return false;
        const std::uint8_t* p = picture.pixels +
                                (static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
                                 static_cast<std::size_t>(x)) *
                                    3;
        out = Rgb565(p[0], p[1], p[2]);
        return true;
    }
    case BitmapFormat::Indexed4: {
        if (!res.bytes || !res.palette) return false;
        // Two pixels share a byte and an odd width rounds up, so a row of 5 pixels takes 3 bytes.
        const std::size_t rowBytes = static_cast<std::size_t>(size.width + 1) / 2;
        const std::uint8_t byte =
            res.bytes[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) / 2];
        // The left pixel of a pair is in the high four bits: x = 3 reads the low half of byte 1.
        const unsigned index = (x % 2 == 0) ? (byte >> 4) : (byte & 0xFu);
        out = ColorTo565(res.palette[index]);
        return true;
    }
    }
    return false;
}

Bitmap* LoadBitmap(std::uint16_t resourceId) {
    const BitmapResource* res = FindBitmap(resourceId);
    if (!res) return nullptr;
    const Size size = ResourceSize(*res);
    if (size.width < 1 || size.height < 1 || size.width > 4096 || size.height > 4096) return nullptr;
    std::uint16_t probe = 0;
    // Missing data or an unsupported format fails at any pixel, so one test before allocating is
    // enough and the loop can ignore the results.
    if (!ResourcePixel(*res, 0, 0, probe)) return nullptr;
    Bitmap* b = NewBitmap(size.width, size.height, false);
    for (std::int32_t y = 0; y < size.height; ++y)
        for (std::int32_t x = 0; x < size.width; ++x)
            ResourcePixel(*res, x, y, b->memory[static_cast<std::size_t>(y * b->stridePixels + x)]);
    return b;
}

Size GetBitmapSize(const Bitmap* bitmap) {
    if (!LiveBitmap(bitmap)) return {};
    return {bitmap->width, bitmap->height};
}

// ---- painting ---------------------------------------------------------------------------

DeviceContext* BeginPaint(Window* window, PaintInfo& paint) {
    paint = PaintInfo{};
    Window* w = Live(window);
    if (!w) return nullptr;
    const Rect area = IntersectRect(w->update, GetClientRect(w));
    const bool erase = w->erase;
    // Cleared before drawing starts, so an area added to update while painting stays pending for
    // the next paint.
    w->update = {};
    w->erase = false;
    paint.area = area;
    paint.dc = AcquireWindowContext(w, &area);
    // The erase request is used up even when there is no background colour or the area is empty;
    // erased then stays unset.
    if (erase && w->background != NoColor && !area.IsEmpty()) {
        FillRect(paint.dc, area, w->background);
        paint.erased = true;
    }
    return paint.dc;
}

// A null context, left by a failed BeginPaint, is ignored by ReleaseContext.
void EndPaint(Window* window, const PaintInfo& paint) { ReleaseContext(window, paint.dc); }

}  // namespace plat
