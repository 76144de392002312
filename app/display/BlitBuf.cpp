// The display: composition of the two surfaces into the DIB, the copy to the drawing
// control, the platform text and bitmap drawing captured into surfaces, and the test.
#include "app/display/BlitBuf.h"

#include <cstring>
#include <cwchar>

#include "platform/ui/WideText.h"

using namespace tonlark;

uint16_t* BlitBuf::DibAt(int32_t x, int32_t y) const {
    const int32_t stride = plat::DibStride(width) / 2;
    return dibPixels + static_cast<ptrdiff_t>(height - 1 - y) * stride + x;
}

uint16_t* BlitBuf::DibPixel(int32_t x, int32_t y) {
    SyncDib();
    return DibAt(x, y);
}

// The DIB follows the surfaces it was painted from.
void BlitBuf::SetSurfaces(Surface* backgroundSurface, Surface* overlaySurface) {
    SyncDib();
    background = backgroundSurface;
    overlay = overlaySurface;
}

int32_t BlitBuf::Create(int32_t w, int32_t h) {
    if (Created()) return 0;
    plat::DibHeader header;
    header.width = w;
    header.height = h;  // positive: bottom-up
    plat::DeviceContext* screen = plat::GetWindowContext(nullptr);
    void* pixels = nullptr;
    plat::Bitmap* bitmap = failCreate ? nullptr : plat::CreateDibSection(screen, header, &pixels);
    plat::ReleaseContext(nullptr, screen);
    if (!bitmap || !pixels) return 2;
    dib = bitmap;
    dibPixels = static_cast<uint16_t*>(pixels);
    memoryDC = plat::CreateMemoryContext(nullptr);
    plat::SelectObject(memoryDC, dib);
    width = w;
    height = h;
    plat::FontDescription description;
    description.height = 20;
    description.width = 8;
    description.weight = plat::WeightSemiBold;
    std::wcsncpy(description.faceName, L"Bookdings", plat::MaxFaceName - 1);
    font = plat::CreateFont(description);
    return 0;
}

int32_t BlitBuf::Destroy() {
    if (memoryDC) plat::DeleteContext(memoryDC);
    if (dib) plat::DeleteObject(dib);
    if (font) plat::DeleteObject(font);
    background = nullptr;
    overlay = nullptr;
    memoryDC = nullptr;
    dib = nullptr;
    dibPixels = nullptr;
    font = nullptr;
    dibStale = false;
    return 0;
}

