// The drawing control: the child window of the chord panel in which the keyboard is shown.
// It repaints through the display, passes stylus and key messages to the application's
// input handlers, and records its client size at creation, from which the application
// sizes the surfaces and the display.
#pragma once

#include <cstdint>

#include "platform/ui/Window.h"

inline constexpr wchar_t DrawingControlClass[] = L"GlimraControl";

// The drawing control's client area as measured when it was created.
struct DrawingArea {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};
extern DrawingArea DrawingAreaRect;

// Registers the control's window class; returns the platform's result.
bool RegisterDrawingControl(const void* instance);
plat::MsgResult DrawingControlProc(plat::Window* window, uint32_t message, plat::MsgParam1 p1,
                                   plat::MsgParam2 p2);

// The program message the control accepts and ignores.
inline constexpr uint32_t MsgDrawingControlReserved = 1023;
