// Dialogs from templates: the dialog window class, modeless and modal dialogs, the nested
// message loop of modal windows, and the full-screen set-up with its Done button.

#include "platform/shell/Dialog.h"

#include "platform/shell/Controls.h"
#include "platform/shell/ShellDraw.h"
#include "platform/shell/ShellInternal.h"
#include "platform/ui/Gdi.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace plat {
namespace {

using namespace shell;

// Turns dialog templates into live windows. BuildDialog makes the hidden window with its controls
// and sends MsgInitDialog; CreateDialogFromTemplate then shows a modeless dialog if its template
// says so, while RunModalDialog disables the owner and pumps messages until the done flag in a
// ModalFrame on its stack is set. A dialog's DialogState hangs on its window as user data but is
// owned by the registry behind States, and is freed when the window gets MsgDestroy. After
// creation, messages go to the caller's procedure first, and DialogWindowProc supplies defaults
// for what it leaves.
constexpr const wchar_t* DialogClass = L"Dialog";

// Where a modal dialog's loop reads its end; lives on the stack of RunModalDialog.
struct ModalFrame {
    bool done = false;
    // Keeps this value when the loop ends without EndDialog, as on a quit message or when the
    // dialog is destroyed under it.
    MsgResult result = IdCancel;
};

// A null frame marks a modeless dialog; EndDialog and the default OK/Cancel handling choose their
// path by it.
struct DialogState : WindowState {
    DialogState(DialogProc p, MsgParam2 param, ModalFrame* f) : proc(p), initParam(param), frame(f) {}
    DialogProc proc = nullptr;
    MsgParam2 initParam = 0;      // the creator's, for GetDialogParam
    ModalFrame* frame = nullptr;  // modal dialogs only; borrowed from RunModalDialog
};

// Owns the states passed to AdoptState. Windows hold plain pointers to them, so a state has to
// leave through FreeState once its window is finished with it.
std::vector<std::unique_ptr<WindowState>>& States() {
    static std::vector<std::unique_ptr<WindowState>> states;
    return states;
}

// The class name is checked before the cast because windows of other classes keep other types in
// their user data. The result is also null before MsgCreate stores the state and after MsgDestroy
// clears it.
DialogState* State(const Window* dialog) {
    if (!IsWindow(dialog) || std::wcscmp(WindowClassName(dialog), DialogClass) != 0) return nullptr;
    return static_cast<DialogState*>(GetWindowUserData(dialog));
}

MsgResult DialogWindowProc(Window* dialog, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    if (msg == MsgCreate) {
        const auto* params = reinterpret_cast<const CreateParams*>(p2);
        SetWindowUserData(dialog, params->createData);
        return 0;
    }
    DialogState* state = State(dialog);
    // The procedure sees MsgDestroy as well, while the state still exists, so GetDialogParam still
    // answers there.
    const bool handled = state && state->proc && state->proc(dialog, msg, p1, p2);
    if (msg == MsgDestroy) {
        if (state) {
            if (state->frame) state->frame->done = true;  // destroyed under a modal loop: it ends
            // Cleared before the state is freed, so that State returns null from here on instead
            // of a dangling pointer.
            SetWindowUserData(dialog, nullptr);
            FreeState(state);
        }
        return 0;
    }
    if (handled) return 1;
    switch (msg) {
    case MsgPaint: {
        PaintInfo paint;
        DeviceContext* dc = BeginPaint(dialog, paint);
        const Rect client = GetClientRect(dialog);
        FillRect(dc, client, Face);
        if (GetWindowStyle(dialog) & StyleBorder) FrameRect(dc, client, Edge);
        EndPaint(dialog, paint);
        return 0;
    }
    case MsgKeyDown:
        // Enter and Escape answer a dialog as its OK and Cancel would.
        if (p1 == KeyEnter || p1 == KeyEscape) {
            // Sent through the window, not acted on here, so the procedure gets the command first
            // and can keep the dialog open by returning true.
            SendMessage(dialog, MsgCommand, MakeParam1(p1 == KeyEnter ? IdOk : IdCancel, 0), 0);
        }
        return 0;
    case MsgCommand:
        // A modal dialog whose procedure leaves OK or Cancel alone ends with it.
        if (state && state->frame && (LowWord(p1) == IdOk || LowWord(p1) == IdCancel)) {
            // The command id becomes the result: OK gives 1, Cancel gives 2.
            EndDialog(dialog, LowWord(p1));
        }
        return 0;
    default:
        return DefaultWindowProc(dialog, msg, p1, p2);
    }
}

// Makes the dialog window and its controls and sends MsgInitDialog; the dialog stays hidden.
Window* BuildDialog(const DialogResource& tpl, Window* parent, bool asChild, DialogProc proc,
                    MsgParam2 initParam, ModalFrame* frame) {
    RegisterShellClasses();
    const std::int32_t width = DialogUnitsToPixelsX(tpl.width);
    const std::int32_t height = DialogUnitsToPixelsY(tpl.height);
    std::int32_t x = DialogUnitsToPixelsX(tpl.x);
    std::int32_t y = DialogUnitsToPixelsY(tpl.y);
    // Kept hidden while the controls are made, whatever the template says; the callers show it
    // afterwards.
    std::uint32_t style = tpl.style & ~StyleVisible;
    if (asChild) {
        style |= StyleChild;
    } else {
        style = (style & ~StyleChild) | StylePopup;
        // Half the spare space goes on each side: in a work area 240 wide, a dialog of 180 starts
        // 30 from the left. The max keeps an oversized dialog at the top left corner instead of
        // pushing it off the edge.
        x = WorkArea.left + std::max(0, (WorkArea.Width() - width) / 2);
        y = WorkArea.top + std::max(0, (WorkArea.Height() - height) / 2);
    }
    DialogState* state = Adopt<DialogState>(proc, initParam, frame);
    Window* dialog = CreateWindow(DialogClass, tpl.caption, style, tpl.exStyle, x, y, width, height,
                                  asChild ? parent : (parent ? GetTopLevel(parent) : nullptr), 0, state);
    if (!dialog) {
        // No window took the state over, so it is released here. FreeState only compares
        // addresses, so a state already gone does no harm.
        FreeState(state);
        return nullptr;
    }
    Window* firstTabStop = nullptr;
    for (const DialogItemResource& item : tpl.items) {
        const bool combo = std::wcscmp(item.className, ComboBoxClass) == 0;
        // Only the control classes of this layer receive the template item as create data; a
        // window of another class gets null, since it could not know what the pointer means.
        const bool ours = combo || std::wcscmp(item.className, StaticClass) == 0 ||
                          std::wcscmp(item.className, ButtonClass) == 0;
        std::int32_t itemHeight = DialogUnitsToPixelsY(item.height);
        // The open list is a window of its own, so a taller template height must not enlarge the
        // closed field.
        if (combo) itemHeight = std::min(itemHeight, ComboFieldHeight);
        Window* control = CreateWindow(item.className, item.text, item.style | StyleChild, item.exStyle,
                                       DialogUnitsToPixelsX(item.x), DialogUnitsToPixelsY(item.y),
                                       DialogUnitsToPixelsX(item.width), itemHeight, dialog, item.id,
                                       ours ? const_cast<DialogItemResource*>(&item) : nullptr);
        if (control && !firstTabStop && (item.style & StyleTabStop)) firstTabStop = control;
    }
    SendMessage(dialog, MsgInitDialog, reinterpret_cast<MsgParam1>(firstTabStop), initParam);
    // The procedure may have destroyed the dialog during MsgInitDialog; callers then get null.
    return IsWindow(dialog) ? dialog : nullptr;
}

}  // namespace

