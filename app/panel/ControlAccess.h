// ControlAccess: how the application reads and sets the chord panel's controls. Each
// operation finds the control as the child with the given id of the panel dialog.
#pragma once

#include "platform/ui/Window.h"

struct ControlAccess {
    // Operations table, in slot order.
    virtual void AddItem(int controlId, const char* text);  // slot 0: append to a list
    virtual void ResetItems(int controlId);                 // slot 1: empty a list
    virtual int GetSelection(int controlId);                // slot 2: -1 when none
    virtual void SetSelection(int controlId, int index);    // slot 3: -1 clears it
    virtual void SetText(int controlId, const char* text);  // slot 4: window text

    plat::Window* dialog = nullptr;  // the chord panel; set by start-up
};
