// The chord panel: the dialog that fills the main window, with the chord-type list, the
// inversion list, the key text and, below them, the drawing control.
#pragma once

#include <cstdint>

#include "platform/ui/Window.h"

// The panel's controls that the application reads and sets.
namespace chordpanel {
constexpr int KeyTextId = 1005;
constexpr int ChordListId = 1006;
constexpr int InversionListId = 1008;
}  // namespace chordpanel

// The panel's dialog procedure: forwards list choices to the application.
bool ChordPanelProc(plat::Window* dialog, uint32_t message, plat::MsgParam1 p1, plat::MsgParam2 p2);

// The panel's key text for a chord root named by label (letter, optional '#'): the letter
// alone for a white key, "C#/Db" style for a black key. out holds at least 6 characters.
void KeyText(const char* label, char* out);
