// The surface's primitives. Each writes the array directly, one 16-bit store per pixel.
#include "gfx/Surface.h"

#include <cassert>
#include <cstdlib>

namespace tonlark {

// Stores the geometry as given, with no checks. The primitives take their row length from width
// and their assertions from pixelCount, so these change together here.
int32_t Surface::Init(int32_t surfaceWidth, int32_t surfaceHeight, uint16_t* pixelArray) {
    width = surfaceWidth;
    height = surfaceHeight;
    pixels = pixelArray;
    pixelCount = surfaceWidth * surfaceHeight;
    rowStart = 0;
    return 0;
}

void Surface::PutPixel(int32_t x, int32_t y, uint16_t pixelColor) {
    const int32_t index = y * width + x;
    // Tests the index against the whole array, not x against the row: x == width on row 0 passes
    // and lands on the first pixel of row 1.
    assert(index >= 0 && index < pixelCount);
    pixels[index] = pixelColor;
}

void Surface::HLine(int32_t x, int32_t y, int32_t count, uint16_t pixelColor) {
    if (count <= 0) return;
    uint16_t* p = pixels + (y * width + x);
    assert(y * width + x >= 0 && y * width + x + count <= pixelCount);
    for (int32_t i = 0; i < count; ++i) p[i] = pixelColor;
}

void Surface::VLine(int32_t x, int32_t y, int32_t count, uint16_t pixelColor) {
    if (count <= 0) return;
    assert(y * width + x >= 0 && (y + count - 1) * width + x < pixelCount);
    uint16_t* p = pixels + (y * width + x);
    for (int32_t i = 0; i < count; ++i, p += width) *p = pixelColor;
}

void Surface::DrawBoxColor(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t pixelColor) {
    HLine(x, y, w, pixelColor);
    VLine(x, y, h, pixelColor);
    HLine(x, y + h - 1, w, pixelColor);
    VLine(x + w - 1, y, h, pixelColor);
}

void Surface::DrawBox(int32_t x, int32_t y, int32_t w, int32_t h) { DrawBoxColor(x, y, w, h, color); }

void Surface::FillBoxColor(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t pixelColor) {
    for (int32_t row = y; row < y + h; ++row) HLine(x, row, w, pixelColor);
}

void Surface::FillBox(int32_t x, int32_t y, int32_t w, int32_t h) { FillBoxColor(x, y, w, h, color); }

namespace {
// The 0 for equal ends matters: in a line from (0, 0) to (1, 0) the error starts at 0, so the
// minor step is taken and only sy == 0 keeps y in place.
int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }
}  // namespace

void Surface::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The loops below store without any test. Checking both ends is enough, because the line never
    // leaves the rectangle they span.
    if (x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0) return;
    if (x0 >= width || x1 >= width || y0 >= height || y1 >= height) return;

    const int32_t dx = x1 - x0;
    const int32_t dy = y1 - y0;
    const int32_t ax = std::abs(dx);
    const int32_t ay = std::abs(dy);
    const int32_t sx = Sign(dx);
    const int32_t sy = Sign(dy);
    int32_t x = x0;
    int32_t y = y0;
    pixels[y * width + x] = color;
    if (ax >= ay) {
        // The error decides when y moves. From (0, 0) to (4, 2) it starts at 0 and the line sets
        // (1, 1), (2, 1), (3, 2), (4, 2); drawn backwards it passes (3, 1), (2, 1), (1, 0).
        int32_t e = ay - ax / 2;
        while (x != x1) {
            if (e >= 0) {
                e -= ax;
                y += sy;
            }
            x += sx;
            e += ay;
            pixels[y * width + x] = color;
        }
    } else {
        // The same walk with the axes swapped; y now moves on every pass, so the loop meets y1
        // exactly.
        int32_t e = ax - ay / 2;
        while (y != y1) {
            if (e >= 0) {
                e -= ay;
                x += sx;
            }
            y += sy;
            e += ax;
            pixels[y * width + x] = color;
        }
    }
}

void Surface::BlitRGB24(const unsigned char* pictureRows, int32_t x, int32_t y, int32_t pictureWidth,
                        int32_t pictureHeight) {
    assert(x >= 0 && y >= 0);
    // With width 320, x 300 and a 229-pixel picture, 20 columns remain; a start beyond the edge
    // gives zero or less and returns below.
    const int32_t columns = x + pictureWidth > width ? width - x : pictureWidth;
    const int32_t rows = y + pictureHeight > height ? height - y : pictureHeight;
    if (rows <= 0 || columns <= 0) return;
    for (int32_t r = 0; r < rows; ++r) {
        // Steps by the full pictureWidth, not columns, or a cut picture would shear.
        const unsigned char* source = pictureRows + 3 * r * pictureWidth;
        uint16_t* target = pixels + (y + r) * width + x;
        for (int32_t k = 0; k < columns; ++k, source += 3)
            target[k] = Rgb565(source[0], source[1], source[2]);
    }
}

void Surface::BlitPicture(const unsigned char* picture, int32_t x, int32_t y) {
    const Rgb24Picture header = Rgb24Picture::Read(picture);
    BlitRGB24(header.pixels, x, y, header.width, header.height);
}

void Surface::Fade() {
    fadeAccum += fadeStep;
    if (fadeAccum < 100) return;
    // Keeps the remainder so that the rate averages out: a step of 40 from 0 gives 40, 80, then
    // 120, which darkens once and leaves 20.
    fadeAccum -= 100;
    // The empty pixel is left alone because it darkens to itself; without a test in the
    // loop the compiler can work on many pixels at once.
    static_assert(FadePixel(0) == 0);
    for (int32_t i = 0; i < pixelCount; ++i) pixels[i] = FadePixel(pixels[i]);
}

}  // namespace tonlark
