// The look shared by the shell's controls, menus and boxes, and small text helpers. Only
// the files of platform/shell/ include this header.
#pragma once

#include "gfx/Fonts.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Window.h"

#include <cstdint>

namespace plat::shell {

// Colours of the clean handheld look: white faces, dark ink, one blue accent.
inline constexpr ColorRef Face = MakeColor(255, 255, 255);
inline constexpr ColorRef Ink = MakeColor(16, 16, 24);
inline constexpr ColorRef Muted = MakeColor(136, 136, 144);
inline constexpr ColorRef Edge = MakeColor(112, 120, 136);
inline constexpr ColorRef Accent = MakeColor(24, 88, 176);
inline constexpr ColorRef AccentInk = MakeColor(255, 255, 255);
inline constexpr ColorRef Tint = MakeColor(224, 232, 244);     // arrow boxes, scroll tracks
inline constexpr ColorRef BarFace = MakeColor(216, 224, 236);  // the menu bar
inline constexpr ColorRef BarLine = MakeColor(96, 108, 128);

// Height of one row of the small font with its padding (lists and pop-up items).
inline constexpr std::int32_t RowHeight = 14;
// The pen step of the small font.
inline constexpr std::int32_t GlyphAdvance = tonlark::SmallFontAdvance;

// The rectangle with each side moved inwards by that many pixels.
constexpr Rect Inset(const Rect& r, std::int32_t by) {
    return Rect{r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// Fills rect with its four corner pixels left in back (a rounded box).
void FillRoundRect(DeviceContext* dc, const Rect& rect, ColorRef fill, ColorRef back);
// A one-pixel outline with the corners cut.
void FrameRoundRect(DeviceContext* dc, const Rect& rect, ColorRef color);
// A solid triangle pointing down (or up) centred on (cx, cy), 7 pixels wide.
void DrawArrow(DeviceContext* dc, std::int32_t cx, std::int32_t cy, bool down, ColorRef color);
// A check mark whose box's top-left corner is (x, y), 9 x 9 pixels.
void DrawCheckMark(DeviceContext* dc, std::int32_t x, std::int32_t y, ColorRef color);
// Text in a rectangle, transparent, in ink, with the given DrawText format.
void DrawLabel(DeviceContext* dc, const wchar_t* text, Rect rect, std::uint32_t format, ColorRef ink);

// The format for text in rect: as given where the font's glyphs fit its width, with the
// condensed glyphs where they would be cut at the side.
std::uint32_t FittedFormat(DeviceContext* dc, const wchar_t* text, const Rect& rect, std::uint32_t format);

// The parent of a child, or the owner of a top-level window: where commands go.
Window* CommandTarget(const Window* window);

}  // namespace plat::shell
