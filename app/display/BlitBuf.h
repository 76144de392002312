// BlitBuf: the display object. It owns a 16-bit bottom-up DIB section of the drawing
// area's size, selected into a memory device context. To show the picture it lays the
// overlay surface over the background surface (a 0 overlay pixel lets the background show)
// into that bitmap and copies the result to the drawing control, or, where the control may
// write every pixel, straight onto the screen. A full Paint straight onto the screen leaves
// the bitmap behind (dibStale); whatever reads the bitmap brings it up to date first.
// It also draws platform text and resource bitmaps captured back into a surface, and a
// diagnostic test. One static instance; everything runs on the user-interface thread.
#pragma once

#include <cstdint>

#include "gfx/Surface.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

class BlitBuf {
public:
    // Operations table, in slot order.
    virtual void SetSurfaces(tonlark::Surface* backgroundSurface, tonlark::Surface* overlaySurface);
    virtual int32_t Create(int32_t w, int32_t h);
    virtual int32_t Destroy();
    virtual void Paint();
    virtual void PaintRect(int32_t x, int32_t y, int32_t w, int32_t h);
    virtual void SetGdiTextColors(uint16_t fg, uint16_t bg);
    virtual void SetGdiTextColor(uint16_t fg);
    virtual void DrawGdiTextFont(tonlark::Surface* surface, const char* text, int32_t x, int32_t y, int32_t w,
                                 int32_t h);
    virtual void DrawGdiTextAligned(tonlark::Surface* surface, const char* text, int32_t x, int32_t y,
                                    int32_t w, int32_t h, int32_t alignment);
    virtual void DrawGdiText(tonlark::Surface* surface, const char* text, int32_t x, int32_t y, int32_t w,
                             int32_t h);
    virtual void DrawBitmapKeyed(tonlark::Surface* surface, int32_t id, int32_t x, int32_t y, int32_t w,
                                 int32_t h, bool useKey, uint16_t key);
    virtual void DrawBitmap(tonlark::Surface* surface, int32_t id, int32_t x, int32_t y, int32_t w,
                            int32_t h);
    virtual void BlitTest();

private:
    // The DIB's pixel (x, y), as it is.
    uint16_t* DibAt(int32_t x, int32_t y) const;
    // Composes the rectangle straight onto the screen where the control may write every
    // pixel of it, and into the DIB as well when toDib; else into the DIB, then copied from
    // there. Reports whether it went straight onto the screen.
    bool ComposeRect(int32_t x, int32_t y, int32_t w, int32_t h, bool toDib);

public:
    // Copies a rectangle of the composed picture into a surface; with useKey, pixels equal
    // to key are left out.
    void CopyToSurface(tonlark::Surface* surface, int32_t x, int32_t y, int32_t w, int32_t h);
    void CopyToSurfaceKeyed(tonlark::Surface* surface, int32_t x, int32_t y, int32_t w, int32_t h,
                            bool useKey, uint16_t key);
    // Draws the top-left w x h pixels of a bitmap resource at (x, y) of dc.
    static void BlitBitmapResource(plat::DeviceContext* dc, int32_t id, const plat::ResourceTable* inst,
                                   int32_t x, int32_t y, int32_t w, int32_t h);
    // Picture pixel (x, y) of the DIB, brought up to date first: the memory is bottom-up,
    // rows padded to 4 bytes.
    uint16_t* DibPixel(int32_t x, int32_t y);
    // Composes the whole picture into the DIB if a Paint left it behind; every reader of
    // the DIB's pixels (text and bitmaps drawn over it, the captures, DibPixel) calls it.
    void SyncDib();

    plat::Bitmap* dib = nullptr;
    uint16_t* dibPixels = nullptr;  // the DIB's pixel memory, owned by the platform
    int32_t width = 0;
    int32_t height = 0;
    tonlark::Surface* background = nullptr;          // not owned
    tonlark::Surface* overlay = nullptr;             // not owned
    bool Created() const { return dib != nullptr; }  // Create made the DIB and Destroy has not let it go
    // The last full Paint went straight to the screen and not into the DIB, which SyncDib
    // then composes whole.
    bool dibStale = false;
    int32_t staleWidth = 0;  // the size of that Paint's rectangle, at (0, 0)
    int32_t staleHeight = 0;
    bool failCreate = false;  // test seam (the fault plan's): Create fails as if the DIB could not be made
    // Test seam: false keeps the compose to the portable loop of eight pixels a step, which
    // gives the same pixels as the widest one the processor runs.
    bool wideCompose = true;
    plat::DeviceContext* memoryDC = nullptr;
    plat::Font* font = nullptr;
    // Resources from which DrawBitmapKeyed loads bitmaps; null: the program's registered
    // resources.
    const plat::ResourceTable* instance = nullptr;
    plat::Window* window = nullptr;  // the drawing control
};

// The platform colour value (0x00BBGGRR) of an RGB565 colour; the low bits of each 8-bit
// component are 0.
constexpr uint32_t ToColorRef(uint16_t c) {
    const uint32_t red = (c >> 8) & 0xF8;
    const uint32_t green = (c >> 3) & 0xFC;
    const uint32_t blue = (c << 3) & 0xF8;
    return red + green * 256 + blue * 65536;
}
