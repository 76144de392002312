// The main window's procedure, the About box, and the application's command handling.
#include "app/MainWindow.h"

#include <string>

#include "app/Diagnostics.h"
#include "app/OrganApp.h"
#include "app/Organ.h"
#include "app/panel/ChordPanel.h"
#include "keyboard/Instruments.h"
#include "platform/kernel/System.h"
#include "platform/kernel/Utf8.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/MessageBox.h"
#include "res/Resources.h"

using namespace tonlark;

namespace {

// The two documents the help viewer opens.
constexpr char ManualDocument[] = "file:Tonlark-EO.htm#Main_Contents";
constexpr char GlossaryDocument[] = "file:PianoGlossary.htm#Main_Contents";

// Starts the help viewer on a document. When that does not work the user is told in a box,
// with the document's place, so that it can still be read.
void OpenHelp(Organ& organ, const char* document) {
    std::string problem;
    if (plat::StartHelpViewer(document, &problem) || problem.empty()) return;
    const std::wstring text = plat::Widen(problem);
    plat::MessageBox(organ.app.diagnostics.messageOwner, text.c_str(), L"Help",
                     plat::BoxOk | plat::BoxIconInformation);
}

Organ& OrganOf(const plat::Window* mainWindow) {
    return *static_cast<Organ*>(plat::GetClassContext(mainWindow));
}

void CreateMenuBarAndPanel(Organ& organ, plat::Window* window) {
    ShellWindows& shell = organ.windows;
    plat::MenuBarCreateInfo info;
    info.size = 32;
    info.parent = window;
    info.flags = plat::MenuBarHideSipButton;
    info.menuBarId = res::MenuId;
    info.bitmapId = 0;
    info.bitmapImages = 0;
    if (!plat::CreateMenuBar(info)) {
        plat::MessageBox(window, L"SHCreateMenuBar Failed", L"Error", plat::BoxOk);
        info.menuBar = nullptr;
    }
    shell.menuBar = info.menuBar;
    if (shell.menuBar) {
        plat::MenuBarAddBitmap(shell.menuBar, res::ExitBitmapId, 2);
        const plat::ToolButton buttons[2] = {
            {0, 0, plat::ButtonStateEnabled, plat::ButtonStyleSeparator},
            {1, res::CmdExit, plat::ButtonStateEnabled, plat::ButtonStyleButton},
        };
        plat::MenuBarAddButtons(shell.menuBar, buttons, 2);
    }
    const plat::Rect client = plat::GetClientRect(window);
    shell.chordPanel = plat::CreateDialogFromTemplate(res::ChordPanelDialogId, window, ChordPanelProc,
                                                      ChordPanelParam(&organ.app));
    if (shell.chordPanel) {
        plat::MoveWindow(shell.chordPanel, client.left, client.top, client.right - client.left,
                         client.bottom - client.top, true);
        plat::ShowWindow(shell.chordPanel, plat::ShowMode::Show);
        plat::UpdateWindow(shell.chordPanel);
    }
}

void ChooseInstrument(Organ& organ, uint16_t command) {
    // Until start-up has set up the keyboard the choice is not taken, and the check mark
    // stays with the instrument that plays.
    if (!organ.app.ready) return;
    plat::Menu* popup = plat::MenuBarGetPopup(organ.windows.menuBar, res::CmdInstrumentsButton);
    for (uint16_t c = res::CmdPiano; c <= res::CmdDrum; ++c)
        plat::CheckMenuItem(popup, c, plat::MenuCheck::Unchecked);
    plat::CheckMenuItem(popup, command, plat::MenuCheck::Checked);
    organ.app.HandleCommand(command);
}

// The About box: full screen with a Done button, closed by OK or Cancel. Its init parameter
// is the application object.
bool AboutDialogProc(plat::Window* dialog, uint32_t message, plat::MsgParam1 p1, plat::MsgParam2) {
    switch (message) {
    case plat::MsgInitDialog:
        plat::InitFullScreenDialog(
            dialog, plat::FullScreenDoneButton | plat::FullScreenSizeDialog | plat::FullScreenSipDown);
        return true;
    case plat::MsgCommand: {
        const uint16_t command = plat::LowWord(p1);
        if (command == plat::IdOk || command == plat::IdCancel) {
            plat::EndDialog(dialog, command);
            return true;
        }
        return false;
    }
    case plat::MsgKeyDown:
        if (p1 == plat::KeyDownArrow) reinterpret_cast<OrganApp*>(plat::GetDialogParam(dialog))->OnDownKey();
        return false;
    default:
        return false;
    }
}

// A menu, button or accelerator command to the main window.
plat::MsgResult OnCommand(Organ& organ, plat::Window* window, plat::MsgParam1 p1, plat::MsgParam2 p2) {
    OrganApp& app = organ.app;
    ShellWindows& shell = organ.windows;
    const uint16_t command = plat::LowWord(p1);
    switch (command) {
    case res::CmdAbout:
        plat::RunModalDialog(res::AboutDialogId, window, AboutDialogProc,
                             reinterpret_cast<plat::MsgParam2>(&app));
        return 0;
    case res::CmdManual:
        OpenHelp(organ, ManualDocument);
        return 0;
    case res::CmdGlossary:
        OpenHelp(organ, GlossaryDocument);
        return 0;
    case res::CmdOpenInstrumentsMenu:
        plat::OpenMenuBarMenu(shell.menuBar, res::CmdInstrumentsButton);
        return 0;
    case res::CmdOpenHelpMenu:
        plat::OpenMenuBarMenu(shell.menuBar, res::CmdHelpButton);
        return 0;
    default:
        break;
    }
    if (command >= res::CmdPiano && command <= res::CmdDrum) {
        ChooseInstrument(organ, command);
        // From a key (Ctrl+1 to Ctrl+0) no closing menu redraws the picture: the new
        // caption is shown at once.
        if (plat::HighWord(p1) == plat::CommandFromAccelerator) app.repaintPending = true;
        return 0;
    }
    // Ctrl+Q: the accelerator's command 1 ends the program as the exit button does.
    if (command == plat::IdOk && plat::HighWord(p1) == plat::CommandFromAccelerator) {
        app.HandleCommand(res::CmdExit);
        return 0;
    }
    if (app.HandleCommand(command)) return 0;
    return plat::DefaultWindowProc(window, plat::MsgCommand, p1, p2);
}

}  // namespace

