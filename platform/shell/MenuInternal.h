// Pieces the menu bar (MenuBar.cpp) and its pop-up menus (MenuPopup.cpp) share; nothing
// outside platform/shell/ includes this.
#pragma once

#include "platform/shell/MenuBar.h"
#include "platform/shell/ShellDraw.h"
#include "platform/shell/ShellInternal.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

struct Menu {
    struct Entry {
        std::uint16_t command = 0;
        std::wstring text;
        std::uint32_t flags = 0;  // MenuItem* bits
    };
    std::vector<Entry> entries;

    Entry* Find(std::uint16_t command) {
        for (Entry& e : entries) {
            if (!(e.flags & MenuItemSeparator) && e.command == command) return &e;
        }
        return nullptr;
    }
};

namespace shell {

constexpr std::int32_t ItemHeight = RowHeight + 2;
constexpr std::int32_t SeparatorHeight = 7;
constexpr std::int32_t CheckColumn = 18;
constexpr std::int32_t ToolButtonWidth = 26;
constexpr std::int32_t ToolSeparatorWidth = 6;
constexpr std::int32_t ImageSize = 16;

struct BarButton {
    std::uint16_t command = 0;
    std::wstring text;
    bool tool = false;
    bool separator = false;
    bool hidden = false;
    bool enabled = true;
    std::int32_t popup = -1;  // index into the bar's menus
    std::int32_t image = -1;  // tool buttons
    Rect rect;                // client pixels of the bar; empty when hidden
};

struct BarState : WindowState {
    Window* parent = nullptr;
    std::vector<std::unique_ptr<Menu>> menus;
    std::vector<BarButton> buttons;
    Bitmap* images = nullptr;
    std::int32_t imageCount = 0;
    std::int32_t pressed = -1;  // the tool button under a stylus that went down on it
    std::int32_t open = -1;     // the button whose pop-up is open
    Window* popup = nullptr;
};

struct PopupState : WindowState {
    PopupState(Window* b, Menu* m) : bar(b), menu(m) {}
    Window* bar = nullptr;
    Menu* menu = nullptr;
    std::int32_t hot = -1;  // the entry under a stylus that went down on an item
    bool tracking = false;
};

// The one menu bar, or null.
extern Window* theBar;

// The bar's state; null when bar is not a live menu bar.
BarState* Bar(const Window* bar);

// Opens the pop-up of the bar's button buttonIndex (a drop-down button), holding the
// stylus capture so that a tap anywhere else closes it.
void OpenPopup(Window* bar, std::int32_t buttonIndex);
// Closes the bar's open pop-up, if any.
void ClosePopup(Window* bar);
// The pop-up's state; null for a window that is not a live pop-up.
PopupState* Popup(const Window* popup);
// Entry rectangles in the pop-up's client pixels, for a pop-up width pixels wide.
Rect EntryRect(const Menu& menu, std::int32_t index, std::int32_t width);

MsgResult PopupProc(Window* popup, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2);

}  // namespace shell
}  // namespace plat
