// A chord panel accessor for the shell's unit tests that have no panel: it keeps nothing and
// reports no selection.
#pragma once

#include "app/panel/ControlAccess.h"

namespace testapp {

struct SilentPanel : ControlAccess {
    void AddItem(int, const char*) override {}
    void ResetItems(int) override {}
    int GetSelection(int) override { return -1; }
    void SetSelection(int, int) override {}
    void SetText(int, const char*) override {}
};

}  // namespace testapp
