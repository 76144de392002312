// What the headless script acts on in the organ: its menu bar, the drawing control, the
// chord panel's two lists and the exit button, all as the resources define them.
#pragma once

#include "keyboard/ChordTable.h"
#include "platform/script/Script.h"
#include "res/Resources.h"

inline plat::ScriptTargets OrganScriptTargets() {
    plat::ScriptTargets targets;
    targets.menuBarId = res::MenuId;
    targets.drawingControlClass = res::DrawingControlClass;
    targets.chordListId = res::ChordListId;
    targets.inversionListId = res::InversionListId;
    targets.exitCommand = res::CmdExit;
    targets.chordEntries = tonlark::ChordTypeCount;
    targets.inversionEntries = tonlark::InversionCount;
    // The drawing control's place on the screen: below the 26-pixel title bar, 52 pixels
    // down the chord panel that fills the main window.
    targets.drawingControlOrigin = {0, 78};
    return targets;
}
