// Graphics: device contexts of windows, of the screen and in memory, 16-bit DIB sections,
// resource bitmaps, fonts drawn with the program's own glyphs, text, plain rectangle copies
// and the few primitives that controls draw themselves with.
//
// All pixels are RGB565. A window context draws in client pixels into the screen, only
// where the window is visible (not covered by windows above it or by its own children);
// a paint context (BeginPaint) is further clipped to the update area. A memory context
// draws into the bitmap selected into it. The user-interface thread only.
#pragma once

#include "platform/ui/Window.h"

#include <cstddef>
#include <cstdint>

namespace plat {

// ---- colours --------------------------------------------------------------------------
// ColorRef (Window.h) holds 8-bit red in bits 0..7, green in 8..15, blue in 16..23.
constexpr ColorRef MakeColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<ColorRef>(red) | (static_cast<ColorRef>(green) << 8) |
           (static_cast<ColorRef>(blue) << 16);
}
// The nearest RGB565 value (the top bits of each component).
constexpr std::uint16_t ColorTo565(ColorRef c) {
    return static_cast<std::uint16_t>(((c & 0xF8u) << 8) | (((c >> 8) & 0xFCu) << 3) | ((c >> 19) & 0x1Fu));
}
// An RGB565 value widened with zero low bits in each component.
constexpr ColorRef ColorFrom565(std::uint16_t c) {
    return MakeColor(static_cast<std::uint8_t>((c >> 8) & 0xF8u), static_cast<std::uint8_t>((c >> 3) & 0xFCu),
                     static_cast<std::uint8_t>((c << 3) & 0xF8u));
}

// ---- objects --------------------------------------------------------------------------
struct Bitmap;  // opaque: a DIB section or a bitmap made from a resource
struct Font;    // opaque: one of the program's two glyph sets at a description

// ---- device contexts ------------------------------------------------------------------
// A context of the window's client area; null window: the whole screen, unclipped.
// Returns null when the window does not exist. Pair with ReleaseContext.
DeviceContext* GetWindowContext(Window* window);
// Gives the context back; a screen it changed is handed to the backend's Present.
void ReleaseContext(Window* window, DeviceContext* dc);
// A memory context (compatible with any context; the argument may be null). It starts with
// no bitmap selected, so drawing into it does nothing until SelectObject gives it one.
DeviceContext* CreateMemoryContext(DeviceContext* compatible);
// Deletes a memory context; the bitmap selected into it is not deleted.
bool DeleteContext(DeviceContext* dc);

// Selects a bitmap into a memory context; returns the one selected before (null at first).
// A bitmap can be selected into one memory context at a time.
Bitmap* SelectObject(DeviceContext* dc, Bitmap* bitmap);
// Selects a font; returns the one selected before (a context starts with the small font).
Font* SelectObject(DeviceContext* dc, Font* font);
// Deletes a bitmap (its pixel memory goes with it) or a font. A bitmap still selected into
// a context is not deleted (false).
bool DeleteObject(Bitmap* bitmap);
bool DeleteObject(Font* font);

// ---- DIB sections ---------------------------------------------------------------------
inline constexpr std::uint32_t DibRgb = 0;        // compression: plain 5-5-5 for 16 bits
inline constexpr std::uint32_t DibBitFields = 3;  // compression: the three masks below

// The header of a 16-bit device-independent bitmap with its colour masks (52 bytes).
struct DibHeader {
    std::uint32_t headerSize = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;  // positive: bottom-up rows; negative: top-down
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 16;
    std::uint32_t compression = DibBitFields;
    std::uint32_t imageSize = 0;
    std::int32_t xPixelsPerMetre = 0;
    std::int32_t yPixelsPerMetre = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t coloursImportant = 0;
    std::uint32_t redMask = 0xF800;
    std::uint32_t greenMask = 0x07E0;
    std::uint32_t blueMask = 0x001F;
};
static_assert(sizeof(DibHeader) == 52);

// Makes a DIB section: pixel memory of |height| rows, each width x 2 bytes rounded up to a
// multiple of 4, cleared to 0, which the caller reads and writes through *pixels. With a
// positive height the first row in memory is the bottom row of the picture. The context
// argument is not used (may be null). Accepted: 16 bits per pixel, planes 1, bit fields
// with the masks 0xF800/0x07E0/0x001F, width and |height| from 1 to 4096. Otherwise null,
// and *pixels is set to null.
Bitmap* CreateDibSection(DeviceContext* dc, const DibHeader& header, void** pixels);
// Row stride in bytes of a 16-bit DIB of the given width.
constexpr std::int32_t DibStride(std::int32_t width) { return (width * 2 + 3) & ~3; }

// A bitmap made from a bitmap resource (Resources.h), converted to RGB565; null when there
// is no such resource.
Bitmap* LoadBitmap(std::uint16_t resourceId);
// A bitmap's size in pixels.
Size GetBitmapSize(const Bitmap* bitmap);

// ---- copies and primitives ------------------------------------------------------------
// Copies a width x height rectangle from src at (sx, sy) to dst at (x, y), pixel for pixel
// without scaling, clipped to both. False when a context is missing.
bool CopyBits(DeviceContext* dst, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
              DeviceContext* src, std::int32_t sx, std::int32_t sy);
