// Static text: the window text laid out as the style says, or the icon its template item
// names. Everything here runs on the user-interface thread.
#include "platform/shell/Controls.h"

#include "platform/shell/ShellDraw.h"
#include "platform/shell/ShellInternal.h"
#include "platform/ui/Gdi.h"

#include <algorithm>

namespace plat {
namespace shell {
namespace {

// The icon's resource id is kept as the window's user data (0 for text).
void OnStaticCreate(Window* window, const CreateParams* params) {
    std::uintptr_t iconId = 0;
    if (params && params->createData) {
        iconId = static_cast<const DialogItemResource*>(params->createData)->resourceId;
    }
    SetWindowUserData(window, reinterpret_cast<void*>(iconId));
}

void PaintStaticIcon(Window* window, DeviceContext* dc, const Rect& client) {
    const auto iconId = static_cast<std::uint16_t>(
        reinterpret_cast<std::uintptr_t>(GetWindowUserData(window)));
    DrawIcon(dc, 0, 0, iconId, std::min(client.Width(), client.Height()) >= 32 ? 32 : 16);
}

// The DrawText format that shows as much of the window text in rect as the control holds.
std::uint32_t StaticTextFormat(Window* window, DeviceContext* dc, const Rect& text, std::uint32_t style) {
    const std::uint32_t kind = style & StaticKindMask;
    std::uint32_t format = TextWordBreak;
    if (kind == StaticCenter) format |= TextCenter;
    if (kind == StaticRight) format |= TextRight;
    if (style & StyleBorder) format |= TextVCenter;
    // Text that wraps to more lines than the control holds keeps to its first line, cut at
    // the right, rather than showing a line cut in half.
    const std::uint32_t wrapped = format;
    const auto oneLine = [](std::uint32_t f) {
        return (f & ~(TextWordBreak | TextVCenter)) | TextSingleLine;
    };
    Rect needed = text;
    DrawText(dc, WindowText(window), -1, &needed, format | TextCalcRect);
    if (needed.Height() > text.Height()) format = oneLine(format);
    // Text that would still be cut at the side takes the condensed glyphs, wrapped if that
    // brings it within the control's lines: they show all of it or at least more.
    if (!TextFitsWidth(dc, WindowText(window), -1, text, format)) {
        Rect narrow = text;
        DrawText(dc, WindowText(window), -1, &narrow, wrapped | TextCondensed | TextCalcRect);
        format = (narrow.Height() > text.Height() ? oneLine(wrapped) : wrapped) | TextCondensed;
    }
    return format;
}

void PaintStaticText(Window* window, DeviceContext* dc, const Rect& client, std::uint32_t style) {
    Rect text = client;
    if (style & StyleBorder) {
        FrameRect(dc, client, Edge);
        text = Rect{client.left + 3, client.top + 1, client.right - 2, client.bottom - 1};
    }
    DrawLabel(dc, WindowText(window), text, StaticTextFormat(window, dc, text, style), Ink);
}

void PaintStatic(Window* window) {
    PaintInfo paint;
    DeviceContext* dc = BeginPaint(window, paint);
    const Rect client = GetClientRect(window);
    FillRect(dc, client, Face);
    const std::uint32_t style = GetWindowStyle(window);
    if ((style & StaticKindMask) == StaticIcon) {
        PaintStaticIcon(window, dc, client);
    } else {
        PaintStaticText(window, dc, client, style);
    }
    EndPaint(window, paint);
}

MsgResult StaticProc(Window* window, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    switch (msg) {
    case MsgCreate:
        OnStaticCreate(window, reinterpret_cast<const CreateParams*>(p2));
        return 0;
    case MsgPaint:
        PaintStatic(window);
        return 0;
    default:
        return DefaultWindowProc(window, msg, p1, p2);
    }
}

}  // namespace

void RegisterStaticClass() {
    if (!FindWindowClass(StaticClass)) RegisterWindowClass({StaticClass, StaticProc, 0, 0, NoColor});
}

}  // namespace shell
}  // namespace plat
