// The drawing control: the child window of the chord panel in which the keyboard is shown.
// It repaints through its client, passes stylus and key messages to the client's input
// handlers, hands its window to the display and records its client size at creation, from
// which the application sizes the surfaces and the display. Both the client and the display
// are given when the class is registered.
#pragma once

#include <cstdint>

#include "platform/ui/Window.h"

class BlitBuf;

// What the drawing control drives: the application's input handlers and its repaint. The
// handlers run on the user-interface thread, between frames.
class DrawingControlClient {
public:
    virtual bool OnStylusDown(int16_t x, int16_t y) = 0;
    virtual bool OnStylusUp(int16_t x, int16_t y) = 0;
    virtual bool OnStylusMove(int16_t x, int16_t y) = 0;
    virtual bool OnDownKey() = 0;
    // Repaints that part of the control from the surfaces, once the program is ready.
    virtual void PaintRectIfReady(int32_t x, int32_t y, int32_t width, int32_t height) = 0;

protected:
    ~DrawingControlClient() = default;
};

// The drawing control's client area as measured when it was created.
struct DrawingArea {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// What every drawing control is made with; lives as long as the class is registered.
struct DrawingControlContext {
    DrawingControlClient* client = nullptr;  // not owned
    BlitBuf* display = nullptr;              // not owned; given the control's window
    DrawingArea area;                        // the last control's, set when it is created
};

// Registers the control's window class under className with its context; returns the
// platform's result.
bool RegisterDrawingControl(const void* instance, const wchar_t* className, DrawingControlContext* context);
plat::MsgResult DrawingControlProc(plat::Window* window, uint32_t message, plat::MsgParam1 p1,
                                   plat::MsgParam2 p2);

// The program message the control accepts and ignores.
inline constexpr uint32_t MsgDrawingControlReserved = 1023;
