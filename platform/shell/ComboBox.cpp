// The drop-down list combo box: its items and selection, the messages and functions that
// reach them, and the field's painting. The list it drops is ComboList.cpp. Everything here
// runs on the user-interface thread.
#include "platform/shell/ComboInternal.h"

#include "platform/shell/ShellDraw.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"

#include <cwchar>

namespace plat {
namespace shell {

// The class is compared before the cast, because another class keeps a different type in its user
// data. The result is also null for a combo box whose state is not yet set or already freed.
ComboState* Combo(Window* combo) {
    if (!IsWindow(combo) || std::wcscmp(WindowClassName(combo), ComboBoxClass) != 0) return nullptr;
    return static_cast<ComboState*>(GetWindowUserData(combo));
}

namespace {

constexpr std::int32_t ComboArrowWidth = 13;

// The list may drop as far as the template's height for the item says.
void OnComboCreate(Window* window, const CreateParams* params) {
    // Without a template the drop height is just the window's own. OpenComboList takes off the
    // field's height and 2 more, so a field still 20 high gives -2, which it raises to one row.
    auto* state = Adopt<ComboState>();
    state->dropHeight = params->rect.Height();
    if (params->createData) {
        state->dropHeight = DialogUnitsToPixelsY(
            static_cast<const DialogItemResource*>(params->createData)->height);
    }
    SetWindowUserData(window, state);
}

// Returns the new item's index, 0 for the first, or ComboError when the box is full. A long text
// is cut to ComboMaxItemText - 1 characters; the terminator is written by hand, as wcsncpy adds
// none when the text fills its limit. An open list keeps its number of rows and gains a scroll bar
// once the items outnumber them.
MsgResult OnComboAddString(ComboState* combo, const wchar_t* text) {
    if (!combo || combo->count >= ComboMaxItems || !text) return ComboError;
    std::wcsncpy(combo->items[combo->count], text, ComboMaxItemText - 1);
    combo->items[combo->count][ComboMaxItemText - 1] = L'\0';
    if (combo->list) InvalidateRect(combo->list, nullptr);
    return combo->count++;
}

MsgResult OnComboResetContent(Window* window, ComboState* combo) {
    if (!combo) return ComboError;
    // Closed before the items go, since the list's top row and marked row count in them. The old
    // texts stay in the array; only count says which are valid.
    CloseComboList(window);
    combo->count = 0;
    combo->selection = -1;
    InvalidateRect(window, nullptr);
    return 0;
}

MsgResult OnComboSetCurSel(Window* window, ComboState* combo, std::int32_t index) {
    if (!combo) return ComboError;
    // With 3 items, 0 to 2 are valid; 3 or -1 clears the selection and returns ComboError. No
    // MsgCommand is sent from here, only when the user chooses in the list.
    const bool valid = index >= 0 && index < combo->count;
    combo->selection = valid ? index : -1;
    InvalidateRect(window, nullptr);
    if (combo->list) InvalidateRect(combo->list, nullptr);
    return valid ? index : ComboError;
}

MsgResult OnComboGetItemText(const ComboState* combo, std::int32_t index) {
    if (!combo || index < 0 || index >= combo->count) return 0;
    // Points into the combo's own state: the text changes when the items are reset and filled
    // again, and the pointer ends with the window.
    return reinterpret_cast<MsgResult>(combo->items[index]);
}

// The field: the chosen item's text and the arrow box, both in the accent while the list is
// open.
void PaintCombo(Window* window, const ComboState* combo) {
    PaintInfo paint;
    DeviceContext* dc = BeginPaint(window, paint);
    const Rect client = GetClientRect(window);
    const bool open = combo && combo->list;
    FillRect(dc, client, Face);
    // In a field 100 wide the arrow box begins at 87 and the text runs from 3 to 86. The fills
    // come before the frame and the dividing line, which would otherwise be painted over.
    const Rect arrow{client.right - ComboArrowWidth, client.top, client.right, client.bottom};
    FillRect(dc, Rect{arrow.left, arrow.top + 1, arrow.right - 1, arrow.bottom - 1}, open ? Accent : Tint);
    FrameRect(dc, client, open ? Accent : Edge);
    DrawLine(dc, arrow.left, arrow.top, arrow.left, arrow.bottom - 1, open ? Accent : Edge);
    DrawArrow(dc, (arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2 - 1, true,
              open ? AccentInk : Ink);
    if (combo && combo->selection >= 0) {
        // The chosen text shows whole: condensed when the field is too narrow for it.
        const wchar_t* chosen = combo->items[combo->selection];
        const Rect text{client.left + 3, client.top, arrow.left - 1, client.bottom};
        DrawLabel(dc, chosen, text, FittedFormat(dc, chosen, text, TextSingleLine | TextVCenter), Ink);
    }
    EndPaint(window, paint);
}

// Undoes the widening in ComboSetSelection, so that -1 arrives as -1.
std::int32_t IndexParam(MsgParam1 p1) { return static_cast<std::int32_t>(static_cast<std::intptr_t>(p1)); }

MsgResult ComboProc(Window* window, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    auto* combo = static_cast<ComboState*>(GetWindowUserData(window));
    switch (msg) {
    case MsgCreate:
        OnComboCreate(window, reinterpret_cast<const CreateParams*>(p2));
        return 0;
    case MsgDestroy:
        // The list goes first, while the state is still there: closing finds the list through it.
        // The user data is cleared after the freeing so that a later message finds null, which the
        // handlers accept.
        if (combo && combo->list) CloseComboList(window);
        FreeState(combo);
        SetWindowUserData(window, nullptr);
        return 0;
    case MsgComboAddString:
        return OnComboAddString(combo, reinterpret_cast<const wchar_t*>(p2));
    case MsgComboResetContent:
        return OnComboResetContent(window, combo);
    case MsgComboGetCurSel:
        return combo ? combo->selection : ComboError;
    case MsgComboSetCurSel:
        return OnComboSetCurSel(window, combo, IndexParam(p1));
    case MsgComboGetCount:
        return combo ? combo->count : 0;
    case MsgComboGetItemText:
        return OnComboGetItemText(combo, IndexParam(p1));
    case MsgComboShowDropDown:
        if (p1) {
            OpenComboList(window);
        } else {
            CloseComboList(window);
        }
        return 0;
    case MsgComboGetDroppedState:
        return combo && combo->list ? 1 : 0;
    case MsgStylusDown:
        // Only a tap asks whether the combo is enabled; MsgComboShowDropDown opens the list
        // regardless. While the list is open it holds the capture, so a tap on the field goes to
        // the list and closes it.
        if (combo && IsWindowEnabled(window)) OpenComboList(window);
        return 0;
    case MsgPaint:
        PaintCombo(window, combo);
        return 0;
    default:
        return DefaultWindowProc(window, msg, p1, p2);
    }
}

}  // namespace

void RegisterComboClasses() {
    if (!FindWindowClass(ComboBoxClass)) RegisterWindowClass({ComboBoxClass, ComboProc, 0, 0, NoColor});
    RegisterComboListClass();
}

}  // namespace shell

using namespace shell;

std::int32_t ComboAddItem(Window* combo, const wchar_t* text) {
    return static_cast<std::int32_t>(
        SendMessage(combo, MsgComboAddString, 0, reinterpret_cast<MsgParam2>(text)));
}

void ComboReset(Window* combo) { SendMessage(combo, MsgComboResetContent); }

std::int32_t ComboGetSelection(Window* combo) {
    // Checked first, because a window of another class might answer this message with a number
    // that passes for an index.
    return Combo(combo) ? static_cast<std::int32_t>(SendMessage(combo, MsgComboGetCurSel)) : ComboError;
}

std::int32_t ComboSetSelection(Window* combo, std::int32_t index) {
    if (!Combo(combo)) return ComboError;
    return static_cast<std::int32_t>(
        SendMessage(combo, MsgComboSetCurSel, static_cast<MsgParam1>(static_cast<std::intptr_t>(index))));
}

std::int32_t ComboCount(Window* combo) {
    return static_cast<std::int32_t>(SendMessage(combo, MsgComboGetCount));
}

const wchar_t* ComboItemText(Window* combo, std::int32_t index) {
    return reinterpret_cast<const wchar_t*>(
        SendMessage(combo, MsgComboGetItemText, static_cast<MsgParam1>(static_cast<std::intptr_t>(index))));
}

Window* ComboDropDownWindow(Window* combo) {
    const ComboState* state = Combo(combo);
    return state ? state->list : nullptr;
}

}  // namespace plat
