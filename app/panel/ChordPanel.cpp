// The chord panel's dialog procedure and its key text.
#include "app/panel/ChordPanel.h"

#include <cstring>

#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"

plat::MsgParam2 ChordPanelParam(ChordPanelClient* client) {
    return reinterpret_cast<plat::MsgParam2>(client);
}

void KeyText(const char* label, char* out) {
    if (std::strlen(label) > 1) {
        char next = static_cast<char>(label[0] + 1);
        if (next > 'G') next = static_cast<char>(next - 7);
        out[0] = label[0];
        out[1] = '#';
        out[2] = '/';
        out[3] = next;
        out[4] = 'b';
        out[5] = '\0';
    } else {
        std::strcpy(out, label);
    }
}

bool ChordPanelProc(plat::Window* dialog, uint32_t message, plat::MsgParam1 p1, plat::MsgParam2) {
    switch (message) {
    case plat::MsgInitDialog:
        return true;
    case plat::MsgCommand:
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

