// The program's resources: menus, menu bar data, dialogs, strings, accelerators, the exit
// button's bitmap and the icon, as one table that start-up registers with the platform.
#pragma once

#include "platform/ui/Resources.h"

namespace res {

constexpr uint16_t IconId = 101;
constexpr uint16_t MenuId = 102;  // the menu and the menu bar data
constexpr uint16_t AboutDialogId = 103;
constexpr uint16_t ChordPanelDialogId = 106;
constexpr uint16_t ExitBitmapId = 108;
constexpr uint16_t AcceleratorsId = 3;
constexpr uint16_t ClassNameStringId = 3;      // not defined: the class name stays empty
constexpr uint16_t InstrumentsStringId = 104;  // the menu bar's button texts
constexpr uint16_t HelpStringId = 40022;
constexpr uint16_t TestStringId = 40026;

// The chord panel's controls.
constexpr int32_t DrawingControlId = 1002;
constexpr int32_t KeyTextId = 1005;
constexpr int32_t ChordListId = 1006;
constexpr int32_t InversionListId = 1008;
// The drawing control's window class.
inline constexpr wchar_t DrawingControlClass[] = L"GlimraControl";

// Commands.
constexpr uint16_t CmdExit = 101;
constexpr uint16_t CmdInstrumentsButton = 40001;
constexpr uint16_t CmdAbout = 40003;
constexpr uint16_t CmdTest = 40007;
constexpr uint16_t CmdTestButton = 40010;
constexpr uint16_t CmdTestAll = 40011;
constexpr uint16_t CmdTestSynth = 40012;
constexpr uint16_t CmdTime = 40013;
constexpr uint16_t CmdStatistics = 40014;
constexpr uint16_t CmdTestApi = 40015;
constexpr uint16_t CmdHelpButton = 40023;
constexpr uint16_t CmdManual = 40024;
constexpr uint16_t CmdPause = 40030;
constexpr uint16_t CmdResume = 40031;
constexpr uint16_t CmdPiano = 40033;  // first of the ten instruments
constexpr uint16_t CmdDrum = 40042;   // last of them
constexpr uint16_t CmdGlossary = 40043;
// The keys' own commands (accelerators only, no menu item).
constexpr uint16_t CmdOpenInstrumentsMenu = 40050;  // Alt+I, F10
constexpr uint16_t CmdOpenHelpMenu = 40051;         // Alt+H
constexpr uint16_t CmdNextChordType = 40052;        // Ctrl+Down
constexpr uint16_t CmdPreviousChordType = 40053;    // Ctrl+Up
constexpr uint16_t CmdNextInversion = 40054;        // Ctrl+Right
constexpr uint16_t CmdPreviousInversion = 40055;    // Ctrl+Left

const plat::ResourceTable& OrganResources();

}  // namespace res
