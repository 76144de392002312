// Device contexts, bitmaps and fonts as the graphics files of platform/ui/ see them.
#pragma once

#include "gfx/Fonts.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowInternal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

struct Bitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool bottomUp = false;
    std::int32_t stridePixels = 0;      // row stride in 16-bit pixels
    std::vector<std::uint16_t> memory;  // the rows as they lie in memory
    DeviceContext* selectedIn = nullptr;
};

struct Font {
    bool large = false;
    bool bold = false;
    bool stock = false;  // the contexts' starting font; never deleted
};

enum class ContextKind { Free, Window, Screen, Memory };

struct DeviceContext {
    ContextKind kind = ContextKind::Free;
    Window* window = nullptr;  // window contexts
    bool clipped = false;      // paint contexts: only clip (client pixels) may be drawn
    Rect clip;
    Bitmap* bitmap = nullptr;  // memory contexts
    Font* font = nullptr;
    ColorRef textColor = 0x000000;
    ColorRef backgroundColor = 0xFFFFFF;
    BackgroundMode mode = BackgroundMode::Opaque;
};

// Where a context's pixels are: logical (client or bitmap) pixels map to a pixel array.
struct Target {
    std::uint16_t* base = nullptr;
    std::int32_t width = 0;  // of the pixel array
    std::int32_t height = 0;
    std::int32_t stride = 0;  // pixels per memory row
    bool bottomUp = false;
    std::int32_t originX = 0;  // logical (0, 0) in array pixels
    std::int32_t originY = 0;
    Rect writable;           // array pixels that may be written
    Rect readable;           // array pixels that may be read
    std::uint8_t owner = 0;  // screen targets: the owner-map mark to honour, 0 none
    bool screen = false;

    std::uint16_t* At(std::int32_t x, std::int32_t y) const {
        const std::int32_t row = bottomUp ? height - 1 - y : y;
        return base + static_cast<std::ptrdiff_t>(row) * stride + x;
    }
    bool CanWrite(std::int32_t x, std::int32_t y) const;
    bool CanRead(std::int32_t x, std::int32_t y) const { return readable.Contains(x, y); }
};

// The context's target, or false when the context draws nowhere.
bool ResolveTarget(DeviceContext* dc, Target& target);
// A live context of the pool, or null.
DeviceContext* LiveContext(DeviceContext* dc);
// Writes one logical pixel if the target allows it.
void PutTargetPixel(Target& t, std::int32_t x, std::int32_t y, std::uint16_t color);

// One row of a copy or a fill: count pixels from `to` on along a row of a pixel array,
// written only where owner (the owner-map marks of those pixels) holds self; with a null
// owner, everywhere. The rows of a copy must not overlap. True when a pixel was written.
bool CopySpan(const std::uint16_t* from, std::uint16_t* to, const std::uint8_t* owner, std::uint8_t self,
              std::size_t count);
bool FillSpan(std::uint16_t color, std::uint16_t* to, const std::uint8_t* owner, std::uint8_t self,
              std::size_t count);
// A context drawing into a window, optionally clipped to a client rectangle.
DeviceContext* AcquireWindowContext(Window* window, const Rect* clip);

// The RGB565 pixel (x, y) of a bitmap resource; false outside it or for bad data.
bool ResourcePixel(const BitmapResource& res, std::int32_t x, std::int32_t y, std::uint16_t& out);
// The size of a bitmap resource (for Rgb24Picture, from its header).
Size ResourceSize(const BitmapResource& res);

// The glyphs a font object draws with. Only a glyph's body pixels (BitmapFont::IsBody) are
// drawn by this layer; edge pixels and empty ones never are.
const tonlark::BitmapFont& FaceOf(const Font* font);
TextMetrics MetricsOf(const Font* font);

}  // namespace plat
