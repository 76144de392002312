// The display: composition of the two surfaces into the DIB, the copy to the drawing
// control, the platform text and bitmap drawing captured into surfaces, and the test.
#include "gfx/display/BlitBuf.h"

#include <cstring>
#include <cwchar>

#include "platform/ui/WideText.h"

uint16_t* BlitBuf::DibPixel(int32_t x, int32_t y) const {
    const int32_t stride = plat::DibStride(width) / 2;
    return dibPixels + static_cast<ptrdiff_t>(height - 1 - y) * stride + x;
}

void BlitBuf::SetSurfaces(Surface* backgroundSurface, Surface* overlaySurface) {
    background = backgroundSurface;
    overlay = overlaySurface;
}

int32_t BlitBuf::Create(int32_t w, int32_t h) {
    if (created) return 0;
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
    created = true;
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
    created = false;
    return 0;
}

// Like PaintRect, nothing while not created (Destroy also lets go of the surfaces).
void BlitBuf::Paint() {
    if (!created) return;
    PaintRect(0, 0, background->width, background->height);
}

namespace {

// Eight pixels at a time, in the compiler's portable vector form.
using Pixels8 = uint16_t __attribute__((vector_size(16)));

Pixels8 Compose8(const uint16_t* over, const uint16_t* back) {
    Pixels8 p, b;
    std::memcpy(&p, over, sizeof p);
    std::memcpy(&b, back, sizeof b);
    const Pixels8 showBack = reinterpret_cast<Pixels8>(p == 0);  // all ones where p is 0
    return p | (b & showBack);
}

// One row of the compose rule: the overlay pixel where it is not 0, else the background's.
// The rows never overlap (the DIB's memory is the platform's). Sixteen pixels are read
// before any of them is written, so that no read waits on the write before it.
void ComposeRow(const uint16_t* over, const uint16_t* back, uint16_t* out, int32_t count) {
    int32_t j = 0;
    for (; j + 16 <= count; j += 16) {
        const Pixels8 low = Compose8(over + j, back + j);
        const Pixels8 high = Compose8(over + j + 8, back + j + 8);
        std::memcpy(out + j, &low, sizeof low);
        std::memcpy(out + j + 8, &high, sizeof high);
    }
    for (; j < count; ++j) out[j] = over[j] != 0 ? over[j] : back[j];
}

}  // namespace

// The compose rule: the overlay wins wherever its pixel is not 0; elsewhere the
// background shows (so black in the background stays black). Picture row y goes to DIB
// memory row height - 1 - y.
void BlitBuf::PaintRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!created) return;
    for (int32_t i = 0; i < h; ++i) {
        overlay->SelectRow(y + i);
        background->SelectRow(y + i);
        ComposeRow(overlay->pixels + overlay->rowStart + x,
                   background->pixels + background->rowStart + x, DibPixel(x, y + i), w);
    }
    plat::DeviceContext* dc = plat::GetWindowContext(window);
    plat::CopyBits(dc, x, y, w, h, memoryDC, x, y);
    plat::ReleaseContext(window, dc);
}

void BlitBuf::SetGdiTextColors(uint16_t fg, uint16_t bg) {
    plat::SetTextColor(memoryDC, ToColorRef(fg));
    plat::SetBackgroundColor(memoryDC, ToColorRef(bg));
}

void BlitBuf::SetGdiTextColor(uint16_t fg) {
    plat::SetTextColor(memoryDC, ToColorRef(fg));
    plat::SetBackgroundMode(memoryDC, plat::BackgroundMode::Transparent);
}

void BlitBuf::DrawGdiTextFont(Surface* surface, const char* text, int32_t x, int32_t y,
                              int32_t w, int32_t h) {
    plat::Font* previous = plat::SelectObject(memoryDC, font);
    DrawGdiTextAligned(surface, text, x, y, w, h, -1);
    plat::SelectObject(memoryDC, previous);
}

// Composes the rectangle afresh, draws the text over it in the DIB, and captures the
// result into the surface; at most the first 80 characters are drawn.
void BlitBuf::DrawGdiTextAligned(Surface* surface, const char* text, int32_t x, int32_t y,
                                 int32_t w, int32_t h, int32_t alignment) {
    plat::Rect rect{x, y, x + w, y + h};
    wchar_t wide[81];
    WidenText(text, wide);  // at most 80 characters
    PaintRect(x, y, w, h);
    uint32_t format = plat::TextNoClip | plat::TextBottom;
    if (alignment != -1) format |= plat::TextRight;
    plat::DrawText(memoryDC, wide, static_cast<int>(std::wcslen(wide)), &rect, format);
    CopyToSurface(surface, x, y, w, h);
    PaintRect(x, y, w, h);
}

void BlitBuf::DrawGdiText(Surface* surface, const char* text, int32_t x, int32_t y, int32_t w,
                          int32_t h) {
    DrawGdiTextAligned(surface, text, x, y, w, h, -1);
}

void BlitBuf::DrawBitmapKeyed(Surface* surface, int32_t id, int32_t x, int32_t y, int32_t w,
                              int32_t h, bool useKey, uint16_t key) {
    BlitBitmapResource(memoryDC, id, instance, x, y, w, h);
    CopyToSurfaceKeyed(surface, x, y, w, h, useKey, key);
}

void BlitBuf::DrawBitmap(Surface* surface, int32_t id, int32_t x, int32_t y, int32_t w,
                         int32_t h) {
    DrawBitmapKeyed(surface, id, x, y, w, h, false, 0);
}

void BlitBuf::BlitTest() {
    if (!created) return;
    SetGdiTextColors(0x001F, 0xFFFF);
    DrawGdiText(overlay, "BlitTest: Blue on White, Overlay", 10, 40, 220, 40);
    overlay->CharTest();
    PaintRect(7, 37, 223, 43);
}

void BlitBuf::CopyToSurface(Surface* surface, int32_t x, int32_t y, int32_t w, int32_t h) {
    CopyToSurfaceKeyed(surface, x, y, w, h, false, 0);
}

void BlitBuf::CopyToSurfaceKeyed(Surface* surface, int32_t x, int32_t y, int32_t w, int32_t h,
                                 bool useKey, uint16_t key) {
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j) {
            const uint16_t p = *DibPixel(x + j, y + i);
            if (!(useKey && p == key)) surface->PutPixel(x + j, y + i, p);
        }
}

void BlitBuf::BlitBitmapResource(plat::DeviceContext* dc, int32_t id,
                                 const plat::ResourceTable* inst, int32_t x, int32_t y,
                                 int32_t w, int32_t h) {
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
