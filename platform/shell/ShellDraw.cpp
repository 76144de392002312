/*
 * Draws the small shapes and labels that the shell's controls share, straight into the device
 * context passed in. Later calls paint over earlier ones, so a control fills its face first, then
 * frames it, then draws its label. DrawLabel leaves the context's text colour and background mode
 * changed.
 */
#include "platform/shell/ShellDraw.h"

namespace plat::shell {

void FillRoundRect(DeviceContext* dc, const Rect& r, ColorRef fill, ColorRef back) {
    if (r.IsEmpty()) return;
    FillRect(dc, r, fill);
    SetPixel(dc, r.left, r.top, back);
    SetPixel(dc, r.right - 1, r.top, back);
    SetPixel(dc, r.left, r.bottom - 1, back);
    SetPixel(dc, r.right - 1, r.bottom - 1, back);
}

void FrameRoundRect(DeviceContext* dc, const Rect& r, ColorRef color) {
    // A side under 3 pixels leaves nothing between its corners, so a plain frame is drawn instead.
    // For a box 10 pixels wide at left 0, the top line runs from x 1 to 8.
    if (r.Width() < 3 || r.Height() < 3) {
        FrameRect(dc, r, color);
        return;
    }
    DrawLine(dc, r.left + 1, r.top, r.right - 2, r.top, color);
    DrawLine(dc, r.left + 1, r.bottom - 1, r.right - 2, r.bottom - 1, color);
    DrawLine(dc, r.left, r.top + 1, r.left, r.bottom - 2, color);
    DrawLine(dc, r.right - 1, r.top + 1, r.right - 1, r.bottom - 2, color);
}

void DrawArrow(DeviceContext* dc, std::int32_t cx, std::int32_t cy, bool down, ColorRef color) {
    // Four rows: 7, 5, 3 and 1 pixels wide.
    for (int row = 0; row < 4; ++row) {
        const int half = 3 - row;
        // Row 0 is the widest: pointing down it lies at cy - 1 with the tip at cy + 2, and
        // pointing up the two swap.
        const int y = down ? cy - 1 + row : cy + 2 - row;
        DrawLine(dc, cx - half, y, cx + half, y, color);
    }
}

void DrawCheckMark(DeviceContext* dc, std::int32_t x, std::int32_t y, ColorRef color) {
    // A two-pixel-thick tick: down from (x+1, y+4) to (x+3, y+6), up to (x+8, y+1).
    for (int t = 0; t < 2; ++t) {
        DrawLine(dc, x + 1, y + 4 + t, x + 3, y + 6 + t, color);
        DrawLine(dc, x + 3, y + 6 + t, x + 8, y + 1 + t, color);
    }
}

void DrawLabel(DeviceContext* dc, const wchar_t* text, Rect rect, std::uint32_t format, ColorRef ink) {
    SetBackgroundMode(dc, BackgroundMode::Transparent);
    SetTextColor(dc, ink);
    DrawText(dc, text, -1, &rect, format);
}

std::uint32_t FittedFormat(DeviceContext* dc, const wchar_t* text, const Rect& rect, std::uint32_t format) {
    return TextFitsWidth(dc, text, -1, rect, format) ? format : format | TextCondensed;
}

Window* CommandTarget(const Window* window) {
    // The result is null for a top-level window without an owner.
    Window* parent = GetParent(window);
    return parent ? parent : GetOwner(window);
}

}  // namespace plat::shell
