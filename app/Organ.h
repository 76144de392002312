// The organ: the one object a run builds in its entry file, for as long as the run lasts.
// It owns the display, the chord panel's accessor, the application object (with the
// synthesiser, the keyboard, the sound stream and the log), the computer keyboard and the
// windows. The window procedures reach it through their class context (the main window's
// and the drawing control's), the chord panel and the About box through their init
// parameter; nothing of the application is global.
#pragma once

#include "app/ComputerKeyboard.h"
#include "app/MainWindow.h"
#include "app/OrganApp.h"
#include "app/display/BlitBuf.h"
#include "app/display/DrawingControl.h"
#include "app/panel/ControlAccess.h"

struct Organ {
    Organ() : app(&display, &panel), drawingControl{&app, &display, {}} {}
    Organ(const Organ&) = delete;
    Organ& operator=(const Organ&) = delete;

    DebugLog& Log() { return app.diagnostics.log; }

    BlitBuf display;
    ControlAccess panel;
    OrganApp app;
    ComputerKeyboard keys;
    ShellWindows windows{};
    DrawingControlContext drawingControl;
    // Run on every pass of the main loop (SetMainLoopHook); null for nothing.
    void (*passHook)(void*) = nullptr;
    void* passHookContext = nullptr;
};
