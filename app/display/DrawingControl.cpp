// The drawing control's window class and procedure.
#include "app/display/DrawingControl.h"

#include "app/display/BlitBuf.h"

namespace {

// Works only for windows whose class was registered with a DrawingControlContext, as the cast is
// unchecked; the context's client must be set before the first paint, key or stylus message.
DrawingControlClient& Client(const plat::Window* window) {
    return *static_cast<DrawingControlContext*>(plat::GetClassContext(window))->client;
}

}  // namespace

// The class keeps the context pointer, and the procedure gets it back through GetClassContext; the
// first parameter is ignored.
bool RegisterDrawingControl(const void*, const wchar_t* className, DrawingControlContext* context) {
    plat::WindowClass windowClass;
    windowClass.name = className;
    windowClass.proc = DrawingControlProc;
    windowClass.style = 0;
    windowClass.iconId = 0;
    windowClass.background = plat::NoColor;
    windowClass.context = context;
    return plat::RegisterWindowClass(windowClass);
}

plat::MsgResult DrawingControlProc(plat::Window* window, uint32_t message, plat::MsgParam1 p1,
                                   plat::MsgParam2 p2) {
    switch (message) {
    case plat::MsgCreate: {
        const plat::Rect client = plat::GetClientRect(window);
        DrawingControlContext& context = *static_cast<DrawingControlContext*>(plat::GetClassContext(window));
        // The display must already be in the context here. BlitBuf composes and copies through
        // this window, so a later control of the class takes over its output.
        context.display->window = window;
        // Edges become sizes: left 10 and right 250 give width 240.
        context.area = {client.left, client.top, client.right - client.left, client.bottom - client.top};
        return 1;
    }
    case plat::MsgPaint: {
        // The whole client area is repainted from the surfaces, whatever part was invalid.
        const plat::Rect client = plat::GetClientRect(window);
        plat::PaintInfo paint;
        plat::BeginPaint(window, paint);
        // The client gets the rectangle but not the paint context; BeginPaint and EndPaint stay
        // paired even when it is not ready to draw.
        Client(window).PaintRectIfReady(client.left, client.top, client.right - client.left,
                                        client.bottom - client.top);
        plat::EndPaint(window, paint);
        return 1;
    }
    case plat::MsgKeyDown:
        // Other keys are swallowed too, never reaching the default procedure.
        if (p1 == plat::KeyDownArrow) Client(window).OnDownKey();
        return 1;
    case plat::MsgActivate:
    case MsgDrawingControlReserved:
        return 1;
    case plat::MsgStylusMove:
        Client(window).OnStylusMove(plat::PointX(p2), plat::PointY(p2));
        return 1;
    case plat::MsgStylusDown:
        // Focus moves here only when the client's handler returns true; the message counts as
        // handled either way.
        if (Client(window).OnStylusDown(plat::PointX(p2), plat::PointY(p2))) plat::SetFocus(window);
        return 1;
    case plat::MsgStylusUp:
        Client(window).OnStylusUp(plat::PointX(p2), plat::PointY(p2));
        return 1;
    default:
        return plat::DefaultWindowProc(window, message, p1, p2);
    }
}
