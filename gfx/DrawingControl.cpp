// The drawing control's window class and procedure.
#include "gfx/DrawingControl.h"

#include "app/OrganApp.h"
#include "app/Statics.h"
#include "gfx/BlitBuf.h"

// Links the child window to the application: registration names the procedure, which turns window
// messages into calls on theApp. Creation has to come first, because it stores the window in
// theBlitBuf and the client size in DrawingAreaRect, all zero until then. Stylus positions pass on
// unchanged, and messages without a case go to the default procedure.
DrawingArea DrawingAreaRect = {0, 0, 0, 0};

bool RegisterDrawingControl(const void*) {
    plat::WindowClass windowClass;
    windowClass.name = DrawingControlClass;
    windowClass.proc = DrawingControlProc;
    windowClass.style = 0;
    windowClass.iconId = 0;
    windowClass.background = plat::NoColor;
    return plat::RegisterWindowClass(windowClass);
}

plat::MsgResult DrawingControlProc(plat::Window* window, uint32_t message, plat::MsgParam1 p1,
                                   plat::MsgParam2 p2) {
    switch (message) {
    case plat::MsgCreate: {
        const plat::Rect client = plat::GetClientRect(window);
        theBlitBuf.window = window;
        // Kept as origin and size rather than edges: left 10 and right 250 give width 240.
        DrawingAreaRect = {client.left, client.top, client.right - client.left,
                           client.bottom - client.top};
        return 1;
    }
    case plat::MsgPaint: {
        // The whole client area is repainted from the surfaces, whatever part was invalid.
        const plat::Rect client = plat::GetClientRect(window);
        plat::PaintInfo paint;
        plat::BeginPaint(window, paint);
        theApp.PaintRectIfReady(client.left, client.top, client.right - client.left,
                                client.bottom - client.top);
        plat::EndPaint(window, paint);
        return 1;
    }
    case plat::MsgKeyDown:
        // Other keys are consumed too, since returning 1 here bypasses the default procedure.
        if (p1 == plat::KeyDownArrow) theApp.OnDownKey();
        return 1;
    case plat::MsgActivate:
    case MsgDrawingControlReserved:
        return 1;
    case plat::MsgStylusMove:
        theApp.OnStylusMove(plat::PointX(p2), plat::PointY(p2));
        return 1;
    case plat::MsgStylusDown:
        // The control takes the keyboard focus only when the application answers true to the
        // press.
        if (theApp.OnStylusDown(plat::PointX(p2), plat::PointY(p2))) plat::SetFocus(window);
        return 1;
    case plat::MsgStylusUp:
        theApp.OnStylusUp(plat::PointX(p2), plat::PointY(p2));
        return 1;
    default:
        return plat::DefaultWindowProc(window, message, p1, p2);
    }
}
