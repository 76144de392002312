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

void DrawShadow(DeviceContext* dc, const Rect& r) {
    FillRect(dc, Rect{r.left + 2, r.bottom, r.right + 1, r.bottom + 1}, Shadow);
    FillRect(dc, Rect{r.right, r.top + 2, r.right + 1, r.bottom + 1}, Shadow);
}

void DrawLabel(DeviceContext* dc, const wchar_t* text, Rect rect, std::uint32_t format,
               ColorRef ink) {
    SetBackgroundMode(dc, BackgroundMode::Transparent);
    SetTextColor(dc, ink);
    DrawText(dc, text, -1, &rect, format);
}

std::wstring Widen(std::string_view utf8) {
    std::wstring out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < utf8.size();
        char32_t code = ok ? (extra == 0 ? c : c & (0x3F >> extra)) : 0;
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            ok = (d >> 6) == 2;
            code = (code << 6) | (d & 0x3F);
        }
        if (!ok) {
            out.push_back(static_cast<wchar_t>(0xFFFD));
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(code));
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string Narrow(std::wstring_view wide) {
    std::string out;
    for (wchar_t w : wide) {
        const auto c = static_cast<char32_t>(w);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

Window* CommandTarget(const Window* window) {
    Window* parent = GetParent(window);
    return parent ? parent : GetOwner(window);
}

}  // namespace plat::shell
