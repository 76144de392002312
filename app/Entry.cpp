// The entry routine and the main loop.
#include "app/Entry.h"

#include <cwchar>

#include "app/ComputerKeyboard.h"
#include "app/Diagnostics.h"
#include "app/MainWindow.h"
#include "app/Statics.h"
#include "app/display/DrawingControl.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/System.h"
#include "platform/ui/Resources.h"
#include "res/Resources.h"

namespace {

constexpr int ExitStartupFailed = 1;

bool CreateMainWindow(const void* instance, plat::ShowMode showCommand) {
    shell.instance = instance;
    plat::WindowClass mainClass;
    mainClass.name = shell.className;
    mainClass.proc = MainWindowProc;
    mainClass.style = plat::ClassRedrawOnResize;
    mainClass.iconId = res::IconId;
    mainClass.background = 0x000000;  // the stock black brush
    plat::RegisterWindowClass(mainClass);
    static DrawingControlContext drawingControl{&theApp, &theBlitBuf};
    RegisterDrawingControl(instance, res::DrawingControlClass, &drawingControl);

    shell.mainWindow = plat::CreateWindow(shell.className, shell.windowTitle, plat::StyleVisible, 0,
                                          plat::DefaultPosition, plat::DefaultPosition,
                                          plat::DefaultPosition, plat::DefaultPosition, nullptr);
    if (!shell.mainWindow) return false;
    const plat::Rect rect = plat::GetWindowRect(shell.mainWindow);
    // The width is the right edge itself and the height the bottom edge less the menu bar:
    // with the window at the top left of the work area this leaves room for the bar.
    if (shell.menuBar)
        plat::MoveWindow(shell.mainWindow, rect.left, rect.top, rect.right,
                         rect.bottom - plat::MenuBarHeight, false);
    plat::ShowWindow(shell.mainWindow, showCommand);
    plat::UpdateWindow(shell.mainWindow);
    return true;
}

// A program change chooses the instrument as the Instruments menu does.
void SelectInstrument(void*, uint16_t command) {
    if (shell.mainWindow) plat::SendMessage(shell.mainWindow, plat::MsgCommand, command, 0);
}

// The window whose accelerators a key message sent to window stands for: the main window
// wherever the focus lies inside it (the chord panel, a list, the drawing control), so that
// Ctrl+Q and Ctrl+A work after a click anywhere in it; none for an open pop-up menu or list;
// otherwise the message's own window.
plat::Window* AcceleratorWindow(plat::Window* window) {
    if (window && shell.mainWindow && plat::IsDescendant(shell.mainWindow, window)) return shell.mainWindow;
    // An open pop-up menu or list answers every key itself.
    if (window && plat::GetTopLevel(window) == window && (plat::GetWindowExStyle(window) & plat::ExStyleNoActivate))
        return nullptr;
    return window;
}

void (*passHook)(void*) = nullptr;
void* passHookContext = nullptr;

// Takes every waiting message, then runs one frame; ends after the pass that saw the quit
// message. Returns the quit message's code.
int MainLoop(const plat::AcceleratorResource* accelerators) {
    bool running = true;
    int exitCode = 0;
    plat::Message message;
    while (running) {
        while (plat::PeekMessage(message, plat::PeekMode::Remove)) {
            if (message.id == plat::MsgQuit) {
                running = false;
                exitCode = static_cast<int>(message.param1);
            }
            plat::Message forAccelerator = message;
            forAccelerator.window = AcceleratorWindow(message.window);
            if (plat::TranslateAccelerator(forAccelerator.window, accelerators, forAccelerator))
                continue;
            plat::TranslateMessage(message);
            plat::DispatchMessage(message);
        }
        // MIDI that came since the last pass plays before the frame that sounds it.
        theApp.midi.Drain(theApp, plat::GetTickCount());
        TickComputerKeyboard(plat::GetTickCount());
        if (passHook) passHook(passHookContext);
        theApp.FrameTick();
    }
    return exitCode;
}

}  // namespace

int OrganMain(const void* instance, plat::ShowMode showCommand, const plat::FaultPlan& faults,
              const OrganLifetime& lifetime) {
    std::swprintf(shell.windowTitle, 100, L"Tonlark-EO");
    plat::LoadString(res::ClassNameStringId, shell.className, 100);

    if (plat::Window* other = plat::FindTopLevelWindow(shell.className, shell.windowTitle)) {
        plat::BringToFront(other);
        return 0;
    }
    if (plat::OtherInstanceRunning()) {
        plat::RaiseOtherInstance();
        return 0;
    }
    if (!CreateMainWindow(instance, showCommand)) return 0;

    messageOwner = shell.chordPanel;
    theControlAccess.dialog = shell.chordPanel;

    // A start-up that failed has shown its box; the status tells scripts and launchers.
    if (theApp.Startup(DrawingAreaRect.width, DrawingAreaRect.height, faults) != 0) return ExitStartupFailed;
    const plat::AcceleratorResource* accelerators = plat::FindAccelerators(res::AcceleratorsId);
    InstallComputerKeyboard();
    theApp.SetInstrumentSelect(SelectInstrument, nullptr);
    if (lifetime.started) lifetime.started();
    const int exitCode = MainLoop(accelerators);
    if (lifetime.ending) lifetime.ending();
    RemoveComputerKeyboard();
    theApp.Shutdown();
    return exitCode;
}

void SetMainLoopHook(void (*hook)(void*), void* context) {
    passHook = hook;
    passHookContext = context;
}

void CloseWindowsAtExit() {
    if (shell.mainWindow && plat::IsWindow(shell.mainWindow)) plat::DestroyWindow(shell.mainWindow);
    shell.mainWindow = nullptr;
    plat::ResetWindowSystem();
}
