// The main window: builds the menu bar and the chord panel when it is created, pauses the
// frame loop while another window is in front, and turns menu and button commands into
// actions. The chord panel covers its whole client area, so it never draws itself.
#pragma once

#include <cstdint>

#include "platform/ui/Window.h"

// The organ's windows, kept by the organ object beside the application object.
struct ShellWindows {
    wchar_t windowTitle[100];
    wchar_t className[100];
    const void* instance;  // the program's resources
    plat::Window* mainWindow;
    plat::Window* chordPanel;
    plat::Window* menuBar;
};

// The main window's procedure; its class context is the organ object (app/Organ.h).
plat::MsgResult MainWindowProc(plat::Window* window, uint32_t message, plat::MsgParam1 p1,
                               plat::MsgParam2 p2);
