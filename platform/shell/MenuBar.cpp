// The menu bar at the bottom of the screen and its pop-up menus.

#include "platform/shell/MenuBar.h"

#include "platform/shell/Controls.h"
#include "platform/shell/ShellDraw.h"
#include "platform/shell/ShellInternal.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"

#include <algorithm>
#include <cwchar>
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

namespace {

using namespace shell;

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

Window* theBar = nullptr;

BarState* Bar(const Window* bar) {
    if (!IsWindow(bar) || std::wcscmp(WindowClassName(bar), MenuBarClass) != 0) return nullptr;
    return static_cast<BarState*>(GetWindowUserData(bar));
}

void LayoutBar(Window* bar, BarState& state) {
    const Rect client = GetClientRect(bar);
    std::int32_t x = 0;
    std::int32_t toolWidth = 0;
    for (const BarButton& b : state.buttons) {
        if (b.tool && !b.hidden) toolWidth += b.separator ? ToolSeparatorWidth : ToolButtonWidth;
    }
    std::int32_t toolX = client.right - toolWidth;
    for (BarButton& b : state.buttons) {
        if (b.hidden) {
            b.rect = Rect{};
        } else if (b.tool) {
            const std::int32_t w = b.separator ? ToolSeparatorWidth : ToolButtonWidth;
            b.rect = Rect{toolX, client.top + 1, toolX + w, client.bottom};
            toolX += w;
        } else {
            const std::int32_t w = std::max<std::int32_t>(36, static_cast<std::int32_t>(b.text.size()) * GlyphAdvance + 16);
            b.rect = Rect{x, client.top + 1, x + w, client.bottom};
            x += w;
        }
    }
    InvalidateRect(bar, nullptr);
}

std::int32_t ButtonAt(const BarState& state, std::int32_t x, std::int32_t y) {
    for (std::size_t i = 0; i < state.buttons.size(); ++i) {
        const BarButton& b = state.buttons[i];
        if (!b.hidden && !b.separator && b.rect.Contains(x, y)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// ---- pop-up ------------------------------------------------------------------------------

PopupState* Popup(const Window* popup) { return static_cast<PopupState*>(GetWindowUserData(popup)); }

// Entry rectangles in the pop-up's client pixels.
Rect EntryRect(const Menu& menu, std::int32_t index, std::int32_t width) {
    std::int32_t y = 2;
    for (std::int32_t i = 0; i < index; ++i) {
        y += (menu.entries[static_cast<std::size_t>(i)].flags & MenuItemSeparator) ? SeparatorHeight : ItemHeight;
    }
    const bool separator = menu.entries[static_cast<std::size_t>(index)].flags & MenuItemSeparator;
    return Rect{2, y, width - 2, y + (separator ? SeparatorHeight : ItemHeight)};
}

std::int32_t EntryAt(const Window* popup, const Menu& menu, std::int32_t x, std::int32_t y) {
    const std::int32_t width = GetClientRect(popup).Width();
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(menu.entries.size()); ++i) {
        const Menu::Entry& e = menu.entries[static_cast<std::size_t>(i)];
        if ((e.flags & (MenuItemSeparator | MenuItemGrayed)) == 0 && EntryRect(menu, i, width).Contains(x, y)) return i;
    }
    return -1;
}

void ClosePopup(Window* bar) {
    BarState* state = Bar(bar);
    if (!state || !state->popup) return;
    Window* popup = state->popup;
    state->popup = nullptr;
    state->open = -1;
    if (GetCapture() == popup) ReleaseCapture();
    DestroyWindow(popup);
    InvalidateRect(bar, nullptr);
}

void OpenPopup(Window* bar, std::int32_t buttonIndex) {
    BarState* state = Bar(bar);
    const BarButton& button = state->buttons[static_cast<std::size_t>(buttonIndex)];
    Menu* menu = state->menus[static_cast<std::size_t>(button.popup)].get();
    std::int32_t longest = 0;
    std::int32_t height = 4;
    for (const Menu::Entry& e : menu->entries) {
        longest = std::max<std::int32_t>(longest, static_cast<std::int32_t>(e.text.size()));
        height += (e.flags & MenuItemSeparator) ? SeparatorHeight : ItemHeight;
    }
    const std::int32_t width = std::min(ScreenWidth, std::max(90, CheckColumn + longest * GlyphAdvance + 14));
    const Rect barRect = GetWindowRect(bar);
    const std::int32_t x = std::clamp(barRect.left + button.rect.left, 0, ScreenWidth - width);
    const std::int32_t y = std::max(TitleBarHeight, barRect.top - height);
    auto* popupState = Adopt<PopupState>(bar, menu);
    Window* popup = CreateWindow(PopupMenuClass, L"", StylePopup,
                                 ExStyleTopmost | ExStyleNoActivate | ExStyleKeepTitle, x, y, width,
                                 barRect.top - y, bar, 0, popupState);
    if (!popup) {
        FreeState(popupState);
        return;
    }
    state->popup = popup;
    state->open = buttonIndex;
    ShowWindow(popup, ShowMode::ShowNoActivate);
    // Held while the pop-up is open, so that a tap anywhere else closes it.
    SetCapture(popup);
    InvalidateRect(bar, nullptr);
}

MsgResult PopupProc(Window* popup, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    PopupState* state = Popup(popup);
    switch (msg) {
    case MsgCreate:
        SetWindowUserData(popup, reinterpret_cast<const CreateParams*>(p2)->createData);
        return 0;
    case MsgDestroy:
        if (BarState* bar = state ? Bar(state->bar) : nullptr; bar && bar->popup == popup) {
            bar->popup = nullptr;
            bar->open = -1;
            InvalidateRect(state->bar, nullptr);
        }
        FreeState(state);
        SetWindowUserData(popup, nullptr);
        return 0;
    case MsgStylusDown: {
        if (!state) return 0;
        const std::int32_t x = PointX(p2);
        const std::int32_t y = PointY(p2);
        if (!GetClientRect(popup).Contains(x, y)) {
            ClosePopup(state->bar);  // a tap elsewhere only closes the pop-up
            return 0;
        }
        state->tracking = true;
        state->hot = EntryAt(popup, *state->menu, x, y);
        InvalidateRect(popup, nullptr);
        return 0;
    }
    case MsgStylusMove:
    case MsgStylusUp: {
        if (!state || !state->tracking) return 0;
        const std::int32_t entry = EntryAt(popup, *state->menu, PointX(p2), PointY(p2));
        if (msg == MsgStylusUp) {
            state->tracking = false;
            if (entry >= 0 && entry == state->hot) {
                const std::uint16_t command = state->menu->entries[static_cast<std::size_t>(entry)].command;
                Window* target = Bar(state->bar) ? Bar(state->bar)->parent : nullptr;
                ClosePopup(state->bar);  // destroys popup and state
                PostMessage(target, MsgCommand, MakeParam1(command, CommandFromMenu), 0);
                return 0;
            }
            state->hot = -1;
            InvalidateRect(popup, nullptr);
        } else if (entry != state->hot) {
            state->hot = entry;
            InvalidateRect(popup, nullptr);
        }
        return 0;
    }
    case MsgCaptureLost:
        if (state) ClosePopup(state->bar);
        return 0;
    case MsgPaint: {
        PaintInfo paint;
        DeviceContext* dc = BeginPaint(popup, paint);
        const Rect client = GetClientRect(popup);
        FillRect(dc, client, Face);
        FrameRect(dc, client, BarLine);
        if (state) {
            for (std::int32_t i = 0; i < static_cast<std::int32_t>(state->menu->entries.size()); ++i) {
                const Menu::Entry& e = state->menu->entries[static_cast<std::size_t>(i)];
                const Rect r = EntryRect(*state->menu, i, client.Width());
                if (e.flags & MenuItemSeparator) {
                    const std::int32_t mid = (r.top + r.bottom) / 2;
                    DrawLine(dc, r.left + 4, mid, r.right - 5, mid, Muted);
                    continue;
                }
                const bool hot = i == state->hot;
                if (hot) FillRoundRect(dc, r, Accent, Face);
                const ColorRef ink = hot ? AccentInk : (e.flags & MenuItemGrayed) ? Muted : Ink;
                if (e.flags & MenuItemChecked) DrawCheckMark(dc, r.left + 4, r.top + 3, hot ? AccentInk : Accent);
                DrawLabel(dc, e.text.c_str(), Rect{r.left + CheckColumn, r.top + 3, r.right - 2, r.bottom},
                          TextSingleLine, ink);
            }
        }
        EndPaint(popup, paint);
        return 0;
    }
    default:
        return DefaultWindowProc(popup, msg, p1, p2);
    }
}

// ---- the bar -----------------------------------------------------------------------------

MsgResult BarProc(Window* bar, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    BarState* state = Bar(bar);
    switch (msg) {
    case MsgCreate:
        SetWindowUserData(bar, reinterpret_cast<const CreateParams*>(p2)->createData);
        return 0;
    case MsgDestroy:
        if (state) {
            ClosePopup(bar);
            if (state->images) DeleteObject(state->images);
            FreeState(state);
        }
        SetWindowUserData(bar, nullptr);
        if (theBar == bar) theBar = nullptr;
        return 0;
    case MsgMenuBarGetPopup:
        return reinterpret_cast<MsgResult>(MenuBarGetPopup(bar, static_cast<std::uint16_t>(p1)));
    case MsgMenuBarAddButtons:
        return MenuBarAddButtons(bar, reinterpret_cast<const ToolButton*>(p2), static_cast<std::int32_t>(p1)) ? 1 : 0;
    case MsgMenuBarAddBitmap:
        return MenuBarAddBitmap(bar, static_cast<std::uint16_t>(p2), static_cast<std::int32_t>(p1));
    case MsgStylusDown: {
        // While a modal box or dialog holds the bar's window, the bar takes no taps either.
        if (!state || !IsWindowEnabled(state->parent)) return 0;
        const std::int32_t index = ButtonAt(*state, PointX(p2), PointY(p2));
        if (index < 0 || !state->buttons[static_cast<std::size_t>(index)].enabled) return 0;
        const BarButton& b = state->buttons[static_cast<std::size_t>(index)];
        if (!b.tool && b.popup >= 0) {
            OpenPopup(bar, index);
        } else {
            state->pressed = index;
            InvalidateRect(bar, nullptr);
        }
        return 0;
    }
    case MsgStylusUp: {
        if (!state || state->pressed < 0) return 0;
        const std::int32_t index = state->pressed;
        state->pressed = -1;
        InvalidateRect(bar, nullptr);
        if (ButtonAt(*state, PointX(p2), PointY(p2)) == index) {
            PostMessage(state->parent, MsgCommand,
                        MakeParam1(state->buttons[static_cast<std::size_t>(index)].command, CommandFromMenu), 0);
        }
        return 0;
    }
    case MsgCaptureLost:
        if (state && state->pressed >= 0) {
            state->pressed = -1;
            InvalidateRect(bar, nullptr);
        }
        return 0;
    case MsgPaint: {
        PaintInfo paint;
        DeviceContext* dc = BeginPaint(bar, paint);
        const Rect client = GetClientRect(bar);
        FillRect(dc, client, BarFace);
        DrawLine(dc, client.left, client.top, client.right - 1, client.top, BarLine);
        if (state) {
            DeviceContext* images = nullptr;
            if (state->images) {
                images = CreateMemoryContext(dc);
                SelectObject(images, state->images);
            }
            for (std::size_t i = 0; i < state->buttons.size(); ++i) {
                const BarButton& b = state->buttons[i];
                if (b.hidden || b.separator) continue;
                const bool down = static_cast<std::int32_t>(i) == state->open ||
                                  static_cast<std::int32_t>(i) == state->pressed;
                const Rect face = Inset(b.rect, 1);
                if (down) FillRoundRect(dc, face, Accent, BarFace);
                if (b.tool) {
                    if (images && b.image >= 0 && b.image < state->imageCount) {
                        CopyBits(dc, b.rect.left + (b.rect.Width() - ImageSize) / 2,
                                 b.rect.top + (b.rect.Height() - ImageSize) / 2, ImageSize, ImageSize, images,
                                 b.image * ImageSize, 0);
                    }
                } else {
                    DrawLabel(dc, b.text.c_str(), face, TextCenter | TextVCenter | TextSingleLine,
                              down ? AccentInk : b.enabled ? Ink : Muted);
                }
            }
            if (images) {
                SelectObject(images, static_cast<Bitmap*>(nullptr));
                DeleteContext(images);
            }
        }
        EndPaint(bar, paint);
        return 0;
    }
    default:
        return DefaultWindowProc(bar, msg, p1, p2);
    }
}

}  // namespace

void shell::RegisterMenuClasses() {
    if (!FindWindowClass(MenuBarClass)) RegisterWindowClass({MenuBarClass, BarProc, 0, 0, NoColor});
    if (!FindWindowClass(PopupMenuClass)) RegisterWindowClass({PopupMenuClass, PopupProc, 0, 0, NoColor});
}

bool CreateMenuBar(MenuBarCreateInfo& info) {
    info.menuBar = nullptr;
    if (info.size != sizeof(std::uint32_t) * 8 || !IsWindow(info.parent) || CurrentMenuBar()) return false;
    const MenuBarResource* data = FindMenuBar(info.menuBarId);
    const MenuResource* menu = data ? FindMenu(data->menuId) : nullptr;
    if (!data || !menu) return false;
    RegisterShellClasses();

    BarState* state = Adopt<BarState>();
    state->parent = GetTopLevel(info.parent);
    for (const PopupResource& popup : menu->popups) {
        auto m = std::make_unique<Menu>();
        for (const MenuItemResource& item : popup.items) {
            m->entries.push_back({item.command, item.text ? item.text : L"", item.flags});
        }
        state->menus.push_back(std::move(m));
    }
    for (const MenuBarButtonResource& b : data->buttons) {
        BarButton button;
        button.command = b.command;
        const wchar_t* text = FindString(b.stringId);
        button.text = text ? text : L"";
        button.hidden = (b.state & MenuBarStateHidden) != 0;
        button.enabled = (b.state & MenuBarStateEnabled) != 0;
        button.popup = b.popupIndex < state->menus.size() ? static_cast<std::int32_t>(b.popupIndex) : -1;
        state->buttons.push_back(button);
    }
    Window* bar = CreateWindow(MenuBarClass, L"", StylePopup | StyleVisible,
                               ExStyleTopmost | ExStyleNoActivate | ExStyleKeepTitle, 0, MenuBarTop,
                               ScreenWidth, MenuBarHeight, state->parent, 0, state);
    if (!bar) {
        FreeState(state);
        return false;
    }
    theBar = bar;
    LayoutBar(bar, *state);
    if (info.bitmapId != 0) MenuBarAddBitmap(bar, info.bitmapId, info.bitmapImages);
    info.menuBar = bar;
    return true;
}

Window* CurrentMenuBar() { return Bar(theBar) ? theBar : nullptr; }

std::int32_t MenuBarAddBitmap(Window* bar, std::uint16_t bitmapId, std::int32_t imageCount) {
    BarState* state = Bar(bar);
    if (!state || imageCount <= 0) return -1;
    Bitmap* bitmap = LoadBitmap(bitmapId);
    if (!bitmap) return -1;
    const Size size = GetBitmapSize(bitmap);
    if (size.height < ImageSize || size.width < imageCount * ImageSize) {
        DeleteObject(bitmap);
        return -1;
    }
    // One bitmap of images per bar: a second one replaces the first.
    if (state->images) DeleteObject(state->images);
    state->images = bitmap;
    state->imageCount = imageCount;
    InvalidateRect(bar, nullptr);
    return 0;
}

bool MenuBarAddButtons(Window* bar, const ToolButton* buttons, std::int32_t count) {
    BarState* state = Bar(bar);
    if (!state || (count > 0 && !buttons) || count < 0) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        BarButton b;
        b.tool = true;
        b.command = buttons[i].command;
        b.image = buttons[i].image;
        b.separator = (buttons[i].style & ButtonStyleSeparator) != 0;
        b.hidden = (buttons[i].state & ButtonStateHidden) != 0;
        b.enabled = (buttons[i].state & ButtonStateEnabled) != 0;
        state->buttons.push_back(b);
    }
    LayoutBar(bar, *state);
    return true;
}

Menu* MenuBarGetPopup(Window* bar, std::uint16_t buttonCommand) {
    BarState* state = Bar(bar);
    if (!state) return nullptr;
    for (const BarButton& b : state->buttons) {
        if (!b.tool && b.command == buttonCommand && b.popup >= 0) return state->menus[static_cast<std::size_t>(b.popup)].get();
    }
    return nullptr;
}

MenuCheck CheckMenuItem(Menu* menu, std::uint16_t command, MenuCheck check) {
    Menu::Entry* entry = menu ? menu->Find(command) : nullptr;
    if (!entry) return MenuCheck::MenuItemMissing;
    const MenuCheck before = (entry->flags & MenuItemChecked) ? MenuCheck::Checked : MenuCheck::Unchecked;
    if (check == MenuCheck::Checked) {
        entry->flags |= MenuItemChecked;
    } else if (check == MenuCheck::Unchecked) {
        entry->flags &= ~MenuItemChecked;
    }
    if (Window* popup = OpenPopupWindow(); popup && Popup(popup)->menu == menu) InvalidateRect(popup, nullptr);
    return before;
}

MenuCheck GetMenuItemCheck(const Menu* menu, std::uint16_t command) {
    Menu::Entry* entry = menu ? const_cast<Menu*>(menu)->Find(command) : nullptr;
    if (!entry) return MenuCheck::MenuItemMissing;
    return (entry->flags & MenuItemChecked) ? MenuCheck::Checked : MenuCheck::Unchecked;
}

bool GetMenuBarButtonRect(const Window* bar, const wchar_t* label, std::uint16_t command, Rect& rect) {
    const BarState* state = Bar(bar);
    if (!state) return false;
    const Rect screen = GetWindowRect(bar);
    for (const BarButton& b : state->buttons) {
        if (b.hidden || b.separator) continue;
        const bool match = label ? (!b.tool && b.text == label) : (b.tool && b.command == command);
        if (match) {
            rect = b.rect.Offset(screen.left, screen.top);
            return true;
        }
    }
    return false;
}

Window* OpenPopupWindow() {
    const BarState* state = Bar(theBar);
    return state && IsWindow(state->popup) ? state->popup : nullptr;
}

bool GetPopupItemRect(const wchar_t* text, Rect& rect) {
    Window* popup = OpenPopupWindow();
    if (!popup || !text) return false;
    const Menu& menu = *Popup(popup)->menu;
    const Rect screen = GetWindowRect(popup);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(menu.entries.size()); ++i) {
        const Menu::Entry& e = menu.entries[static_cast<std::size_t>(i)];
        if ((e.flags & MenuItemSeparator) || e.text != text) continue;
        rect = EntryRect(menu, i, screen.Width()).Offset(screen.left, screen.top);
        return true;
    }
    return false;
}

}  // namespace plat
