// Resource data types and the registry through which the layer finds them by number.
//
// The program describes its dialogs, menus, menu bar, strings, accelerators, bitmaps and
// icons as constexpr data (res/) and registers one ResourceTable at start-up. The layer
// keeps a pointer to it: the table and everything it points to must outlive the program.
#pragma once

#include "platform/ui/Window.h"

#include <cstdint>
#include <span>

namespace plat {

// ---- strings --------------------------------------------------------------------------
struct StringResource {
    std::uint16_t id = 0;
    const wchar_t* text = L"";
};

// ---- menus ----------------------------------------------------------------------------
inline constexpr std::uint32_t MenuItemChecked = 1u << 0;
inline constexpr std::uint32_t MenuItemGrayed = 1u << 1;
inline constexpr std::uint32_t MenuItemSeparator = 1u << 2;  // command and text unused

struct MenuItemResource {
    std::uint16_t command = 0;
    const wchar_t* text = L"";
    std::uint32_t flags = 0;  // MenuItem* bits, the initial state
};

struct PopupResource {
    const wchar_t* title = L"";
    std::span<const MenuItemResource> items;
};

// A menu: its pop-ups in order (the menu bar's buttons name them by index).
struct MenuResource {
    std::span<const PopupResource> popups;
};

// ---- menu bar data --------------------------------------------------------------------
// One button of the menu bar data, seven 16-bit fields as stored.
inline constexpr std::uint16_t MenuBarNoImage = 0xFFFE;
inline constexpr std::uint16_t MenuBarStateEnabled = 0x04;
inline constexpr std::uint16_t MenuBarStateHidden = 0x08;
inline constexpr std::uint16_t MenuBarStyleDropDown = 0x08;
inline constexpr std::uint16_t MenuBarStyleAutoSize = 0x10;

struct MenuBarButtonResource {
    std::uint16_t image = MenuBarNoImage;
    std::uint16_t command = 0;
    std::uint16_t state = MenuBarStateEnabled;  // MenuBarState* bits
    std::uint16_t style = 0;                    // MenuBarStyle* bits
    std::uint16_t stringId = 0;                 // the button's text, a string resource
    std::uint16_t reserved = 0;
    std::uint16_t popupIndex = 0;  // the pop-up of the menu it opens
};

struct MenuBarResource {
    std::uint16_t menuId = 0;  // the menu resource that holds the pop-ups
    std::span<const MenuBarButtonResource> buttons;
};

// ---- accelerators ---------------------------------------------------------------------
struct AcceleratorEntry {
    std::uint32_t key = 0;        // key code (Messages.h)
    std::uint32_t modifiers = 0;  // modifier bits (ModifierControl) that must be held, exactly
    std::uint16_t command = 0;
};

struct AcceleratorResource {
    std::span<const AcceleratorEntry> entries;
};

// ---- bitmaps and icons ----------------------------------------------------------------
enum class BitmapFormat {
    Rgb565,        // rgb565: width x height values, rows from the top
    Rgb24Picture,  // bytes: three 32-bit little-endian integers width, height, 3, then rows
                   // of R, G, B bytes from the top (width and height here are ignored)
    Indexed4       // bytes: 4 bits per pixel, the left pixel in the high nibble, each row
                   // (width + 1) / 2 bytes, rows from the top; palette: 16 colours
};

struct BitmapResource {
    BitmapFormat format = BitmapFormat::Rgb565;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::uint16_t* rgb565 = nullptr;
    const std::uint8_t* bytes = nullptr;
    const ColorRef* palette = nullptr;  // 16 entries for Indexed4
};

// The 16-colour palette of 4-bit pictures.
inline constexpr ColorRef StandardPalette16[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                                   0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                                   0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// An icon: one picture per size; pixels equal to the key colour are transparent.
struct IconImage {
    const BitmapResource* image = nullptr;
    bool keyed = false;
    std::uint16_t key = 0;  // RGB565
};

struct IconResource {
    std::span<const IconImage> images;
};

// ---- dialog templates -----------------------------------------------------------------
// Classes of the shell's controls, as named in templates.
inline constexpr wchar_t ButtonClass[] = L"Button";
inline constexpr wchar_t StaticClass[] = L"Static";
inline constexpr wchar_t ComboBoxClass[] = L"ComboBox";

// Control styles (the class's low 16 bits of a window style).
inline constexpr std::uint32_t StaticLeft = 0x0000;
inline constexpr std::uint32_t StaticCenter = 0x0001;
inline constexpr std::uint32_t StaticRight = 0x0002;
inline constexpr std::uint32_t StaticIcon = 0x0003;  // shows the icon named by the item
inline constexpr std::uint32_t StaticKindMask = 0x000F;
inline constexpr std::uint32_t StaticNoPrefix = 0x0080;  // '&' is shown as it stands
inline constexpr std::uint32_t ButtonPush = 0x0000;
inline constexpr std::uint32_t ButtonDefault = 0x0001;
inline constexpr std::uint32_t ComboDropDownList = 0x0003;

// Dialog styles (the dialog class's low 16 bits).
inline constexpr std::uint32_t DialogSetFont = 0x0040;  // the template names a font
inline constexpr std::uint32_t DialogModalFrame = 0x0080;

// The item id of an item that has none.
inline constexpr std::uint16_t NoItemId = 65535;

// One control of a dialog template, in dialog units.
struct DialogItemResource {
    const wchar_t* className = StaticClass;
    const wchar_t* text = L"";
    std::uint16_t id = NoItemId;
    std::uint32_t style = 0;  // window and control style bits
    std::uint32_t exStyle = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint16_t resourceId = 0;  // e.g. the icon of a StaticIcon item
};

struct DialogResource {
    std::uint32_t style = 0;  // window and dialog style bits
    std::uint32_t exStyle = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    const wchar_t* caption = L"";
    const wchar_t* fontFace = L"";
    std::uint16_t fontPoints = 0;
    std::span<const DialogItemResource> items;  // in template order
};

// Dialog units to pixels: x = round(u * 240 / 142), y = round(v * 268 / 154), so that a
// 142 x 154 unit dialog fills the 240 x 268 work area.
constexpr std::int32_t DialogUnitsToPixelsX(std::int32_t u) {
    return u >= 0 ? (u * 480 + 142) / 284 : -((-u * 480 + 142) / 284);
}
constexpr std::int32_t DialogUnitsToPixelsY(std::int32_t v) {
    return v >= 0 ? (v * 536 + 154) / 308 : -((-v * 536 + 154) / 308);
}

// ---- the registry ---------------------------------------------------------------------
template <typename T>
struct ResourceEntry {
    std::uint16_t id = 0;
    const T* data = nullptr;
};

struct ResourceTable {
    std::span<const ResourceEntry<DialogResource>> dialogs;
    std::span<const ResourceEntry<MenuResource>> menus;
    std::span<const ResourceEntry<MenuBarResource>> menuBars;
    std::span<const StringResource> strings;
    std::span<const ResourceEntry<AcceleratorResource>> accelerators;
    std::span<const ResourceEntry<BitmapResource>> bitmaps;
    std::span<const ResourceEntry<IconResource>> icons;
};

// Makes table the one the Find* operations search (null: none). Returns the previous one.
const ResourceTable* RegisterResources(const ResourceTable* table);

// Look-ups by number; null when the table has no such resource.
const DialogResource* FindDialog(std::uint16_t id);
const MenuResource* FindMenu(std::uint16_t id);
const MenuBarResource* FindMenuBar(std::uint16_t id);
const wchar_t* FindString(std::uint16_t id);
const AcceleratorResource* FindAccelerators(std::uint16_t id);
const BitmapResource* FindBitmap(std::uint16_t id);
const IconResource* FindIcon(std::uint16_t id);

// Copies string id into buffer (at most capacity - 1 characters and a zero) and returns its
// length; returns 0 and leaves the buffer untouched when there is no such string.
int LoadString(std::uint16_t id, wchar_t* buffer, int capacity);

// ---- accelerator translation ----------------------------------------------------------
// When msg is a key-down addressed to window and the table has an entry for its key and
// modifiers, sends MsgCommand (the entry's command, CommandFromAccelerator) to window and
// returns true. Otherwise false and nothing is sent (also for a null window or table).
bool TranslateAccelerator(Window* window, const AcceleratorResource* table, const Message& msg);

}  // namespace plat