namespace {

// Eight pixels at a time, in the compiler's portable vector form; loaded and stored with
// memcpy, so they may lie anywhere a pixel may and alias any pixel array.
using Pixels8 = uint16_t __attribute__((vector_size(16)));

void Store8(uint16_t* to, Pixels8 p) { std::memcpy(to, &p, sizeof p); }

Pixels8 Compose8(const uint16_t* over, const uint16_t* back) {
    Pixels8 p, b;
    std::memcpy(&p, over, sizeof p);
    std::memcpy(&b, back, sizeof b);
    const Pixels8 showBack = reinterpret_cast<Pixels8>(p == 0);  // all ones where p is 0
    return p | (b & showBack);
}

// One row of the compose rule: the overlay pixel where it is not 0, else the background's,
// into out and, when shown is not null, also into shown (the row's pixels on the screen).
// The rows never overlap (the DIB's memory and the screen are the platform's). Sixteen
// pixels are read before any of them is written, so that no read waits on the write before
// it.
void ComposeRow(const uint16_t* over, const uint16_t* back, uint16_t* out, uint16_t* shown, int32_t count) {
    int32_t j = 0;
    if (shown) {
        for (; j + 16 <= count; j += 16) {
            const Pixels8 low = Compose8(over + j, back + j);
            const Pixels8 high = Compose8(over + j + 8, back + j + 8);
            Store8(out + j, low);
            Store8(out + j + 8, high);
            Store8(shown + j, low);
            Store8(shown + j + 8, high);
        }
        for (; j < count; ++j) out[j] = shown[j] = over[j] != 0 ? over[j] : back[j];
        return;
    }
    for (; j + 16 <= count; j += 16) {
        const Pixels8 low = Compose8(over + j, back + j);
        const Pixels8 high = Compose8(over + j + 8, back + j + 8);
        Store8(out + j, low);
        Store8(out + j + 8, high);
    }
    for (; j < count; ++j) out[j] = over[j] != 0 ? over[j] : back[j];
}

// A rectangle to compose: its first row in each array and the step to the next row (the
// DIB's rows go upwards in memory); shown, when not null, is the screen's copy.
struct ComposeRows {
    const uint16_t* over;
    ptrdiff_t overStride;
    const uint16_t* back;
    ptrdiff_t backStride;
    uint16_t* out;
    ptrdiff_t outStride;
    uint16_t* shown;
    ptrdiff_t shownStride;
    int32_t count;  // pixels a row
    int32_t rows;
};

void Compose(const ComposeRows& r) {
    for (int32_t i = 0; i < r.rows; ++i)
        ComposeRow(r.over + i * r.overStride, r.back + i * r.backStride, r.out + i * r.outStride,
                   r.shown ? r.shown + i * r.shownStride : nullptr, r.count);
}

#if defined(__x86_64__)
// Sixteen pixels to a 32-byte register: half the stores of the portable loop, which is what
// bounds this loop.
using Pixels16 = uint16_t __attribute__((vector_size(32)));

// Sixteen pixels from and to any 2-byte aligned place: memcpy says so to every compiler
// (one unaligned 32-byte load or store), where a less aligned vector type would not.
__attribute__((target("avx2"), always_inline)) inline Pixels16 Load16(const uint16_t* at) {
    Pixels16 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
__attribute__((target("avx2"), always_inline)) inline void Store16(uint16_t* at, Pixels16 v) {
    std::memcpy(at, &v, sizeof v);
}

template <bool Shown>
__attribute__((target("avx2"))) void ComposeAvx2Rows(const ComposeRows& r) {
    // Locals, as the stores may alias anything, r too.
    const uint16_t* over = r.over;
    const uint16_t* back = r.back;
    uint16_t* out = r.out;
    uint16_t* shown = r.shown;
    const ptrdiff_t overStride = r.overStride, backStride = r.backStride;
    const ptrdiff_t outStride = r.outStride, shownStride = Shown ? r.shownStride : 0;
    const int32_t count = r.count, rows = r.rows;
    for (int32_t i = 0; i < rows;
         ++i, over += overStride, back += backStride, out += outStride, shown += shownStride) {
        int32_t j = 0;
        for (; j + 16 <= count; j += 16) {
            const Pixels16 p = Load16(over + j);
            const Pixels16 b = Load16(back + j);
            const Pixels16 c = p | (b & reinterpret_cast<Pixels16>(p == 0));
            Store16(out + j, c);
            if (Shown) Store16(shown + j, c);
        }
        for (; j < count; ++j) {
            out[j] = over[j] != 0 ? over[j] : back[j];
            if (Shown) shown[j] = out[j];
        }
    }
}

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

// The widest loop the processor runs, unless wide is false.
void ComposeBest(const ComposeRows& r, bool wide) {
#if defined(__x86_64__)
    static const bool avx2 = HasAvx2();
    if (wide && avx2) {
        if (r.shown)
            ComposeAvx2Rows<true>(r);
        else
            ComposeAvx2Rows<false>(r);
        return;
    }
#else
    (void)wide;
#endif
    Compose(r);
}

}  // namespace

// The compose rule: the overlay wins wherever its pixel is not 0; elsewhere the
// background shows (so black in the background stays black). Picture row y goes to DIB
// memory row height - 1 - y. When the drawing control may write every pixel of the
// rectangle (no window over it, nothing cut off), each row is composed onto the screen, and
// into the DIB in the same pass when toDib, so the picture is read once and written once to
// each; else the DIB is composed and then copied, which writes only the control's own
// pixels.
bool BlitBuf::ComposeRect(int32_t x, int32_t y, int32_t w, int32_t h, bool toDib) {
    const uint16_t* over = overlay->pixels + static_cast<ptrdiff_t>(y) * overlay->width + x;
    const uint16_t* back = background->pixels + static_cast<ptrdiff_t>(y) * background->width + x;
    uint16_t* out = DibAt(x, y);
    const ptrdiff_t outStride = -static_cast<ptrdiff_t>(plat::DibStride(width) / 2);
    plat::DeviceContext* dc = plat::GetWindowContext(window);
    ptrdiff_t shownStride = 0;
    uint16_t* shown = x >= 0 && y >= 0 && x + w <= width && y + h <= height
                          ? plat::WritablePixels(dc, x, y, w, h, shownStride)
                          : nullptr;
    if (shown && !toDib)
        ComposeBest({over, overlay->width, back, background->width, shown, shownStride, nullptr, 0, w, h},
                    wideCompose);
    else
        ComposeBest({over, overlay->width, back, background->width, out, outStride, shown, shownStride, w, h},
                    wideCompose);
    if (!shown) plat::CopyBits(dc, x, y, w, h, memoryDC, x, y);
    plat::ReleaseContext(window, dc);
    // The row cursors end on the last row composed, as the display's row walk leaves them.
    if (h > 0) {
        overlay->SelectRow(y + h - 1);
        background->SelectRow(y + h - 1);
    }
    return shown != nullptr;
}

// Like PaintRect, nothing while not created (Destroy also lets go of the surfaces). Straight
// onto the screen the picture goes there alone, half the stores, and the DIB waits for a
// reader; through the DIB it is whole and current again.
void BlitBuf::Paint() {
    if (!Created()) return;
    staleWidth = background->width;
    staleHeight = background->height;
    dibStale = ComposeRect(0, 0, staleWidth, staleHeight, false);
}

// A DIB left behind stays so (SyncDib composes all of it), but for the rectangle when it
// has to be copied from there.
void BlitBuf::PaintRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!Created()) return;
    ComposeRect(x, y, w, h, !dibStale);
}

