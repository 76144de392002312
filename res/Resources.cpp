// The resource data. Dialog positions and sizes are dialog units.
#include "res/Resources.h"

#include <array>

#include "keyboard/Instruments.h"
#include "platform/shell/Dialog.h"
#include "res/Pictures.h"

using namespace tonlark;

namespace res {
namespace {

using namespace plat;

// ---- strings ----
constexpr StringResource Strings[] = {
    {InstrumentsStringId, L"Instruments"},
    {HelpStringId, L"Help"},
    {TestStringId, L"Test"},
};

// ---- menu 102 ----
constexpr MenuItemResource InstrumentItems[] = {
    {40033, L"Piano", MenuItemChecked},
    {40034, L"Music Box", 0},
    {40035, L"Accordion", 0},
    {40036, L"Church Organ", 0},
    {40037, L"Guitar", 0},
    {40038, L"Violin", 0},
    {40039, L"Saxophone", 0},
    {40040, L"Flute", 0},
    {40041, L"Whistle", 0},
    {40042, L"Drum", 0},
};

// The menu and the keyboard's command-to-program table must name the same instruments, with
// the same commands, in the same order.
constexpr bool MatchesInstrumentCommands() {
    // The counts are compared first, so that one index is in range for both tables.
    if (std::size(InstrumentItems) != std::size(InstrumentCommands)) return false;
    for (std::size_t i = 0; i < std::size(InstrumentItems); ++i) {
        if (InstrumentItems[i].command != InstrumentCommands[i].command) return false;
        const wchar_t* item = InstrumentItems[i].text;
        const char* name = InstrumentCommands[i].text;
        // Runs until both texts have ended. If one is shorter, its terminator meets a letter of
        // the other and the test fails, so neither is read past its end.
        for (; *item || *name; ++item, ++name)
            if (*item != static_cast<wchar_t>(*name)) return false;
    }
    return true;
}
// A renamed, moved or renumbered instrument stops the build here until both tables agree.
static_assert(MatchesInstrumentCommands());
constexpr MenuItemResource HelpItems[] = {
    {CmdAbout, L"About", 0},
    {0, L"", MenuItemSeparator},
    {CmdManual, L"Manual", 0},
    {CmdGlossary, L"Glossary", 0},
};
constexpr MenuItemResource TestItems[] = {
    {CmdTest, L"Test", 0},        {CmdTestSynth, L"Test Synth", 0},
    {CmdTestApi, L"Test API", 0}, {CmdTestAll, L"Test All", 0},
    {CmdTime, L"Time", 0},        {CmdStatistics, L"Statistics", 0},
    {0, L"", MenuItemSeparator},  {CmdPause, L"Pause", 0},
    {CmdResume, L"Resume", 0},
};
// The buttons in MenuBarButtons end in 0, 1 and 2, in the order of these popups, so a popup that
// is moved or put in between needs those numbers changed too.
constexpr PopupResource Popups[] = {
    {L"Instruments", InstrumentItems},
    {L"Help", HelpItems},
    {L"Test", TestItems},
};
constexpr MenuResource Menu102{Popups};

// ---- menu bar data 102 ----
constexpr uint16_t DropDownAutoSize = MenuBarStyleDropDown | MenuBarStyleAutoSize;  // 0x18
// The texts come from Strings by id, and the Test button starts hidden.
constexpr MenuBarButtonResource MenuBarButtons[] = {
    {MenuBarNoImage, CmdInstrumentsButton, MenuBarStateEnabled, DropDownAutoSize, InstrumentsStringId, 0, 0},
    {MenuBarNoImage, CmdHelpButton, MenuBarStateEnabled, DropDownAutoSize, HelpStringId, 0, 1},
    {MenuBarNoImage, CmdTestButton, MenuBarStateEnabled | MenuBarStateHidden, DropDownAutoSize, TestStringId,
     0, 2},
};
constexpr MenuBarResource MenuBar102{MenuId, MenuBarButtons};

// ---- accelerator table 3 ----
constexpr AcceleratorEntry AcceleratorEntries[] = {
    {'A', ModifierControl, CmdAbout},
    {'Q', ModifierControl, plat::IdOk},
    {'I', ModifierAlt, CmdOpenInstrumentsMenu},
    {KeyF10, ModifierNone, CmdOpenInstrumentsMenu},
    {'H', ModifierAlt, CmdOpenHelpMenu},
    // Ctrl+1 to Ctrl+0: the ten instruments in the menu's order.
    {'1', ModifierControl, CmdPiano},
    {'2', ModifierControl, CmdPiano + 1},
    {'3', ModifierControl, CmdPiano + 2},
    {'4', ModifierControl, CmdPiano + 3},
    {'5', ModifierControl, CmdPiano + 4},
    {'6', ModifierControl, CmdPiano + 5},
    {'7', ModifierControl, CmdPiano + 6},
    {'8', ModifierControl, CmdPiano + 7},
    {'9', ModifierControl, CmdPiano + 8},
    {'0', ModifierControl, CmdDrum},
    {KeyDownArrow, ModifierControl, CmdNextChordType},
    {KeyUpArrow, ModifierControl, CmdPreviousChordType},
    {KeyRightArrow, ModifierControl, CmdNextInversion},
    {KeyLeftArrow, ModifierControl, CmdPreviousInversion},
};
// The digit keys rely on the instruments' commands being consecutive from CmdPiano: Ctrl+5 sends
// 40033 + 4 = 40037, Guitar, and Ctrl+0 sends 40042, Drum. Ctrl+Q sends the OK command, not
// CmdExit.
constexpr AcceleratorResource Accelerators3{AcceleratorEntries};

// ---- bitmap 108: the exit button, 4 bits per pixel in the standard 16 colours ----
constexpr uint8_t PaletteIndex(char c) { return c == '#' ? 0 : 15; }
// Two pixels share a byte and an odd width is rounded up: 33 columns take 17 bytes, so the whole
// picture takes 272.
constexpr int ExitRowBytes = (ExitButtonWidth + 1) / 2;
constexpr std::array<uint8_t, ExitRowBytes * ExitButtonHeight> MakeExitBits() {
    std::array<uint8_t, ExitRowBytes * ExitButtonHeight> bits{};
    for (int y = 0; y < ExitButtonHeight; ++y)
        for (int x = 0; x < ExitButtonWidth; ++x) {
            const uint8_t v = PaletteIndex(ExitButtonArt[y][x]);
            // The left pixel of a pair goes into the high four bits, so "#." becomes 0x0F and ".#"
            // becomes 0xF0. The or works because the array starts zeroed. Column 32 has no
            // partner: its white gives 0xF0 in the row's last byte, with the low half left 0.
            bits[y * ExitRowBytes + x / 2] |= (x % 2 == 0) ? static_cast<uint8_t>(v << 4) : v;
        }
    return bits;
}
constexpr auto ExitBits = MakeExitBits();
// An indexed bitmap fills the bits and palette places and leaves the RGB565 pointer null; the two
// icon bitmaps below do the reverse.
constexpr BitmapResource Bitmap108{BitmapFormat::Indexed4, ExitButtonWidth,  ExitButtonHeight, nullptr,
                                   ExitBits.data(),        StandardPalette16};

// ---- icon 101: the organ, 32 x 32 and 16 x 16 ----
constexpr BitmapResource IconLarge{BitmapFormat::Rgb565,   IconLargeSize, IconLargeSize,
                                   IconLargePixels.data(), nullptr,       nullptr};
constexpr BitmapResource IconSmall{BitmapFormat::Rgb565,   IconSmallSize, IconSmallSize,
                                   IconSmallPixels.data(), nullptr,       nullptr};
// 0xFFFF is the value ArtColor gives for '.', the letter of the icons' background and also of the
// white keys. If the background's letter changes, this value has to follow it.
constexpr IconImage IconImages[] = {
    {&IconLarge, true, 0xFFFF},
    {&IconSmall, true, 0xFFFF},
};
constexpr IconResource Icon101{IconImages};

// ---- dialog 103: About ----
constexpr uint32_t ChildVisible = StyleChild | StyleVisible;
constexpr uint32_t StaticFramed = 0x0100;  // the static control's thin frame
// The four numbers before the last are x, y, width and height. The items are not listed from top
// to bottom: the last one, at y 27, sits between the name at 18 and the line at 36. The icon is
// given twice, as the text "#101" and as IconId, and the two must agree.
constexpr DialogItemResource AboutItems[] = {
    {StaticClass, L"#101", NoItemId, ChildVisible | StaticIcon, 0, 7, 12, 20, 20, IconId},
    {StaticClass, L"Tonlark-EO", 1001, ChildVisible | StaticLeft | StaticNoPrefix, 0, 44, 18, 89, 8, 0},
    {StaticClass, L"Copyright (C) 2025-2026 the Tonlark-EO authors", NoItemId, ChildVisible | StaticLeft, 0,
     23, 109, 99, 17, 0},
    {StaticClass, L"For more details, please visit our webpage", NoItemId, ChildVisible | StaticLeft, 0, 7,
     36, 111, 17, 0},
    {StaticClass, L"www.tonlark-eo.example.org", NoItemId,
     ChildVisible | StaticLeft | StaticFramed | StyleBorder, 0, 7, 54, 125, 11, 0},
    {StaticClass, L"To contact us, please feel free to email:", NoItemId, ChildVisible | StaticLeft, 0, 7, 78,
     126, 8, 0},
    {StaticClass, L"organ@tonlark-eo.example.org", NoItemId,
     ChildVisible | StaticLeft | StaticFramed | StyleBorder, 0, 7, 87, 126, 12, 0},
    {StaticClass, L"(Electronic Organ and Chords)", NoItemId, ChildVisible | StaticLeft, 0, 35, 27, 98, 8, 0},
};
// No item is a button; the OK belongs to the caption, through ExStyleCaptionOk. Dialog units
// follow the font, so another font or size rescales the whole layout.
constexpr DialogResource Dialog103{StylePopup | StyleCaption | DialogSetFont,
                                   ExStyleCaptionOk,
                                   0,
                                   0,
                                   142,
                                   150,
                                   L"About Tonlark - EO",
                                   L"System",
                                   8,
                                   AboutItems};

// ---- dialog 106: the chord panel ----
constexpr uint32_t ComboStyle = ComboDropDownList | StyleVScroll | ChildVisible | StyleTabStop;
// Labels have no StyleTabStop, so the Tab key stops only at the drawing control and the two lists.
constexpr uint32_t LabelStyle = StaticLeft | ChildVisible | StyleGroup;
// The drawing control spans the panel's width of 142 and ends at 30 + 120 = 150, inside its height
// of 154. A combo box's height includes its opened list, which is why the chord list may reach 12
// + 155 = 167, beyond the panel. The key's text has an id of its own, unlike the fixed labels, so
// that code can find it.
constexpr DialogItemResource ChordPanelItems[] = {
    {DrawingControlClass, L"Custom1", DrawingControlId, ChildVisible | StyleTabStop, 0, 0, 30, 142, 120, 0},
    {ComboBoxClass, L"", ChordListId, ComboStyle, 0, 4, 12, 73, 155, 0},
    {StaticClass, L"Chord", NoItemId, LabelStyle, 0, 28, 2, 20, 8, 0},
    {ComboBoxClass, L"", InversionListId, ComboStyle, 0, 80, 12, 26, 64, 0},
    {StaticClass, L"Inv.", NoItemId, LabelStyle, 0, 87, 2, 13, 8, 0},
    {StaticClass, L"Key:", NoItemId, LabelStyle, 0, 116, 2, 15, 8, 0},
    {StaticClass, L"", KeyTextId, StaticCenter | ChildVisible | StyleGroup, 0, 107, 14, 31, 9, 0},
};
// A child without a caption, made to sit inside another window, where the About dialog is a popup.
constexpr DialogResource Dialog106{
    StyleChild | StyleBorder | DialogSetFont, 0, 0, 0, 142, 154, L"", L"System", 10, ChordPanelItems};

// ---- the table ----
constexpr ResourceEntry<DialogResource> Dialogs[] = {{AboutDialogId, &Dialog103},
                                                     {ChordPanelDialogId, &Dialog106}};
constexpr ResourceEntry<MenuResource> Menus[] = {{MenuId, &Menu102}};
// The same id as the menu's does not clash, because each kind of resource has its own list.
constexpr ResourceEntry<MenuBarResource> MenuBars[] = {{MenuId, &MenuBar102}};
constexpr ResourceEntry<AcceleratorResource> AcceleratorTables[] = {{AcceleratorsId, &Accelerators3}};
constexpr ResourceEntry<BitmapResource> Bitmaps[] = {{ExitBitmapId, &Bitmap108}};
constexpr ResourceEntry<IconResource> Icons[] = {{IconId, &Icon101}};

// The lists are matched by position, so their order must stay that of ResourceTable's members.
constexpr ResourceTable Table{Dialogs, Menus, MenuBars, Strings, AcceleratorTables, Bitmaps, Icons};

}  // namespace

// The table and the arrays it refers to are compile-time constants with static storage, so the
// reference stays valid for the whole run and does not depend on the order in which files are
// initialised.
const ResourceTable& OrganResources() { return Table; }

}  // namespace res
