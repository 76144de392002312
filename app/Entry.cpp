// The entry routine and the main loop.
#include "app/Entry.h"

#include <cwchar>

#include "app/ComputerKeyboard.h"
#include "app/Diagnostics.h"
#include "app/MainWindow.h"
#include "app/Organ.h"
#include "app/display/DrawingControl.h"
#include "platform/kernel/CloseSignals.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/System.h"
#include "platform/ui/Resources.h"
#include "res/Resources.h"

namespace {

constexpr int ExitStartupFailed = 1;

bool CreateMainWindow(Organ& organ, const void* instance, plat::ShowMode showCommand) {
    ShellWindows& shell = organ.windows;
    shell.instance = instance;
    plat::WindowClass mainClass;
    mainClass.name = shell.className;
    mainClass.proc = MainWindowProc;
    mainClass.style = plat::ClassRedrawOnResize;
    mainClass.iconId = res::IconId;
    mainClass.background = 0x000000;  // the stock black brush
    mainClass.context = &organ;
    plat::RegisterWindowClass(mainClass);
    RegisterDrawingControl(instance, res::DrawingControlClass, &organ.drawingControl);

    shell.mainWindow = plat::CreateWindow(shell.className, shell.windowTitle, plat::StyleVisible, 0,
                                          plat::DefaultPosition, plat::DefaultPosition, plat::DefaultPosition,
                                          plat::DefaultPosition, nullptr);
    if (!shell.mainWindow) return false;
    const plat::Rect rect = plat::GetWindowRect(shell.mainWindow);
    // The width is the right edge itself and the height the bottom edge less the menu bar:
    // with the window at the top left of the work area this leaves room for the bar.
    if (shell.menuBar)
        plat::MoveWindow(shell.mainWindow, rect.left, rect.top, rect.right, rect.bottom - plat::MenuBarHeight,
                         false);
    plat::ShowWindow(shell.mainWindow, showCommand);
    plat::UpdateWindow(shell.mainWindow);
    return true;
}

// A program change chooses the instrument as the Instruments menu does (context: the
// organ's windows).
void SelectInstrument(void* context, uint16_t command) {
    const ShellWindows& shell = *static_cast<const ShellWindows*>(context);
    if (shell.mainWindow) plat::SendMessage(shell.mainWindow, plat::MsgCommand, command, 0);
}

// The window whose accelerators a key message sent to window stands for: the main window
// wherever the focus lies inside it (the chord panel, a list, the drawing control), so that
// Ctrl+Q and Ctrl+A work after a click anywhere in it; none for an open pop-up menu or list;
// otherwise the message's own window.
plat::Window* AcceleratorWindow(const ShellWindows& shell, plat::Window* window) {
    if (window && shell.mainWindow && plat::IsDescendant(shell.mainWindow, window)) return shell.mainWindow;
    // An open pop-up menu or list answers every key itself.
    if (window && plat::GetTopLevel(window) == window &&
        (plat::GetWindowExStyle(window) & plat::ExStyleNoActivate))
        return nullptr;
    return window;
}

// Takes every waiting message, then runs one frame; ends after the pass that saw the quit
// message. Returns the quit message's code.
int MainLoop(Organ& organ, const plat::AcceleratorResource* accelerators) {
    OrganApp& app = organ.app;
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
            forAccelerator.window = AcceleratorWindow(organ.windows, message.window);
            if (plat::TranslateAccelerator(forAccelerator.window, accelerators, forAccelerator)) continue;
            plat::TranslateMessage(message);
            plat::DispatchMessage(message);
        }
        // The notes that ended on a pulled device end in the books first, so that their MIDI
        // notes end in this pass; MIDI that came since the last pass plays before the frame
        // that sounds it.
        app.FollowBooks();
        app.midi.Drain(app, plat::GetTickCount());
        organ.keys.Tick(app, plat::GetTickCount());
        if (organ.passHook) organ.passHook(organ.passHookContext);
        app.FrameTick();
        // A frame that waits long for input (a pulled device's) still wakes for the caption.
        if (app.pulled) {
            const uint32_t due = organ.keys.MsUntilDue(plat::GetTickCount());
            if (due < app.frameWaitMs) plat::SetIdleWait(due);
        }
    }
    return exitCode;
}

}  // namespace

int OrganMain(Organ& organ, const void* instance, plat::ShowMode showCommand, const plat::FaultPlan& faults,
              const OrganLifetime& lifetime) {
    ShellWindows& shell = organ.windows;
    OrganApp& app = organ.app;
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
    if (!CreateMainWindow(organ, instance, showCommand)) return 0;

    app.diagnostics.messageOwner = shell.chordPanel;
    organ.panel.dialog = shell.chordPanel;

    // A start-up that failed has shown its box; the status tells scripts and launchers.
    const DrawingArea& area = organ.drawingControl.area;
    if (app.Startup(area.width, area.height, faults) != StartupResult::Ready) return ExitStartupFailed;
    const plat::AcceleratorResource* accelerators = plat::FindAccelerators(res::AcceleratorsId);
    InstallComputerKeyboard(organ.keys, app);
    app.SetInstrumentSelect(SelectInstrument, &shell);
    if (lifetime.started) lifetime.started();
    const int exitCode = MainLoop(organ, accelerators);
    // From here the end takes seconds at most, whatever a device does (CloseSignals.h).
    plat::NoteEndingInOrder();
    if (lifetime.ending) lifetime.ending();
    RemoveComputerKeyboard(organ.keys);
    app.Shutdown();
    return exitCode;
}

void SetMainLoopHook(Organ& organ, void (*hook)(void*), void* context) {
    organ.passHook = hook;
    organ.passHookContext = context;
}

void CloseWindowsAtExit(Organ& organ) {
    ShellWindows& shell = organ.windows;
    if (shell.mainWindow && plat::IsWindow(shell.mainWindow)) plat::DestroyWindow(shell.mainWindow);
    shell.mainWindow = nullptr;
    plat::ResetWindowSystem();
}