void shell::AdoptState(std::unique_ptr<WindowState> state) { States().push_back(std::move(state)); }

// Destroys the state with this address. Null or an address not in the registry changes nothing.
void shell::FreeState(const WindowState* state) {
    if (!state) return;
    auto& states = States();
    std::erase_if(states, [state](const std::unique_ptr<WindowState>& s) { return s.get() == state; });
}

void shell::RegisterDialogClass() {
    if (!FindWindowClass(DialogClass)) RegisterWindowClass({DialogClass, DialogWindowProc, 0, 0, NoColor});
}

void RegisterShellClasses() {
    shell::RegisterStaticClass();
    shell::RegisterButtonClass();
    shell::RegisterComboClasses();
    shell::RegisterDialogClass();
    shell::RegisterMenuClasses();
    shell::RegisterMessageBoxClass();
}

shell::ModalScope::ModalScope(Window* owner) {
    ownerTop = owner ? GetTopLevel(owner) : nullptr;
    previousFocus = GetFocus();
    // Only an owner that was enabled is disabled and later enabled again. With two nested modal
    // windows on one owner, the inner scope finds it disabled and leaves it so until the outer
    // scope ends.
    if (ownerTop && IsWindowEnabled(ownerTop)) {
        EnableWindow(ownerTop, false);
        disabledHere = true;
    }
}

// Clearing the flag makes a second call do nothing, which Restore relies on when RunModalDialog
// has already released the owner.
void shell::ModalScope::Release() {
    if (disabledHere && IsWindow(ownerTop)) EnableWindow(ownerTop, true);
    disabledHere = false;
}

void shell::ModalScope::Restore() {
    Release();
    if (!IsWindow(ownerTop)) return;
    SetActiveWindow(ownerTop);
    // The old focus window may have been destroyed meanwhile, or belong to another top-level
    // window; then the focus is not moved back.
    if (IsWindow(previousFocus) && IsDescendant(ownerTop, previousFocus)) SetFocus(previousFocus);
}

