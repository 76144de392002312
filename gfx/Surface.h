// Surface: a 16-bit RGB565 pixel array with its geometry, the current drawing colour, a row
// cursor for the display and the fade state, and every drawing operation of the picture:
// pixels, runs, boxes, lines, 24-bit picture copies, the fade and the two bitmap fonts.
//
// The surface does not own its pixel array: the owner allocates it, hands it to Init and
// frees it. The primitives are thin. Apart from DrawLine and BlitRGB24 they check no
// bounds; callers keep every pixel they address inside the array. The text operations
// never write a pixel outside the surface.
#pragma once

#include <cstdint>

namespace tonlark {

// RGB565: red in bits 15-11, green in bits 10-5, blue in bits 4-0; 0 is black, and in the
// overlay the empty (transparent) pixel.

// The RGB565 value of an 8-bit-per-channel colour; the low bits are dropped, not rounded.
constexpr uint16_t Rgb565(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint16_t>(((red & 0xF8) << 8) | ((green & 0xFC) << 3) | (blue >> 3));
}

// The channels of an RGB565 value at their own depth (5, 6 and 5 bits).
constexpr uint8_t Red5(uint16_t color) { return static_cast<uint8_t>(color >> 11); }
constexpr uint8_t Green6(uint16_t color) { return static_cast<uint8_t>((color >> 5) & 0x3F); }
constexpr uint8_t Blue5(uint16_t color) { return static_cast<uint8_t>(color & 0x1F); }

// The channels widened to 8 bits by repeating their top bits in the low bits, so that 0
// stays 0 and the maximum becomes 255.
constexpr uint8_t Red8(uint16_t color) {
    return static_cast<uint8_t>((Red5(color) << 3) | (Red5(color) >> 2));
}
constexpr uint8_t Green8(uint16_t color) {
    return static_cast<uint8_t>((Green6(color) << 2) | (Green6(color) >> 4));
}
constexpr uint8_t Blue8(uint16_t color) {
    return static_cast<uint8_t>((Blue5(color) << 3) | (Blue5(color) >> 2));
}

// Every channel minus half of itself rounded down: 0xFFFF gives 0x8410. The text
// operations without colour arguments paint their edge pixels in this colour.
constexpr uint16_t HalfBright(uint16_t color) {
    return static_cast<uint16_t>(color - ((color >> 1) & 0x7BEF));
}

// One darkening step of Fade, on each channel separately:
// v - (v mod 8 != 0) - v / 8 - (4 for red and blue from 16, 8 for green from 32).
// Not monotonic: a 5-bit 16 becomes 10, darker than 15's 13.
constexpr uint16_t FadePixel(uint16_t p) {
    const uint16_t roundUp = (p & 0x0821) | ((p >> 1) & 0x0821) | ((p >> 2) & 0x0821);
    return static_cast<uint16_t>(p - roundUp - ((p >> 3) & 0x18E3) - ((p >> 2) & 0x2104));
}

// The stored form of the built-in pictures: three little-endian 32-bit integers (width,
// height, bytes per pixel = 3), then the rows top first, each width pixels of R, G, B
// bytes, without padding. This reads the header of such a byte array.
struct Rgb24Picture {
    static constexpr int32_t HeaderBytes = 12;

    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
    const unsigned char* pixels;  // the rows behind the header; borrowed from the data

    static constexpr int32_t ReadInt(const unsigned char* bytes) {
        return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                                    (static_cast<uint32_t>(bytes[2]) << 16) |
                                    (static_cast<uint32_t>(bytes[3]) << 24));
    }
    static constexpr Rgb24Picture Read(const unsigned char* data) {
        return {ReadInt(data), ReadInt(data + 4), ReadInt(data + 8), data + HeaderBytes};
    }
};

struct Surface {
    int32_t width = 0;           // pixels per row
    int32_t height = 0;          // number of rows
    uint16_t* pixels = nullptr;  // width x height, row-major, top row first; not owned
    int32_t pixelCount = 0;      // width x height
    uint16_t color = 0;          // drawing colour of the operations without a colour argument
    int32_t rowStart = 0;        // index of the first pixel of the row chosen by SelectRow
    int32_t fadeAccum = 0;       // fade accumulator
    int32_t fadeStep = 0;        // added to fadeAccum by every Fade

    // Sets the geometry and the pixel array and resets the row cursor; color and the fade
    // state stay as the owner left them. Returns 0.
    int32_t Init(int32_t surfaceWidth, int32_t surfaceHeight, uint16_t* pixelArray);

    void PutPixel(int32_t x, int32_t y, uint16_t pixelColor);
    // Runs of count pixels rightwards or downwards; count <= 0 draws nothing. A horizontal
    // run that passes the right edge continues on the next row.
    void HLine(int32_t x, int32_t y, int32_t count, uint16_t pixelColor);
    void VLine(int32_t x, int32_t y, int32_t count, uint16_t pixelColor);
    // One-pixel outline: top, left, bottom, right edge, in that order.
    void DrawBoxColor(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t pixelColor);
    void DrawBox(int32_t x, int32_t y, int32_t w, int32_t h);
    // Rows y to y + h - 1, top first; h <= 0 draws nothing.
    void FillBoxColor(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t pixelColor);
    void FillBox(int32_t x, int32_t y, int32_t w, int32_t h);
    // Bresenham line in color, both ends included. Draws nothing unless both end points lie
    // inside the surface. The pixels set depend on the direction of drawing.
    void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Copies the rows of an Rgb24Picture (the bytes behind its header) of pictureWidth x
    // pictureHeight to (x, y), cut at the right and bottom edges; the source rows stay
    // pictureWidth pixels apart. x and y must not be negative.
    void BlitRGB24(const unsigned char* pictureRows, int32_t x, int32_t y, int32_t pictureWidth,
                   int32_t pictureHeight);
    // BlitRGB24 of a whole stored picture, header included.
    void BlitPicture(const unsigned char* picture, int32_t x, int32_t y);
    // Adds fadeStep to fadeAccum; each time it reaches 100, takes 100 off and darkens every
    // non-zero pixel by one FadePixel step.
    void Fade();

    // Row cursor for the display: SelectRow once per row, then GetRowPixel along it.
    void SelectRow(int32_t row) { rowStart = row * width; }
    uint16_t GetRowPixel(int32_t x) const { return pixels[rowStart + x]; }

    // Text in the 7 x 9 and 8 x 12 fonts with the pen's top-left corner at (x, y). Line
    // feed and carriage return put the pen back to x = 0 on the same line; space advances;
    // backspace steps back one cell when it can. The pen wraps to the next line before a
    // cell would cross the right edge, and stays on the last line when there is no room
    // below. Characters outside the font are skipped by the small font and end the text
    // in the large font. Only the glyph pixels of code 1 (edge) and 2 (body) are painted.
    void DrawTextSmallColors(const char* text, int32_t x, int32_t y, uint16_t bodyColor, uint16_t edgeColor);
    void DrawTextSmall(const char* text, int32_t x, int32_t y);
    void DrawTextLargeColors(const char* text, int32_t x, int32_t y, uint16_t bodyColor, uint16_t edgeColor);
    void DrawTextLarge(const char* text, int32_t x, int32_t y);

    // The diagnostic character test: three fades, the test picture at (0, 60), and lines of
    // both fonts with two marker boxes. Does nothing on a surface without a pixel array.
    void CharTest();
};

}  // namespace tonlark