// The pixels of a width x height rectangle at (x, y) of dc for the caller to write itself,
// when the context owns all it may write (a bitmap, the screen, a window with no other
// window over it and no child cut out of it) and the rectangle lies inside that: the
// rectangle's top-left pixel, with stride set to the pixels from one of its rows to the
// next (negative in a bottom-up bitmap); a screen context counts the screen as changed.
// Else null, and the caller draws through the context.
std::uint16_t* WritablePixels(DeviceContext* dc, std::int32_t x, std::int32_t y, std::int32_t width,
                              std::int32_t height, std::ptrdiff_t& stride);
// Fills a rectangle in a colour.
void FillRect(DeviceContext* dc, const Rect& rect, ColorRef color);
// Draws the one-pixel outline just inside a rectangle.
void FrameRect(DeviceContext* dc, const Rect& rect, ColorRef color);
// A line from (x0, y0) to (x1, y1), both ends included.
void DrawLine(DeviceContext* dc, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              ColorRef color);
void SetPixel(DeviceContext* dc, std::int32_t x, std::int32_t y, ColorRef color);
// The pixel's colour, NoColor outside the drawable area.
ColorRef GetPixel(DeviceContext* dc, std::int32_t x, std::int32_t y);
// Draws an icon resource's image nearest to size (its key colour left transparent) with
// its top-left corner at (x, y). False when there is no such icon.
bool DrawIcon(DeviceContext* dc, std::int32_t x, std::int32_t y, std::uint16_t iconId,
              std::int32_t size = 32);

// ---- text -----------------------------------------------------------------------------
// Sets the colour of text; returns the previous one (a context starts with black).
ColorRef SetTextColor(DeviceContext* dc, ColorRef color);
// Sets the colour behind text in opaque mode; returns the previous one (starts white).
ColorRef SetBackgroundColor(DeviceContext* dc, ColorRef color);
enum class BackgroundMode { Opaque, Transparent };
// Opaque fills each character cell with the background colour before drawing the glyph;
// transparent leaves it. Returns the previous mode (a context starts opaque).
BackgroundMode SetBackgroundMode(DeviceContext* dc, BackgroundMode mode);

inline constexpr int MaxFaceName = 32;
inline constexpr std::int32_t WeightNormal = 400;
inline constexpr std::int32_t WeightSemiBold = 600;
inline constexpr std::int32_t WeightBold = 700;

// A font description. Every face name gets the program's own glyphs: a |height| of 12 or
// more the large 8 x 12 set (advance 8, line pitch 14), anything smaller (and 0) the small
// 7 x 9 set (advance 7, line pitch 11). A weight of WeightSemiBold or more draws each
// glyph twice, one pixel apart.
struct FontDescription {
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t escapement = 0;
    std::int32_t orientation = 0;
    std::int32_t weight = 0;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = 0;
    std::uint8_t outPrecision = 0;
    std::uint8_t clipPrecision = 0;
    std::uint8_t quality = 0;
    std::uint8_t pitchAndFamily = 0;
    wchar_t faceName[MaxFaceName] = {};
};
Font* CreateFont(const FontDescription& description);

struct TextMetrics {
    std::int32_t cellWidth = 0;  // glyph cell
    std::int32_t cellHeight = 0;
    std::int32_t advance = 0;    // pen step per character
    std::int32_t linePitch = 0;  // distance between lines
};
TextMetrics GetTextMetrics(DeviceContext* dc);

// DrawText format flags.
inline constexpr std::uint32_t TextLeft = 0;
inline constexpr std::uint32_t TextTop = 0;
inline constexpr std::uint32_t TextCenter = 1u << 0;      // each line centred
inline constexpr std::uint32_t TextRight = 1u << 1;       // each line against the right edge
inline constexpr std::uint32_t TextVCenter = 1u << 2;     // the block of lines centred vertically
inline constexpr std::uint32_t TextBottom = 1u << 3;      // the block of lines against the bottom edge
inline constexpr std::uint32_t TextSingleLine = 1u << 4;  // line breaks are not obeyed
inline constexpr std::uint32_t TextWordBreak = 1u << 5;   // lines wrap at spaces to fit the width
inline constexpr std::uint32_t TextNoClip = 1u << 6;      // drawing is not clipped to the rectangle
inline constexpr std::uint32_t TextCalcRect = 1u << 7;    // draws nothing; sets rect to the text's extent
inline constexpr std::uint32_t TextCondensed =
    1u << 8;  // the condensed 5 x 9 glyphs (advance 5) instead of the font's

// Draws text (count -1: up to the zero) into rect with the selected font and colours. Line
// feeds break lines ("\r\n" counts as one); characters without a glyph advance the pen and
// draw nothing. With TextWordBreak lines break at spaces; a word longer than a line stays
// whole. Returns the height of the drawn text in pixels. With TextCalcRect the
// rectangle's right and bottom are set to fit the text (top-left kept) and nothing is drawn.
std::int32_t DrawText(DeviceContext* dc, const wchar_t* text, int count, Rect* rect, std::uint32_t format);
// Whether every pixel DrawText with the same arguments would draw lies between the
// rectangle's left and right edges, so that no line is cut at the side. Empty glyph
// columns may overhang; lines below the bottom are not counted (TextCalcRect gives the
// height).
bool TextFitsWidth(DeviceContext* dc, const wchar_t* text, int count, const Rect& rect, std::uint32_t format);

}  // namespace plat
