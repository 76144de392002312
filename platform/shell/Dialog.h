// Dialogs built from the dialog templates of the resource registry (platform/ui/Resources.h):
// modeless child dialogs, modal dialogs that run their own message loop, dialog procedures,
// and the full-screen set-up of a dialog with a Done (OK) button.
//
// Template positions and sizes are dialog units; the layer turns them into pixels with
// DialogUnitsToPixelsX/Y (Resources.h), so that a 142 x 154 unit dialog fills a 240 x 268 client area.
// Everything here runs on the user-interface thread.
#pragma once

#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <cstdint>

namespace plat {

// Shell messages (0x0200..0x021F: dialogs).
// Sent to the dialog procedure once the dialog and all its controls exist, before a modeless
// dialog is returned to its creator or a modal one is shown. param1 = the control that
// would take the focus (cast, may be 0), param2 = the creator's initParam.
inline constexpr std::uint32_t MsgInitDialog = 0x0200;

// Command ids of the standard answers (also the ids of the OK and Done buttons).
inline constexpr std::uint16_t IdOk = 1;
inline constexpr std::uint16_t IdCancel = 2;

// A dialog procedure returns true when it handled the message; otherwise the dialog's own
// handling runs (which for MsgCommand IdOk/IdCancel of a modal dialog does nothing: the
// procedure ends the dialog itself with EndDialog).
using DialogProc = bool (*)(Window* dialog, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2);

// Creates a modeless dialog from template templateId. A template with the child style makes
// a child of parent at the template's position in parent's client pixels; otherwise a
// top-level window owned by parent, centred in the work area. Returns null when the
// template is unknown or a window could not be made. The dialog is shown at once when the
// template says visible; otherwise the caller shows it.
Window* CreateDialogFromTemplate(std::uint16_t templateId, Window* parent, DialogProc proc,
                                 MsgParam2 initParam = 0);

// Runs a modal dialog from template templateId owned by owner: the owner's top-level window
// is disabled, the dialog is shown in front with the focus, and a nested message loop runs
// until EndDialog; then the owner is enabled and activated again and the dialog destroyed.
// Returns the EndDialog result, or -1 when the dialog could not be made. A quit message seen
// by the nested loop ends the dialog (result IdCancel) and is posted again for the outer loop.
MsgResult RunModalDialog(std::uint16_t templateId, Window* owner, DialogProc proc, MsgParam2 initParam = 0);

// Ends a modal dialog with result (its loop returns it once the current message is handled);
// a modeless dialog is destroyed. False when dialog is not a dialog.
bool EndDialog(Window* dialog, MsgResult result);

// The initParam the dialog was created with; 0 when window is not a dialog.
MsgParam2 GetDialogParam(const Window* dialog);

// The control with that id in the dialog (any depth of the dialog's own children), or null.
Window* GetDialogItem(const Window* dialog, std::int32_t id);
// True when window is a dialog made by this layer.
bool IsDialog(const Window* window);

// Full-screen set-up of a dialog (call it on MsgInitDialog). Flags:
inline constexpr std::uint32_t FullScreenDoneButton = 0x01;  // an OK button at the top right
inline constexpr std::uint32_t FullScreenSizeDialog = 0x04;  // the dialog fills the work area
inline constexpr std::uint32_t FullScreenSipDown = 0x08;     // input panel lowered (no effect here)
// With FullScreenDoneButton the dialog gets a push button "OK" with id IdOk at its top
// right; pressing it sends MsgCommand IdOk to the dialog. False when dialog is not a dialog.
bool InitFullScreenDialog(Window* dialog, std::uint32_t flags);

// The task bar / full-screen state of a window. There is no task bar on this screen, so the
// call only checks its window and returns true for a live one.
inline constexpr std::uint32_t FullScreenShowTaskBar = 0x01;
inline constexpr std::uint32_t FullScreenHideSipButton = 0x08;
inline constexpr std::uint32_t FullScreenShowStartIcon = 0x10;
bool SetFullScreenState(Window* window, std::uint32_t flags);

// The Done/OK button of a dialog or box (the button with id IdOk), or null.
Window* FindOkButton(const Window* dialogOrBox);

}  // namespace plat
