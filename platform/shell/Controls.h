// The dialog controls this layer draws itself: the drop-down list combo box, static text and
// the push button. Each is a window class, declared by RegisterShellClasses (the dialog code
// calls it on first use), driven by messages, with plain functions that send them.
//
// A control reports to its parent with MsgCommand: low 16 bits of param1 the control's id,
// high 16 bits the notification code, param2 the control's window (cast).
#pragma once

#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <cstdint>

namespace plat {

// The class names (ComboBoxClass, StaticClass, ButtonClass) and the control styles
// (ComboDropDownList, Static*, Button*) are those of the dialog templates (Resources.h).

// Declares the shell's classes (controls, dialogs, menu bar, pop-ups, boxes). Safe to call
// again; needed again after ResetWindowSystem.
void RegisterShellClasses();

// ---- combo box (drop-down list) -------------------------------------------------------
// A combo box with StyleVScroll shows a scroll bar in its list when the items do not fit.
// Messages (0x0220..0x022F). Results: an index, or ComboError.
inline constexpr std::uint32_t MsgComboAddString = 0x0220;     // param2 = const wchar_t*; the new index
inline constexpr std::uint32_t MsgComboResetContent = 0x0221;  // removes every item; 0
inline constexpr std::uint32_t MsgComboGetCurSel = 0x0222;     // the selection, -1 for none
inline constexpr std::uint32_t MsgComboSetCurSel =
    0x0223;  // param1 = index (-1 clears); the index or ComboError
inline constexpr std::uint32_t MsgComboGetCount = 0x0224;      // the number of items
inline constexpr std::uint32_t MsgComboGetItemText = 0x0225;   // param1 = index; const wchar_t* (cast) or 0
inline constexpr std::uint32_t MsgComboShowDropDown = 0x0226;  // param1 = 1 opens, 0 closes; 0
inline constexpr std::uint32_t MsgComboGetDroppedState = 0x0227;  // 1 while the list is open
inline constexpr std::int32_t ComboError = -1;
inline constexpr int ComboMaxItems = 64;
inline constexpr int ComboMaxItemText = 64;  // characters kept per item, the zero included

// Notification: an item was chosen in the open list (sent even when it was already selected).
inline constexpr std::uint16_t ComboSelectionChosen = 9;

std::int32_t ComboAddItem(Window* combo, const wchar_t* text);
void ComboReset(Window* combo);
std::int32_t ComboGetSelection(Window* combo);
std::int32_t ComboSetSelection(Window* combo, std::int32_t index);
std::int32_t ComboCount(Window* combo);
// The item's text, or null for an index outside the list.
const wchar_t* ComboItemText(Window* combo, std::int32_t index);
// The open drop-down list of the combo, or null while it is closed. The list is a top-level
// window; its rows and scroll bar are described by ComboListLayout (for tests and scripts).
Window* ComboDropDownWindow(Window* combo);

// Where things are in an open drop-down list, in screen pixels.
struct ComboListLayout {
    Rect list;  // the whole list window
    Rect rows;  // the part that shows rows
    std::int32_t rowHeight = 0;
    std::int32_t firstVisible = 0;  // index of the top row shown
    std::int32_t visibleRows = 0;
    bool hasScrollBar = false;
    Rect scrollUp;  // the arrow buttons of the scroll bar (empty without one)
    Rect scrollDown;
};
// False when the combo's list is not open.
bool GetComboListLayout(Window* combo, ComboListLayout& layout);

// ---- static text ----------------------------------------------------------------------
// The text is the window text (SetWindowText): left, centred or right as the style says,
// wrapped at spaces and at line feeds; StyleBorder adds a thin frame. A StaticIcon item
// shows the icon named by the template item's resourceId.

// ---- push button ----------------------------------------------------------------------
// The window text centred in a rounded frame, ButtonDefault with a heavier one.
// A tap that goes down and up inside the button sends MsgCommand (id, ButtonClicked).
inline constexpr std::uint16_t ButtonClicked = 0;

}  // namespace plat
