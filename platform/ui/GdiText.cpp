// Text in device contexts: colours, modes, metrics and drawing with the program's glyphs.
//
// Only a glyph's body pixels are drawn in the text colour; its edge pixels (the halo the
// program's own text uses) are left alone, or get the background colour in opaque mode
// with the rest of the cell. With TextCondensed the text takes the platform's condensed
// glyphs instead of the font's own; the font's weight still applies.
#include "platform/ui/GdiInternal.h"

#include "gfx/Fonts.h"
#include "platform/ui/CondensedFont.h"

#include <algorithm>
#include <array>
#include <cwchar>

using namespace tonlark;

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

// The glyph set a call draws with: the font's own, or the condensed one.
bool Condensed(std::uint32_t format) { return (format & TextCondensed) != 0; }

const BitmapFont& FaceIn(const Font* font, std::uint32_t format) {
    return Condensed(format) ? CondensedBitmapFont : FaceOf(font);
}

TextMetrics Metrics(const BitmapFont& face) {
    return {face.width, face.height, face.advance, face.linePitch};
}

TextMetrics MetricsIn(const Font* font, std::uint32_t format) { return Metrics(FaceIn(font, format)); }

const std::uint32_t* RowsIn(const Font* font, std::uint32_t format, std::uint32_t code) {
    return FaceIn(font, format).Glyph(static_cast<std::int32_t>(code));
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

void DrawGlyph(Target& t, const Font* font, const TextMetrics& m, const std::uint32_t* rows, std::int32_t x,
               std::int32_t y, std::uint16_t body, bool opaque, std::uint16_t back, const Rect* clip) {
    auto put = [&](std::int32_t px, std::int32_t py, std::uint16_t c) {
        if (clip && !clip->Contains(px, py)) return;
        PutTargetPixel(t, px, py, c);
    };
    if (opaque)
        for (std::int32_t i = 0; i < m.cellHeight; ++i)
            for (std::int32_t j = 0; j < m.advance; ++j) put(x + j, y + i, back);
    if (!rows) return;
    for (std::int32_t i = 0; i < m.cellHeight; ++i) {
        for (std::int32_t j = 0; j < m.cellWidth; ++j) {
            if (!BitmapFont::IsBody(rows[i], j)) continue;
            put(x + j, y + i, body);
            if (font->bold) put(x + j + 1, y + i, body);
        }
    }
}

// The lines of a DrawText call as they are placed in its rectangle.
struct Layout {
    TextMetrics m;
    std::array<Line, MaxLines> lines;
    int count = 0;
    std::int32_t height = 0;  // of the block of lines
    std::int32_t top = 0;     // of the first line
};

void LayOut(const DeviceContext* c, const wchar_t* text, int length, const Rect& rect, std::uint32_t format,
            Layout& layout) {
    layout.m = MetricsIn(c->font, format);
    layout.count = SplitLines(text ? text : L"", length, format, rect.Width(), layout.m, layout.lines);
    if (layout.count == 0) return;
    layout.height = (layout.count - 1) * layout.m.linePitch + layout.m.cellHeight;
    layout.top = rect.top;
    if (format & TextBottom)
        layout.top = rect.bottom - layout.height;
    else if (format & TextVCenter)
        layout.top = rect.top + (rect.Height() - layout.height) / 2;
}

// Where a line's first character cell starts.
std::int32_t LineLeft(const Layout& layout, const Font* font, const Rect& rect, const Line& line,
                      std::uint32_t format) {
    const std::int32_t width = LineWidth(layout.m, font, line.count);
    if (format & TextRight) return rect.right - width;
    if (format & TextCenter) return rect.left + (rect.Width() - width) / 2;
    return rect.left;
}

}  // namespace

const BitmapFont& FaceOf(const Font* font) { return font->large ? LargeBitmapFont : SmallBitmapFont; }

TextMetrics MetricsOf(const Font* font) { return Metrics(FaceOf(font)); }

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

std::int32_t DrawText(DeviceContext* dc, const wchar_t* text, int count, Rect* rect, std::uint32_t format) {
    DeviceContext* c = LiveContext(dc);
    if (!c || !rect) return 0;
    Layout layout;
    LayOut(c, text, Length(text, count), *rect, format, layout);
    const TextMetrics& m = layout.m;
    const auto& lines = layout.lines;
    const int n = layout.count;
    if (n == 0) return 0;
    const std::int32_t height = layout.height;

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
    const std::int32_t top = layout.top;
    const Rect* clip = (format & TextNoClip) ? nullptr : rect;
    const std::uint16_t body = ColorTo565(c->textColor);
    const std::uint16_t back = ColorTo565(c->backgroundColor);
    const bool opaque = c->mode == BackgroundMode::Opaque;
    for (int i = 0; i < n; ++i) {
        const Line& line = lines[static_cast<std::size_t>(i)];
        std::int32_t x = LineLeft(layout, c->font, *rect, line, format);
        const std::int32_t y = top + i * m.linePitch;
        for (int k = 0; k < line.count; ++k) {
            DrawGlyph(t, c->font, m, RowsIn(c->font, format, static_cast<std::uint32_t>(line.start[k])), x, y,
                      body, opaque, back, clip);
            x += m.advance;
        }
    }
    return height;
}

bool TextFitsWidth(DeviceContext* dc, const wchar_t* text, int count, const Rect& rect,
                   std::uint32_t format) {
    DeviceContext* c = LiveContext(dc);
    if (!c) return true;
    Layout layout;
    LayOut(c, text, Length(text, count), rect, format, layout);
    const std::int32_t bold = c->font->bold ? 1 : 0;
    for (int i = 0; i < layout.count; ++i) {
        const Line& line = layout.lines[static_cast<std::size_t>(i)];
        std::int32_t x = LineLeft(layout, c->font, rect, line, format);
        for (int k = 0; k < line.count; ++k, x += layout.m.advance) {
            const std::uint32_t* rows = RowsIn(c->font, format, static_cast<std::uint32_t>(line.start[k]));
            if (!rows) continue;
            // Only body pixels are ever drawn, so only they need room; a glyph's empty
            // columns may hang over the edge.
            for (std::int32_t r = 0; r < layout.m.cellHeight; ++r) {
                for (std::int32_t j = 0; j < layout.m.cellWidth; ++j) {
                    if (!BitmapFont::IsBody(rows[r], j)) continue;
                    if (x + j < rect.left || x + j + bold >= rect.right) return false;
                }
            }
        }
    }
    return true;
}

}  // namespace plat
