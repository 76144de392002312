// The menu bar along the bottom of the screen (y 294..319), built from the menu bar data and
// the menu of the resource registry: text buttons that drop their pop-up menu upwards,
// hidden buttons, and bitmap tool buttons at the right end. Pop-up menus hold items,
// separators and check marks; a chosen item sends MsgCommand (its id, CommandFromMenu) to
// the menu bar's parent window. A tool button sends MsgCommand (its command) the same way.
//
// Everything here runs on the user-interface thread.
#pragma once

#include "platform/ui/Window.h"

#include <cstdint>

namespace plat {

inline constexpr const wchar_t* MenuBarClass = L"MenuBar";
inline constexpr const wchar_t* PopupMenuClass = L"PopupMenu";

struct Menu;  // opaque: one pop-up menu of a menu bar, owned by the menu bar

// What CreateMenuBar reads.
inline constexpr std::uint32_t MenuBarHideSipButton = 0x0004;
struct MenuBarCreateInfo {
    std::uint32_t size = 32;        // the record's size; other values are refused
    Window* parent = nullptr;       // the top-level window the bar belongs to
    std::uint32_t flags = 0;        // MenuBar* flags
    std::uint16_t menuBarId = 0;    // menu bar data resource (buttons and menu id)
    std::uint16_t bitmapId = 0;     // a bitmap for button images, 0 for none
    std::int32_t bitmapImages = 0;  // images in that bitmap
    Window* menuBar = nullptr;      // out: the bar made
};
// Creates the bar at the bottom of the screen. False (and menuBar null) when the record is
// malformed, the parent is not a window, the resources are missing, or a bar exists already.
bool CreateMenuBar(MenuBarCreateInfo& info);
// The menu bar now on screen, or null.
Window* CurrentMenuBar();

// States and styles of a tool button.
inline constexpr std::uint8_t ButtonStateEnabled = 0x04;
inline constexpr std::uint8_t ButtonStateHidden = 0x08;
inline constexpr std::uint8_t ButtonStyleButton = 0x00;
inline constexpr std::uint8_t ButtonStyleSeparator = 0x01;

// A tool button added after the text buttons.
struct ToolButton {
    std::int32_t image = 0;  // index into the images added with MenuBarAddBitmap
    std::uint16_t command = 0;
    std::uint8_t state = ButtonStateEnabled;
    std::uint8_t style = ButtonStyleButton;
};

// Shell messages to the menu bar (0x0240..0x025F).
inline constexpr std::uint32_t MsgMenuBarGetPopup = 0x0240;  // param1 = button command; Menu* (cast) or 0
inline constexpr std::uint32_t MsgMenuBarAddButtons =
    0x0241;  // param1 = count, param2 = const ToolButton*; 1 or 0
inline constexpr std::uint32_t MsgMenuBarAddBitmap =
    0x0242;  // param1 = images, param2 = bitmap resource id; first image index or -1

// Adds imageCount images of the default size (16 x 16), cut side by side from bitmap
// resource bitmapId. Returns the index of the first image, -1 on failure.
std::int32_t MenuBarAddBitmap(Window* menuBar, std::uint16_t bitmapId, std::int32_t imageCount);
bool MenuBarAddButtons(Window* menuBar, const ToolButton* buttons, std::int32_t count);
// The pop-up of the text button with that command, or null.
Menu* MenuBarGetPopup(Window* menuBar, std::uint16_t buttonCommand);

// Check marks of pop-up items, by item command. Both return the item's previous state
// (MenuItemMissing when the menu has no such item).
enum class MenuCheck : std::int8_t { Unchecked = 0, Checked = 1, MenuItemMissing = -1 };
MenuCheck CheckMenuItem(Menu* menu, std::uint16_t command, MenuCheck state);
MenuCheck GetMenuItemCheck(const Menu* menu, std::uint16_t command);

// Opens the pop-up of the visible drop-down button with that command from the keyboard, its
// first entry highlighted (a pop-up open already closes first). In an open pop-up Up and Down
// move the highlight, Return chooses, Escape or F10 closes, Left and Right go to the menu
// beside. False when there is no such button or the bar's window is disabled (a box is open).
bool OpenMenuBarMenu(Window* menuBar, std::uint16_t buttonCommand);

// ---- where things are, for tests and scripts (screen pixels) ---------------------------
// The rectangle of the visible button whose text is label (text buttons) or, with a label
// of null, of the tool button with that command. False when there is no such visible button.
bool GetMenuBarButtonRect(const Window* menuBar, const wchar_t* label, std::uint16_t command, Rect& rect);
// The pop-up window now open, or null.
Window* OpenPopupWindow();
// The rectangle of an open pop-up's item with that text. False when no pop-up is open or it
// has no such item.
bool GetPopupItemRect(const wchar_t* text, Rect& rect);

}  // namespace plat
