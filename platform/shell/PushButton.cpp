// The push button: a tap that goes down and comes up inside it sends its command; the
// button shows pressed while the stylus is down inside. Everything here runs on the
// user-interface thread.
#include "platform/shell/Controls.h"

#include "platform/shell/ShellDraw.h"
#include "platform/shell/ShellInternal.h"
#include "platform/ui/Gdi.h"

namespace plat {
namespace shell {
namespace {

struct ButtonState : WindowState {
    bool tracking = false;  // the stylus went down on the button and is not up yet
    bool pressed = false;   // ... and is inside it now
};

void OnButtonStylusDown(Window* button, ButtonState& state) {
    state.tracking = true;
    state.pressed = true;
    InvalidateRect(button, nullptr);
}

void OnButtonStylusMove(Window* button, ButtonState& state, std::int32_t x, std::int32_t y) {
    const bool inside = GetClientRect(button).Contains(x, y);
    if (inside != state.pressed) {
        state.pressed = inside;
        InvalidateRect(button, nullptr);
    }
}

// Coming up inside the button sends (id, ButtonClicked) to where commands go.
void OnButtonStylusUp(Window* button, ButtonState& state, std::int32_t x, std::int32_t y) {
    const bool fire = GetClientRect(button).Contains(x, y);
    state.tracking = false;
    state.pressed = false;
    InvalidateRect(button, nullptr);
    // Last thing done here: the command may destroy the button.
    if (fire) {
        SendMessage(CommandTarget(button), MsgCommand,
                    MakeParam1(static_cast<std::uint16_t>(GetWindowId(button)), ButtonClicked),
                    reinterpret_cast<MsgParam2>(button));
    }
}

void OnButtonCaptureLost(Window* button, ButtonState& state) {
    state.tracking = state.pressed = false;
    InvalidateRect(button, nullptr);
}

void PaintButton(Window* button, const ButtonState* state) {
    PaintInfo paint;
    DeviceContext* dc = BeginPaint(button, paint);
    const Rect client = GetClientRect(button);
    const bool down = state && state->pressed;
    FillRect(dc, client, Face);
    FillRoundRect(dc, client, down ? Accent : Face, Face);
    FrameRoundRect(dc, client, Accent);
    if (GetWindowStyle(button) & ButtonDefault) FrameRect(dc, Inset(client, 1), Accent);
    DrawLabel(dc, WindowText(button), client, TextCenter | TextVCenter | TextSingleLine,
              down ? AccentInk : Accent);
    EndPaint(button, paint);
}

MsgResult ButtonProc(Window* button, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    auto* state = static_cast<ButtonState*>(GetWindowUserData(button));
    switch (msg) {
    case MsgCreate:
        SetWindowUserData(button, Adopt<ButtonState>());
        return 0;
    case MsgDestroy:
        FreeState(state);
        SetWindowUserData(button, nullptr);
        return 0;
    case MsgStylusDown:
        if (state) OnButtonStylusDown(button, *state);
        return 0;
    case MsgStylusMove:
        if (state && state->tracking) OnButtonStylusMove(button, *state, PointX(p2), PointY(p2));
        return 0;
    case MsgStylusUp:
        if (state && state->tracking) OnButtonStylusUp(button, *state, PointX(p2), PointY(p2));
        return 0;
    case MsgCaptureLost:
        if (state && state->tracking) OnButtonCaptureLost(button, *state);
        return 0;
    case MsgPaint:
        PaintButton(button, state);
        return 0;
    default:
        return DefaultWindowProc(button, msg, p1, p2);
    }
}

}  // namespace

void RegisterButtonClass() {
    if (!FindWindowClass(ButtonClass)) RegisterWindowClass({ButtonClass, ButtonProc, 0, 0, NoColor});
}

}  // namespace shell
}  // namespace plat
