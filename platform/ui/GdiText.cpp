// Text in device contexts: colours, modes, metrics and drawing with the program's glyphs.
//
// Only a glyph's body pixels are drawn in the text colour; its edge pixels (the halo the
// program's own text uses) are left alone, or get the background colour in opaque mode
// with the rest of the cell.
#include "platform/ui/GdiInternal.h"

#include "gfx/Fonts.h"

#include <algorithm>
#include <array>
#include <cwchar>

namespace plat {

namespace {

constexpr int MaxLines = 64;

struct Line {
    const wchar_t* start = nullptr;
    int count = 0;
};

int Length(const wchar_t* text, int count) {
    if (!text) return 0;
    return count < 0 ? static_cast<int>(std::wcslen(text)) : count;
}

std::int32_t LineWidth(const TextMetrics& m, const Font* font, int count) {
    if (count <= 0) return 0;
    return count * m.advance + (font->bold ? 1 : 0);
}

// Splits text into lines at line feeds (unless single-line) and, with word breaks, at spaces
// so that each line fits maxWidth where it can.
int SplitLines(const wchar_t* text, int length, std::uint32_t format, std::int32_t maxWidth,
               const TextMetrics& m, std::array<Line, MaxLines>& lines) {
    if (length <= 0) return 0;
    const bool single = (format & TextSingleLine) != 0;
    const bool wrap = (format & TextWordBreak) != 0 && !single;
    const int perLine = std::max(1, maxWidth / std::max(1, m.advance));
    int n = 0;
    int i = 0;
    while (n < MaxLines) {
        int end = i;
        while (end < length && (single || (text[end] != L'\n' && text[end] != L'\r'))) ++end;
        // text[i, end) is one paragraph; wrapped, it may take several lines.
        int start = i;
        while (n < MaxLines) {
            if (!wrap || end - start <= perLine) {
                lines[static_cast<std::size_t>(n++)] = {text + start, end - start};
                break;
            }
            // Break at the last space that lets the line fit; a word longer than a whole
            // line stays in one piece (and is clipped), as it would be on the device.
            int space = start + perLine;  // text[start, space) fits
            while (space > start && text[space] != L' ') --space;
            if (space == start) {
                space = start + perLine;
                while (space < end && text[space] != L' ') ++space;
            }
            lines[static_cast<std::size_t>(n++)] = {text + start, space - start};
            start = space;
            while (start < end && text[start] == L' ') ++start;
            if (start >= end) break;
        }
        if (end >= length) break;
        i = end + 1;
        if (text[end] == L'\r' && i < length && text[i] == L'\n') ++i;
        if (i >= length) break;  // a final line break adds no empty line
    }
    return n;
}

void DrawGlyph(Target& t, const Font* font, const TextMetrics& m, std::uint32_t code,
               std::int32_t x, std::int32_t y, std::uint16_t body, bool opaque,
               std::uint16_t back, const Rect* clip) {
    auto put = [&](std::int32_t px, std::int32_t py, std::uint16_t c) {
        if (clip && !clip->Contains(px, py)) return;
        PutTargetPixel(t, px, py, c);
    };
    if (opaque)
        for (std::int32_t i = 0; i < m.cellHeight; ++i)
            for (std::int32_t j = 0; j < m.advance; ++j) put(x + j, y + i, back);
    const std::uint32_t* rows = GlyphRows(font, code);
    if (!rows) return;
    for (std::int32_t i = 0; i < m.cellHeight; ++i) {
        for (std::int32_t j = 0; j < m.cellWidth; ++j) {
            if (((rows[i] >> (28 - 4 * j)) & 0xFu) < 2) continue;
            put(x + j, y + i, body);
            if (font->bold) put(x + j + 1, y + i, body);
        }
    }
}

}  // namespace

const std::uint32_t* GlyphRows(const Font* font, std::uint32_t code) {
    if (font->large) {
        if (code < LargeFontFirstCode || code >= LargeFontFirstCode + LargeFontGlyphs) return nullptr;
        return LargeFont + (code - LargeFontFirstCode) * LargeFontHeight;
    }
    if (code < SmallFontFirstCode || code >= SmallFontFirstCode + SmallFontGlyphs) return nullptr;
    return SmallFont + (code - SmallFontFirstCode) * SmallFontHeight;
}

TextMetrics MetricsOf(const Font* font) {
    if (font->large) return {LargeFontWidth, LargeFontHeight, 8, 14};
    return {SmallFontWidth, SmallFontHeight, 7, 11};
}

ColorRef SetTextColor(DeviceContext* dc, ColorRef color) {
    DeviceContext* c = LiveContext(dc);
    if (!c) return NoColor;
    const ColorRef old = c->textColor;
    c->textColor = color;
    return old;
}

ColorRef SetBackgroundColor(DeviceContext* dc, ColorRef color) {
    DeviceContext* c = LiveContext(dc);
    if (!c) return NoColor;
    const ColorRef old = c->backgroundColor;
    c->backgroundColor = color;
    return old;
}

BackgroundMode SetBackgroundMode(DeviceContext* dc, BackgroundMode mode) {
    DeviceContext* c = LiveContext(dc);
    if (!c) return BackgroundMode::Opaque;
    const BackgroundMode old = c->mode;
    c->mode = mode;
    return old;
}

TextMetrics GetTextMetrics(DeviceContext* dc) {
    DeviceContext* c = LiveContext(dc);
    return c ? MetricsOf(c->font) : TextMetrics{};
}

Size MeasureText(DeviceContext* dc, const wchar_t* text, int count) {
    DeviceContext* c = LiveContext(dc);
    if (!c) return {};
    const TextMetrics m = MetricsOf(c->font);
    return {LineWidth(m, c->font, Length(text, count)), m.cellHeight};
}

std::int32_t DrawText(DeviceContext* dc, const wchar_t* text, int count, Rect* rect,
                      std::uint32_t format) {
    DeviceContext* c = LiveContext(dc);
    if (!c || !rect) return 0;
    const int length = Length(text, count);
    const TextMetrics m = MetricsOf(c->font);
    std::array<Line, MaxLines> lines;
    const int n = SplitLines(text ? text : L"", length, format, rect->Width(), m, lines);
    if (n == 0) return 0;
    const std::int32_t height = (n - 1) * m.linePitch + m.cellHeight;

    if (format & TextCalcRect) {
        std::int32_t widest = 0;
        for (int i = 0; i < n; ++i)
            widest = std::max(widest, LineWidth(m, c->font, lines[static_cast<std::size_t>(i)].count));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }

    Target t;
    if (!ResolveTarget(c, t)) return height;
    std::int32_t top = rect->top;
    if (format & TextBottom) top = rect->bottom - height;
    else if (format & TextVCenter) top = rect->top + (rect->Height() - height) / 2;
    const Rect* clip = (format & TextNoClip) ? nullptr : rect;
    const std::uint16_t body = ColorTo565(c->textColor);
    const std::uint16_t back = ColorTo565(c->backgroundColor);
    const bool opaque = c->mode == BackgroundMode::Opaque;
    for (int i = 0; i < n; ++i) {
        const Line& line = lines[static_cast<std::size_t>(i)];
        const std::int32_t width = LineWidth(m, c->font, line.count);
        std::int32_t x = rect->left;
        if (format & TextRight) x = rect->right - width;
        else if (format & TextCenter) x = rect->left + (rect->Width() - width) / 2;
        const std::int32_t y = top + i * m.linePitch;
        for (int k = 0; k < line.count; ++k) {
            DrawGlyph(t, c->font, m, static_cast<std::uint32_t>(line.start[k]), x, y, body,
                      opaque, back, clip);
            x += m.advance;
        }
    }
    return height;
}

}  // namespace plat
