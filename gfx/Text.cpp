// Text in the two bitmap fonts, and the character test that shows both of them.
#include <cstdint>

#include "gfx/Fonts.h"
#include "gfx/Surface.h"
#include "gfx/TestPicture.h"

namespace tonlark {

namespace {

// What a character outside the font does to the text.
enum class Unknown { Skip, Stop };

// Paints one glyph cell with its top-left corner at (x, y). The only bounds check of the
// text operations: pixels outside the surface are not written, so a line that wraps below
// the last row simply loses its lower part.
void DrawGlyph(Surface& surface, const BitmapFont& font, const uint32_t* glyph, int32_t x, int32_t y,
               uint16_t bodyColor, uint16_t edgeColor) {
    for (int32_t i = 0; i < font.height; ++i) {
        const int32_t py = y + i;
        if (py < 0 || py >= surface.height) continue;
        const uint32_t rowWord = glyph[i];
        uint16_t* row = surface.pixels + py * surface.width;
        for (int32_t j = 0; j < font.width; ++j) {
            const uint32_t pixelCode = BitmapFont::PixelCode(rowWord, j);
            if (pixelCode == 0) continue;
            const int32_t px = x + j;
            if (px < 0 || px >= surface.width) continue;
            row[px] = pixelCode == 1 ? edgeColor : bodyColor;
        }
    }
}

void DrawText(Surface& surface, const BitmapFont& font, Unknown unknown, const char* text, int32_t x,
              int32_t y, uint16_t bodyColor, uint16_t edgeColor) {
    int32_t penX = x;
    int32_t penY = y;
    for (const char* c = text; *c != 0; ++c) {
        const int32_t code = static_cast<unsigned char>(*c);
        if (code == '\n' || code == '\r') {
            penX = 0;
        } else if (code == ' ') {
            penX += font.advance;
        } else if (code == '\b') {
            if (penX >= font.advance) penX -= font.advance;
        } else if (const uint32_t* glyph = font.Glyph(code)) {
            DrawGlyph(surface, font, glyph, penX, penY, bodyColor, edgeColor);
            penX += font.advance;
        } else if (unknown == Unknown::Stop) {
            return;
        } else {
            continue;  // skipped: no drawing, no pen movement, no wrap test
        }
        // Wrap before the next cell would cross the right edge; on the last line that
        // fits, the next line is drawn over the current one.
        if (penX > surface.width - font.advance - 1) {
            penX = 0;
            if (penY < surface.height - font.height) penY += font.linePitch;
        }
    }
}

}  // namespace

void Surface::DrawTextSmallColors(const char* text, int32_t x, int32_t y, uint16_t bodyColor,
                                  uint16_t edgeColor) {
    DrawText(*this, SmallBitmapFont, Unknown::Skip, text, x, y, bodyColor, edgeColor);
}

void Surface::DrawTextSmall(const char* text, int32_t x, int32_t y) {
    DrawText(*this, SmallBitmapFont, Unknown::Skip, text, x, y, color, HalfBright(color));
}

void Surface::DrawTextLargeColors(const char* text, int32_t x, int32_t y, uint16_t bodyColor,
                                  uint16_t edgeColor) {
    DrawText(*this, LargeBitmapFont, Unknown::Stop, text, x, y, bodyColor, edgeColor);
}

void Surface::DrawTextLarge(const char* text, int32_t x, int32_t y) {
    DrawText(*this, LargeBitmapFont, Unknown::Stop, text, x, y, color, HalfBright(color));
}

// The character test places its two marker boxes itself, so it is the one to keep them
// inside the surface: a box that would not fit is left out.
void Surface::CharTest() {
    if (pixels == nullptr) return;
    const auto fits = [this](int32_t x, int32_t y, int32_t w, int32_t h) {
        return x >= 0 && y >= 0 && x + w <= width && y + h <= height;
    };
    Fade();
    Fade();
    Fade();
    BlitPicture(TestPicture, 0, 60);
    color = 0xF79F;
    DrawTextLarge("Char testing. ok?", 0, 0);
    if (fits(0, 10, 10, 10)) DrawBox(0, 10, 10, 10);
    DrawTextLarge("./0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0, 10);
    color = 0xF7FE;
    if (fits(0, 120, 10, 10)) DrawBox(0, 120, 10, 10);
    DrawTextSmall("./0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ backs\bpace", 0, 120);
}

}  // namespace tonlark
