// The program's entry routine: the single-instance check, the main window, start-up, the
// main loop and shutdown. Returns the exit code.
#pragma once

#include <functional>

#include "platform/kernel/FaultPlan.h"
#include "platform/ui/Window.h"

struct Organ;

// What a run does around the organ's life: started once start-up has succeeded (before
// the first message is taken), ending after the main loop, before shutdown, while the organ's
// state is whole. Either may be empty; neither runs when the organ never started.
struct OrganLifetime {
    std::function<void()> started;
    std::function<void()> ending;
};

// organ: the run's organ object; instance: the program's resources; showCommand: how the
// main window is first shown; faults: the test seams start-up makes fail.
int OrganMain(Organ& organ, const void* instance, plat::ShowMode showCommand,
              const plat::FaultPlan& faults = {}, const OrganLifetime& lifetime = {});

// The end of the process for the windows: destroys the windows still open (the main window
// with its menu bar and chord panel when the program ended through the exit button or a
// failed start-up) and leaves the window system empty. Called after OrganMain returns.
void CloseWindowsAtExit(Organ& organ);

// Something the program runs on every pass of the main loop, after the MIDI that came and
// before the frame (the desktop's watch over its JACK server); null for nothing.
void SetMainLoopHook(Organ& organ, void (*hook)(void*), void* context);
