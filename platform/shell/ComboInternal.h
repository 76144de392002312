// Pieces the combo box (ComboBox.cpp) and its drop-down list (ComboList.cpp) share; nothing
// outside platform/shell/ includes this.
#pragma once

#include "platform/shell/Controls.h"
#include "platform/shell/ShellInternal.h"
#include "platform/ui/Window.h"

#include <cstdint>

namespace plat::shell {

struct ComboState : WindowState {
    wchar_t items[ComboMaxItems][ComboMaxItemText] = {};
    std::int32_t count = 0;
    std::int32_t selection = -1;
    std::int32_t dropHeight = 0;  // the field and its list together, as the template sizes them
    Window* list = nullptr;       // the open drop-down list
};

// The combo's state; null when combo is not a live combo box.
ComboState* Combo(Window* combo);

// Opens the combo's drop-down list below the field (above it where there is more room),
// holding the stylus capture so that a tap anywhere else closes it. Nothing when the combo
// is empty or its list is already open.
void OpenComboList(Window* combo);
// Closes the combo's open list, if any.
void CloseComboList(Window* combo);

// Registers the list's window class (RegisterComboClasses calls it).
void RegisterComboListClass();

}  // namespace plat::shell