void BlitBuf::SyncDib() {
    if (!Created() || !dibStale) return;
    dibStale = false;
    ComposeBest({overlay->pixels, overlay->width, background->pixels, background->width, DibAt(0, 0),
                 -static_cast<ptrdiff_t>(plat::DibStride(width) / 2), nullptr, 0, staleWidth, staleHeight},
                wideCompose);
}

void BlitBuf::SetGdiTextColors(uint16_t fg, uint16_t bg) {
    plat::SetTextColor(memoryDC, ToColorRef(fg));
    plat::SetBackgroundColor(memoryDC, ToColorRef(bg));
}

void BlitBuf::SetGdiTextColor(uint16_t fg) {
    plat::SetTextColor(memoryDC, ToColorRef(fg));
    plat::SetBackgroundMode(memoryDC, plat::BackgroundMode::Transparent);
}

void BlitBuf::DrawGdiTextFont(Surface* surface, const char* text, int32_t x, int32_t y, int32_t w,
                              int32_t h) {
    plat::Font* previous = plat::SelectObject(memoryDC, font);
    DrawGdiTextAligned(surface, text, x, y, w, h, -1);
    plat::SelectObject(memoryDC, previous);
}

// Composes the rectangle afresh, draws the text over it in the DIB, and captures the
// result into the surface; at most the first 80 characters are drawn.
void BlitBuf::DrawGdiTextAligned(Surface* surface, const char* text, int32_t x, int32_t y, int32_t w,
                                 int32_t h, int32_t alignment) {
    plat::Rect rect{x, y, x + w, y + h};
    wchar_t wide[81];
    WidenText(text, wide);  // at most 80 characters
    SyncDib();              // the text may reach beyond the rectangle, over the rest of the picture
    PaintRect(x, y, w, h);
    uint32_t format = plat::TextNoClip | plat::TextBottom;
    if (alignment != -1) format |= plat::TextRight;
    plat::DrawText(memoryDC, wide, static_cast<int>(std::wcslen(wide)), &rect, format);
    CopyToSurface(surface, x, y, w, h);
    PaintRect(x, y, w, h);
}

void BlitBuf::DrawGdiText(Surface* surface, const char* text, int32_t x, int32_t y, int32_t w, int32_t h) {
    DrawGdiTextAligned(surface, text, x, y, w, h, -1);
}

void BlitBuf::DrawBitmapKeyed(Surface* surface, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h,
                              bool useKey, uint16_t key) {
    SyncDib();  // a bitmap smaller than the rectangle leaves the picture there
    BlitBitmapResource(memoryDC, id, instance, x, y, w, h);
    CopyToSurfaceKeyed(surface, x, y, w, h, useKey, key);
}

void BlitBuf::DrawBitmap(Surface* surface, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    DrawBitmapKeyed(surface, id, x, y, w, h, false, 0);
}

void BlitBuf::BlitTest() {
    if (!Created()) return;
    SetGdiTextColors(0x001F, 0xFFFF);
    DrawGdiText(overlay, "BlitTest: Blue on White, Overlay", 10, 40, 220, 40);
    overlay->CharTest();
    PaintRect(7, 37, 223, 43);
}

void BlitBuf::CopyToSurface(Surface* surface, int32_t x, int32_t y, int32_t w, int32_t h) {
    CopyToSurfaceKeyed(surface, x, y, w, h, false, 0);
}

void BlitBuf::CopyToSurfaceKeyed(Surface* surface, int32_t x, int32_t y, int32_t w, int32_t h, bool useKey,
                                 uint16_t key) {
    SyncDib();
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j) {
            const uint16_t p = *DibAt(x + j, y + i);
            if (!(useKey && p == key)) surface->PutPixel(x + j, y + i, p);
        }
}

void BlitBuf::BlitBitmapResource(plat::DeviceContext* dc, int32_t id, const plat::ResourceTable* inst,
                                 int32_t x, int32_t y, int32_t w, int32_t h) {
    // Bitmaps come from the given resources while they are looked up, else from the
    // program's registered ones.
    const plat::ResourceTable* previous = nullptr;
    if (inst) previous = plat::RegisterResources(inst);
    plat::Bitmap* bitmap = plat::LoadBitmap(static_cast<uint16_t>(id));
    if (inst) plat::RegisterResources(previous);
    if (!bitmap) return;
    plat::DeviceContext* source = plat::CreateMemoryContext(nullptr);
    plat::SelectObject(source, bitmap);
    plat::CopyBits(dc, x, y, w, h, source, 0, 0);
    plat::SelectObject(source, static_cast<plat::Bitmap*>(nullptr));
    plat::DeleteContext(source);
    plat::DeleteObject(bitmap);
}
