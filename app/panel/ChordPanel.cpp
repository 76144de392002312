// The chord panel's dialog procedure.
#include "app/panel/ChordPanel.h"

#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"

// ChordPanelProc casts this integer back to exactly ChordPanelClient*, so the parameter type
// matters: it converts a derived object to that base first.
plat::MsgParam2 ChordPanelParam(ChordPanelClient* client) {
    return reinterpret_cast<plat::MsgParam2>(client);
}

bool ChordPanelProc(plat::Window* dialog, uint32_t message, plat::MsgParam1 p1, plat::MsgParam2) {
    switch (message) {
    case plat::MsgInitDialog:
        return true;
    case plat::MsgCommand:
        // The high word of p1 tells what happened, the low word which control; other notifications
        // are dropped but still count as handled.
        if (plat::HighWord(p1) == plat::ComboSelectionChosen) {
            if (auto* client = reinterpret_cast<ChordPanelClient*>(plat::GetDialogParam(dialog)))
                client->OnChordPanelSelection(plat::LowWord(p1));
        }
        return true;
    case plat::MsgStylusDown:
        plat::SetFocus(dialog);
        return true;
    default:
        return false;
    }
}
