// The chord panel: the dialog that fills the main window, with the chord-type list, the
// inversion list, the key text and, below them, the drawing control.
#pragma once

#include <cstdint>

#include "platform/ui/Window.h"

// What the panel reports to: the application, given as the dialog's init parameter.
class ChordPanelClient {
public:
    // An entry of the chord or inversion list (controlId) was chosen.
    virtual void OnChordPanelSelection(int controlId) = 0;

protected:
    ~ChordPanelClient() = default;
};

// The init parameter of the panel's dialog for client.
plat::MsgParam2 ChordPanelParam(ChordPanelClient* client);

// The panel's dialog procedure: forwards list choices to its client.
bool ChordPanelProc(plat::Window* dialog, uint32_t message, plat::MsgParam1 p1, plat::MsgParam2 p2);
