// The program's entry routine: the single-instance check, the main window, start-up, the
// main loop and shutdown. Returns the exit code.
#pragma once

#include "platform/ui/Window.h"

// How the main window is first shown.
int OrganMain(const void* instance, plat::ShowMode showCommand);