plat::MsgResult MainWindowProc(plat::Window* window, uint32_t message, plat::MsgParam1 p1,
                               plat::MsgParam2 p2) {
    Organ& organ = OrganOf(window);
    OrganApp& app = organ.app;
    ShellWindows& shell = organ.windows;
    switch (message) {
    case plat::MsgCreate:
        CreateMenuBarAndPanel(organ, window);
        return 0;
    case plat::MsgDestroy:
        if (shell.chordPanel) plat::DestroyWindow(shell.chordPanel);
        if (shell.menuBar) plat::DestroyWindow(shell.menuBar);
        shell.chordPanel = nullptr;
        shell.menuBar = nullptr;
        plat::PostQuit(0);
        return 0;
    case plat::MsgActivate:
        if ((plat::LowWord(p1) & 0x3) != 0)
            app.Resume();
        else
            app.Pause();
        return 0;
    case plat::MsgPaint:
        app.PaintIfReady();
        plat::ValidateRect(window, nullptr);
        return 0;
    case plat::MsgKeyDown:
        if (p1 == plat::KeyDownArrow) app.OnDownKey();
        return 0;
    case plat::MsgStylusDown:
        plat::SetFocus(window);
        return 0;
    case plat::MsgCommand:
        return OnCommand(organ, window, p1, p2);
    default:
        return plat::DefaultWindowProc(window, message, p1, p2);
    }
}

bool OrganApp::HandleCommand(uint16_t command) {
    switch (command) {
    case res::CmdExit:
        plat::PostQuit(0);
        return true;
    case res::CmdStatistics:
        ShowStatistics();
        return true;
    case res::CmdPause:
        Pause();
        return true;
    case res::CmdResume:
        Resume();
        return true;
    case res::CmdNextChordType:
    case res::CmdPreviousChordType:
    case res::CmdNextInversion:
    case res::CmdPreviousInversion:
        if (ready) {
            const bool chord = command == res::CmdNextChordType || command == res::CmdPreviousChordType;
            const int by = command == res::CmdNextChordType || command == res::CmdNextInversion ? 1 : -1;
            StepListChoice(chord ? res::ChordListId : res::InversionListId, by);
        }
        return true;
    default:
        break;
    }
    const bool instrument = command >= res::CmdPiano && command <= res::CmdDrum;
    const bool test = command == res::CmdTest || command == res::CmdTestAll || command == res::CmdTestSynth ||
                      command == res::CmdTime || command == res::CmdTestApi;
    // A box shown during start-up runs its own message loop, so a command can arrive before
    // the display, the synthesiser and the keyboard are set up: it is taken and does nothing.
    if ((instrument || test) && !ready) return true;
    switch (command) {
    case res::CmdTest:
        DisplayTest();
        return true;
    case res::CmdTestAll:
        TestAll();
        return true;
    case res::CmdTestSynth:
        synth.SelfTest();
        return true;
    case res::CmdTime:
        TimeTest();
        return true;
    case res::CmdTestApi:
        ApiTest();
        return true;
    default:
        break;
    }
    if (instrument) {
        keyboard.SetProgram(ProgramForCommand(command));
        return true;
    }
    return false;
}