// The flag is taken by reference because message handlers change it while the loop runs; a copy
// would never show the change.
bool shell::RunNestedLoop(const bool& done) {
    Message msg;
    while (!done) {
        if (!PeekMessage(msg, PeekMode::Remove)) continue;
        if (msg.id == MsgQuit) {
            // Posted again so that the enclosing loop also sees the quit, with the same exit code.
            PostQuit(static_cast<int>(msg.param1));
            return false;
        }
        TranslateMessage(msg);
        DispatchMessage(msg);
    }
    return true;
}

Window* CreateDialogFromTemplate(std::uint16_t templateId, Window* parent, DialogProc proc,
                                 MsgParam2 initParam) {
    const DialogResource* tpl = FindDialog(templateId);
    if (!tpl) return nullptr;
    const bool child = (tpl->style & StyleChild) != 0;
    if (child && !IsWindow(parent)) return nullptr;
    Window* dialog = BuildDialog(*tpl, parent, child, proc, initParam, nullptr);
    if (dialog && (tpl->style & StyleVisible))
        ShowWindow(dialog, child ? ShowMode::ShowNoActivate : ShowMode::Show);
    return dialog;
}

MsgResult RunModalDialog(std::uint16_t templateId, Window* owner, DialogProc proc, MsgParam2 initParam) {
    const DialogResource* tpl = FindDialog(templateId);
    if (!tpl) return -1;
    ModalScope scope(owner);
    ModalFrame frame;
    Window* dialog = BuildDialog(*tpl, owner, false, proc, initParam, &frame);
    if (!dialog) {
        scope.Restore();
        return -1;
    }
    // The procedure may have called EndDialog during MsgInitDialog; the dialog is then neither
    // shown nor run, and the result already set is returned.
    if (!frame.done) {
        ShowWindow(dialog, ShowMode::Show);
        if (!IsDescendant(dialog, GetFocus())) SetFocus(dialog);
        UpdateWindow(dialog);
        RunNestedLoop(frame.done);
    }
    // Copied before teardown, so that messages handled during it cannot alter the answer.
    const MsgResult result = frame.result;
    // Looked up afresh because the dialog may have been destroyed inside the loop, and its state
    // with it.
    if (DialogState* state = State(dialog)) state->frame = nullptr;
    scope.Release();
    DestroyWindow(dialog);
    scope.Restore();
    return result;
}

bool EndDialog(Window* dialog, MsgResult result) {
    DialogState* state = State(dialog);
    if (!state) return false;
    if (state->frame) {
        state->frame->done = true;
        state->frame->result = result;
        // The window is only hidden, so the procedure can go on using it after this call;
        // RunModalDialog destroys it once the loop has ended. A modeless dialog is gone when
        // EndDialog returns.
        ShowWindow(dialog, ShowMode::Hide);
    } else {
        DestroyWindow(dialog);
    }
    return true;
}

MsgParam2 GetDialogParam(const Window* dialog) {
    const DialogState* state = State(dialog);
    return state ? state->initParam : 0;
}

Window* GetDialogItem(const Window* dialog, std::int32_t id) {
    if (!IsWindow(dialog)) return nullptr;
    // Direct children are tried before any deeper level, so they win when a nested child has the
    // same id.
    if (Window* direct = FindChild(dialog, id)) return direct;
    for (int i = 0; Window* child = ChildAt(dialog, i); ++i) {
        if (Window* deeper = GetDialogItem(child, id)) return deeper;
    }
    return nullptr;
}

bool IsDialog(const Window* window) { return State(window) != nullptr; }

bool InitFullScreenDialog(Window* dialog, std::uint32_t flags) {
    if (!IsDialog(dialog)) return false;
    if ((flags & FullScreenSizeDialog) && !GetParent(dialog)) {
        MoveWindow(dialog, WorkArea.left, WorkArea.top, WorkArea.Width(), WorkArea.Height(), true);
    }
    if ((flags & FullScreenDoneButton) && !FindChild(dialog, IdOk)) {
        RegisterShellClasses();
        // Read after the move above, so the button is placed by the new width. In a client area
        // 240 wide it spans 200 to 236, leaving 4 pixels at the right.
        const Rect client = GetClientRect(dialog);
        CreateWindow(ButtonClass, L"OK", StyleChild | StyleVisible | ButtonDefault, 0, client.right - 40, 4,
                     36, 20, dialog, IdOk);
    }
    return true;
}

bool SetFullScreenState(Window* window, std::uint32_t /*flags*/) { return IsWindow(window); }

// An IdOk child of another class, or a hidden one, does not count.
Window* FindOkButton(const Window* dialogOrBox) {
    Window* button = FindChild(dialogOrBox, IdOk);
    if (button && std::wcscmp(WindowClassName(button), ButtonClass) == 0 && IsWindowVisible(button))
        return button;
    return nullptr;
}

}  // namespace plat
