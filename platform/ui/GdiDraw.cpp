// Rectangle copies between contexts, the primitives controls draw with, and icons.
#include "platform/ui/GdiInternal.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace plat {

// ---- spans ------------------------------------------------------------------------------

namespace {

// Eight pixels, and sixteen owner marks, at a time in the compiler's portable vector form.
using Pixels8 = std::uint16_t __attribute__((vector_size(16)));
using Marks16 = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t MarkBlock = 16;

// The pixels a span writes: a row of another array, or one colour.
struct RowPixels {
    const std::uint16_t* from;
    Pixels8 Eight(std::size_t k) const {
        Pixels8 p;
        std::memcpy(&p, from + k, sizeof p);
        return p;
    }
    std::uint16_t One(std::size_t k) const { return from[k]; }
};

struct ColorPixels {
    std::uint16_t color;
    Pixels8 eight;
    explicit ColorPixels(std::uint16_t c) : color(c), eight(Pixels8{} + c) {}
    Pixels8 Eight(std::size_t) const { return eight; }
    std::uint16_t One(std::size_t) const { return color; }
};

enum class Owned { All, None, Some };

// Whether the sixteen marks from owner on are all self, none of them, or some.
Owned BlockOwned(const std::uint8_t* owner, std::uint8_t self) {
    Marks16 marks;
    std::memcpy(&marks, owner, sizeof marks);
    const auto mine = marks == (Marks16{} + self);  // all ones where the mark is self
    std::uint64_t halves[2];
    static_assert(sizeof halves == sizeof mine);
    std::memcpy(halves, &mine, sizeof halves);
    if ((halves[0] & halves[1]) == ~std::uint64_t{0}) return Owned::All;
    if ((halves[0] | halves[1]) == 0) return Owned::None;
    return Owned::Some;
}

// Sixteen pixels: both loads before both stores. Storing each eight before loading the
// next can make a load wait on the store before it when their addresses agree in the low
// bits, as the rows of two arrays often do; measured, that made the copy twice as slow.
template <class Source>
void WriteSixteen(const Source& source, std::uint16_t* to, std::size_t k) {
    const Pixels8 low = source.Eight(k);
    const Pixels8 high = source.Eight(k + 8);
    std::memcpy(to + k, &low, sizeof low);
    std::memcpy(to + k + 8, &high, sizeof high);
}

// Ownership is decided sixteen pixels at a time: a window's pixels form rectangles, so
// nearly every block is wholly its own or wholly another's, and only blocks across an
// edge go pixel by pixel.
template <class Source>
bool WriteSpan(const Source& source, std::uint16_t* to, const std::uint8_t* owner, std::uint8_t self,
               std::size_t count) {
    std::size_t k = 0;
    if (!owner) {
        for (; k + MarkBlock <= count; k += MarkBlock) WriteSixteen(source, to, k);
        for (; k < count; ++k) to[k] = source.One(k);
        return count > 0;
    }
    bool wrote = false;
    for (; k + MarkBlock <= count; k += MarkBlock) {
        switch (BlockOwned(owner + k, self)) {
        case Owned::All:
            WriteSixteen(source, to, k);
            wrote = true;
            break;
        case Owned::None:
            break;
        case Owned::Some:
            for (std::size_t i = k; i < k + MarkBlock; ++i) {
                if (owner[i] != self) continue;
                to[i] = source.One(i);
                wrote = true;
            }
            break;
        }
    }
    for (; k < count; ++k) {
        if (owner[k] != self) continue;
        to[k] = source.One(k);
        wrote = true;
    }
    return wrote;
}

// v + by, kept within the 32-bit range (a rectangle may reach far off the array).
std::int32_t Shifted(std::int32_t v, std::int32_t by) {
    const std::int64_t sum = std::int64_t{v} + by;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

}  // namespace

bool CopySpan(const std::uint16_t* from, std::uint16_t* to, const std::uint8_t* owner, std::uint8_t self,
              std::size_t count) {
    return WriteSpan(RowPixels{from}, to, owner, self, count);
}

bool FillSpan(std::uint16_t color, std::uint16_t* to, const std::uint8_t* owner, std::uint8_t self,
              std::size_t count) {
    return WriteSpan(ColorPixels{color}, to, owner, self, count);
}

// ---- copies and primitives --------------------------------------------------------------

bool CopyBits(DeviceContext* dst, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
              DeviceContext* src, std::int32_t sx, std::int32_t sy) {
    Target d;
    Target s;
    if (!LiveContext(dst) || !LiveContext(src)) return false;
    if (!ResolveTarget(dst, d) || !ResolveTarget(src, s)) return true;  // nothing to copy
    if (width <= 0 || height <= 0) return true;
    // The columns j that are both readable in the source and writable in the destination.
    const std::int32_t dx = x + d.originX;  // destination array x of column 0
    const std::int32_t sx0 = sx + s.originX;
    const std::int32_t j0 = std::max({0, d.writable.left - dx, s.readable.left - sx0});
    const std::int32_t j1 = std::min({width, d.writable.right - dx, s.readable.right - sx0});
    if (j1 <= j0) return true;
    const auto* owners = Ui().owners.data();
    // Within one pixel array the rows go in the order that keeps an overlapping copy
    // correct, each through a buffer (a row may overlap itself). Between two arrays, the
    // display's every-frame case, rows are read where they lie.
    // (Bitmaps are at most 4096 pixels wide; the buffer lives on, as copies are frequent.)
    static std::array<std::uint16_t, 4096> buffer;
    const std::size_t count = static_cast<std::size_t>(j1 - j0);
    const bool sameArray = d.base == s.base;
    const bool upward = sameArray && y + d.originY > sy + s.originY;
    for (std::int32_t n = 0; n < height; ++n) {
        const std::int32_t i = upward ? height - 1 - n : n;
        const std::int32_t sy1 = sy + i + s.originY;
        const std::int32_t dy1 = y + i + d.originY;
        if (sy1 < s.readable.top || sy1 >= s.readable.bottom) continue;
        if (dy1 < d.writable.top || dy1 >= d.writable.bottom) continue;
        const std::uint16_t* row = s.At(sx0 + j0, sy1);
        if (sameArray) {
            std::copy_n(row, count, buffer.data());
            row = buffer.data();
        }
        // The display's every-frame copy to the screen. A window that owns all it may write
        // comes without an owner mark (ResolveTarget), so its rows are plain copies.
        const std::uint8_t* owner = d.owner ? owners + dy1 * ScreenWidth + dx + j0 : nullptr;
        CopySpan(row, d.At(dx + j0, dy1), owner, d.owner, count);
        if (d.screen) MarkScreenRows(dy1, dy1 + 1);
    }
    return true;
}

std::uint16_t* WritablePixels(DeviceContext* dc, std::int32_t x, std::int32_t y, std::int32_t width,
                              std::int32_t height, std::ptrdiff_t& stride) {
    Target t;
    if (width <= 0 || height <= 0 || !ResolveTarget(dc, t) || t.owner != 0) return nullptr;
    const Rect r{Shifted(x, t.originX), Shifted(y, t.originY), Shifted(Shifted(x, width), t.originX),
                 Shifted(Shifted(y, height), t.originY)};
    if (IntersectRect(r, t.writable) != r) return nullptr;
    if (t.screen) MarkScreenRows(r.top, r.bottom);
    stride = t.bottomUp ? -t.stride : t.stride;
    return t.At(r.left, r.top);
}

void FillRect(DeviceContext* dc, const Rect& rect, ColorRef color) {
    Target t;
    if (!ResolveTarget(dc, t)) return;
    // The rectangle in array pixels, cut to what may be written, one span a row.
    const Rect shifted{Shifted(rect.left, t.originX), Shifted(rect.top, t.originY),
                       Shifted(rect.right, t.originX), Shifted(rect.bottom, t.originY)};
    const Rect r = IntersectRect(shifted, t.writable);
    const std::uint16_t c = ColorTo565(color);
    const auto* owners = Ui().owners.data();
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
        const std::uint8_t* owner = t.owner ? owners + y * ScreenWidth + r.left : nullptr;
        if (FillSpan(c, t.At(r.left, y), owner, t.owner, static_cast<std::size_t>(r.Width())) && t.screen) {
            MarkScreenRows(y, y + 1);
        }
    }
}

void FrameRect(DeviceContext* dc, const Rect& r, ColorRef color) {
    if (r.IsEmpty()) return;
    FillRect(dc, {r.left, r.top, r.right, r.top + 1}, color);
    FillRect(dc, {r.left, r.bottom - 1, r.right, r.bottom}, color);
    FillRect(dc, {r.left, r.top, r.left + 1, r.bottom}, color);
    FillRect(dc, {r.right - 1, r.top, r.right, r.bottom}, color);
}

void DrawLine(DeviceContext* dc, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              ColorRef color) {
    Target t;
    if (!ResolveTarget(dc, t)) return;
    const std::uint16_t c = ColorTo565(color);
    const std::int32_t dx = std::abs(x1 - x0);
    const std::int32_t dy = -std::abs(y1 - y0);
    const std::int32_t stepX = x0 < x1 ? 1 : -1;
    const std::int32_t stepY = y0 < y1 ? 1 : -1;
    std::int32_t err = dx + dy;
    for (;;) {
        PutTargetPixel(t, x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        const std::int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += stepX;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += stepY;
        }
    }
}

void SetPixel(DeviceContext* dc, std::int32_t x, std::int32_t y, ColorRef color) {
    Target t;
    if (ResolveTarget(dc, t)) PutTargetPixel(t, x, y, ColorTo565(color));
}

ColorRef GetPixel(DeviceContext* dc, std::int32_t x, std::int32_t y) {
    Target t;
    if (!ResolveTarget(dc, t)) return NoColor;
    const std::int32_t ax = x + t.originX;
    const std::int32_t ay = y + t.originY;
    if (!t.CanRead(ax, ay)) return NoColor;
    return ColorFrom565(*t.At(ax, ay));
}

bool DrawIcon(DeviceContext* dc, std::int32_t x, std::int32_t y, std::uint16_t iconId, std::int32_t size) {
    const IconResource* icon = FindIcon(iconId);
    if (!icon || icon->images.empty()) return false;
    const IconImage* best = nullptr;
    std::int32_t bestDistance = 0;
    for (const IconImage& image : icon->images) {
        if (!image.image) continue;
        const std::int32_t distance = std::abs(ResourceSize(*image.image).width - size);
        if (!best || distance < bestDistance) {
            best = &image;
            bestDistance = distance;
        }
    }
    if (!best) return false;
    Target t;
    if (!ResolveTarget(dc, t)) return true;
    const Size s = ResourceSize(*best->image);
    for (std::int32_t j = 0; j < s.height; ++j) {
        for (std::int32_t i = 0; i < s.width; ++i) {
            std::uint16_t p = 0;
            if (!ResourcePixel(*best->image, i, j, p)) continue;
            if (best->keyed && p == best->key) continue;
            PutTargetPixel(t, x + i, y + j, p);
        }
    }
    return true;
}

}  // namespace plat
