// The menu bar at the bottom of the screen: its buttons from the menu bar data, the tool
// buttons with their images, the stylus on them, and its painting. The pop-up menus it opens
// are MenuPopup.cpp. Everything here runs on the user-interface thread.
#include "platform/shell/MenuInternal.h"

#include "platform/shell/Controls.h"
#include "platform/ui/Resources.h"

#include <algorithm>
#include <cwchar>

namespace plat {
namespace shell {

// Runs the one menu bar that can exist at a time, which this pointer names. CreateMenuBar copies
// the menu and button resources into a BarState, attaches it to the window and lays the buttons
// out; the state then serves the stylus handlers, the painting and the lookup functions until
// MsgDestroy frees it. A tap either opens a pop-up or presses a button, whose command is posted to
// the bar's parent when the stylus comes up on it. Changes to the buttons need LayoutBar again,
// because hit testing and painting both use the stored rectangles.
Window* theBar = nullptr;

// Null unless the window is a live menu bar with its state attached. The class check has to come
// before the cast, as other classes store other types.
BarState* Bar(const Window* bar) {
    if (!IsWindow(bar) || std::wcscmp(WindowClassName(bar), MenuBarClass) != 0) return nullptr;
    return static_cast<BarState*>(GetWindowUserData(bar));
}

namespace {

void LayoutBar(Window* bar, BarState& state) {
    const Rect client = GetClientRect(bar);
    std::int32_t x = 0;
    std::int32_t toolWidth = 0;
    for (const BarButton& b : state.buttons) {
        // The tool buttons are right-aligned as a group, so their total width must be known before
        // the first one can be placed.
        if (b.tool && !b.hidden) toolWidth += b.separator ? ToolSeparatorWidth : ToolButtonWidth;
    }
    std::int32_t toolX = client.right - toolWidth;
    for (BarButton& b : state.buttons) {
        if (b.hidden) {
            // An empty rectangle takes no room, so the buttons after a hidden one close up.
            b.rect = Rect{};
        } else if (b.tool) {
            const std::int32_t w = b.separator ? ToolSeparatorWidth : ToolButtonWidth;
            // One pixel is left free at the top for the line PaintBar draws there.
            b.rect = Rect{toolX, client.top + 1, toolX + w, client.bottom};
            toolX += w;
        } else {
            // The width follows the text length with 36 as the minimum: at a GlyphAdvance of 6,
            // four characters give 4 * 6 + 16 = 40, while two give 28 and are raised to 36.
            const std::int32_t w = std::max<std::int32_t>(
                36, static_cast<std::int32_t>(b.text.size()) * GlyphAdvance + 16);
            b.rect = Rect{x, client.top + 1, x + w, client.bottom};
            x += w;
        }
    }
    InvalidateRect(bar, nullptr);
}

// Returns the index into buttons, or -1 when the point hits none. Disabled buttons are still
// found, so the caller has to check enabled.
std::int32_t ButtonAt(const BarState& state, std::int32_t x, std::int32_t y) {
    for (std::size_t i = 0; i < state.buttons.size(); ++i) {
        const BarButton& b = state.buttons[i];
        if (!b.hidden && !b.separator && b.rect.Contains(x, y)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// A tap on a drop-down button opens its pop-up; on a tool button it presses the button.
void OnBarStylusDown(Window* bar, BarState& state, std::int32_t x, std::int32_t y) {
    // While a modal box or dialog holds the bar's window, the bar takes no taps either.
    if (!IsWindowEnabled(state.parent)) return;
    const std::int32_t index = ButtonAt(state, x, y);
    if (index < 0 || !state.buttons[static_cast<std::size_t>(index)].enabled) return;
    const BarButton& b = state.buttons[static_cast<std::size_t>(index)];
    // A text button without a pop-up falls to the other branch and acts like a tool button,
    // sending its command on release.
    if (!b.tool && b.popup >= 0) {
        OpenPopup(bar, index);
    } else {
        state.pressed = index;
        InvalidateRect(bar, nullptr);
    }
}

// Coming up on the pressed button sends its command to the bar's window.
void OnBarStylusUp(Window* bar, BarState& state, std::int32_t x, std::int32_t y) {
    if (state.pressed < 0) return;
    const std::int32_t index = state.pressed;
    // Cleared before the hit test, so that sliding off the button and lifting cancels the press.
    state.pressed = -1;
    InvalidateRect(bar, nullptr);
    if (ButtonAt(state, x, y) == index) {
        // Posted, not sent, so the command runs after this stylus message has been dealt with. The
        // index is in range because ButtonAt has just returned the same one.
        PostMessage(state.parent, MsgCommand,
                    MakeParam1(state.buttons[static_cast<std::size_t>(index)].command, CommandFromMenu), 0);
    }
}

void PaintBar(Window* bar, const BarState* state) {
    PaintInfo paint;
    DeviceContext* dc = BeginPaint(bar, paint);
    const Rect client = GetClientRect(bar);
    FillRect(dc, client, BarFace);
    DrawLine(dc, client.left, client.top, client.right - 1, client.top, BarLine);
    if (state) {
        DeviceContext* images = nullptr;
        if (state->images) {
            // The image strip is selected into a memory context once and serves as the source for
            // all the tool buttons.
            images = CreateMemoryContext(dc);
            SelectObject(images, state->images);
        }
        for (std::size_t i = 0; i < state->buttons.size(); ++i) {
            const BarButton& b = state->buttons[i];
            if (b.hidden || b.separator) continue;
            // A button looks pressed while its pop-up is open as well as while the stylus holds
            // it.
            const bool down = static_cast<std::int32_t>(i) == state->open ||
                              static_cast<std::int32_t>(i) == state->pressed;
            const Rect face = Inset(b.rect, 1);
            if (down) FillRoundRect(dc, face, Accent, BarFace);
            if (b.tool) {
                // An image number outside the strip leaves the button blank instead of copying
                // from beyond the bitmap.
                if (images && b.image >= 0 && b.image < state->imageCount) {
                    // The images lie side by side, so number 3 starts at 3 * ImageSize, which is
                    // 48 for images 16 wide. Each is centred in its button.
                    CopyBits(dc, b.rect.left + (b.rect.Width() - ImageSize) / 2,
                             b.rect.top + (b.rect.Height() - ImageSize) / 2, ImageSize, ImageSize, images,
                             b.image * ImageSize, 0);
                }
            } else {
                DrawLabel(dc, b.text.c_str(), face, TextCenter | TextVCenter | TextSingleLine,
                          down        ? AccentInk
                          : b.enabled ? Ink
                                      : Muted);
            }
        }
        if (images) {
            // The bitmap belongs to the bar's state and is needed for the next paint, so it is
            // taken out before the context is deleted.
            SelectObject(images, static_cast<Bitmap*>(nullptr));
            DeleteContext(images);
        }
    }
    EndPaint(bar, paint);
}

MsgResult BarProc(Window* bar, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    BarState* state = Bar(bar);
    switch (msg) {
    case MsgCreate:
        SetWindowUserData(bar, reinterpret_cast<const CreateParams*>(p2)->createData);
        return 0;
    case MsgDestroy:
        if (state) {
            // The pop-up goes first, while the state and the menus it shows still exist.
            ClosePopup(bar);
            if (state->images) DeleteObject(state->images);
            // Frees the menus too, so pointers obtained from MenuBarGetPopup end with the bar.
            FreeState(state);
        }
        SetWindowUserData(bar, nullptr);
        // Lets CreateMenuBar make a new bar later.
        if (theBar == bar) theBar = nullptr;
        return 0;
    case MsgMenuBarGetPopup:
        return reinterpret_cast<MsgResult>(MenuBarGetPopup(bar, static_cast<std::uint16_t>(p1)));
    case MsgMenuBarAddButtons:
        return MenuBarAddButtons(bar, reinterpret_cast<const ToolButton*>(p2), static_cast<std::int32_t>(p1))
                   ? 1
                   : 0;
    case MsgMenuBarAddBitmap:
        return MenuBarAddBitmap(bar, static_cast<std::uint16_t>(p2), static_cast<std::int32_t>(p1));
    case MsgStylusDown:
        if (state) OnBarStylusDown(bar, *state, PointX(p2), PointY(p2));
        return 0;
    case MsgStylusUp:
        if (state) OnBarStylusUp(bar, *state, PointX(p2), PointY(p2));
        return 0;
    case MsgCaptureLost:
        // When the capture is taken away, the press is dropped, so a later stylus up sends no
        // command.
        if (state && state->pressed >= 0) {
            state->pressed = -1;
            InvalidateRect(bar, nullptr);
        }
        return 0;
    case MsgPaint:
        PaintBar(bar, state);
        return 0;
    default:
        return DefaultWindowProc(bar, msg, p1, p2);
    }
}

}  // namespace
}  // namespace shell

using namespace shell;

void shell::RegisterMenuClasses() {
    if (!FindWindowClass(MenuBarClass)) RegisterWindowClass({MenuBarClass, BarProc, 0, 0, NoColor});
    if (!FindWindowClass(PopupMenuClass)) RegisterWindowClass({PopupMenuClass, PopupProc, 0, 0, NoColor});
}

bool CreateMenuBar(MenuBarCreateInfo& info) {
    // Cleared first, so the caller finds null after any failure.
    info.menuBar = nullptr;
    // The size must be that of eight 32-bit fields, 32 bytes. A second bar is refused while one is
    // alive.
    if (info.size != sizeof(std::uint32_t) * 8 || !IsWindow(info.parent) || CurrentMenuBar()) return false;
    const MenuBarResource* data = FindMenuBar(info.menuBarId);
    const MenuResource* menu = data ? FindMenu(data->menuId) : nullptr;
    if (!data || !menu) return false;
    RegisterShellClasses();

    BarState* state = Adopt<BarState>();
    // Commands go to the top-level window, even when the caller passes one of its children.
    state->parent = GetTopLevel(info.parent);
    for (const PopupResource& popup : menu->popups) {
        auto m = std::make_unique<Menu>();
        for (const MenuItemResource& item : popup.items) {
            m->entries.push_back({item.command, item.text ? item.text : L"", item.flags});
        }
        // Each menu is allocated separately, so its address stays the same when the vector grows.
        state->menus.push_back(std::move(m));
    }
    for (const MenuBarButtonResource& b : data->buttons) {
        BarButton button;
        button.command = b.command;
        const wchar_t* text = FindString(b.stringId);
        button.text = text ? text : L"";
        button.hidden = (b.state & MenuBarStateHidden) != 0;
        button.enabled = (b.state & MenuBarStateEnabled) != 0;
        // An index past the last pop-up becomes -1: with two pop-ups, 1 is kept, while 5 gives a
        // plain command button.
        button.popup = b.popupIndex < state->menus.size() ? static_cast<std::int32_t>(b.popupIndex) : -1;
        state->buttons.push_back(button);
    }
    Window* bar = CreateWindow(MenuBarClass, L"", StylePopup | StyleVisible,
                               ExStyleTopmost | ExStyleNoActivate | ExStyleKeepTitle, 0, MenuBarTop,
                               ScreenWidth, MenuBarHeight, state->parent, 0, state);
    if (!bar) {
        // Without a window there will be no MsgDestroy to free the state.
        FreeState(state);
        return false;
    }
    theBar = bar;
    LayoutBar(bar, *state);
    // The result is not looked at: if the bitmap cannot be used, the bar is still created, without
    // images.
    if (info.bitmapId != 0) MenuBarAddBitmap(bar, info.bitmapId, info.bitmapImages);
    info.menuBar = bar;
    return true;
}

Window* CurrentMenuBar() { return Bar(theBar) ? theBar : nullptr; }

// Returns 0 on success and -1 on failure. The new bitmap is checked before the old one is deleted,
// so a failed call leaves the present images in place.
std::int32_t MenuBarAddBitmap(Window* bar, std::uint16_t bitmapId, std::int32_t imageCount) {
    BarState* state = Bar(bar);
    if (!state || imageCount <= 0) return -1;
    Bitmap* bitmap = LoadBitmap(bitmapId);
    if (!bitmap) return -1;
    const Size size = GetBitmapSize(bitmap);
    // The strip must hold every promised image: four images of 16 pixels need a width of at least
    // 64.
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
    // A count of 0 is accepted even with a null array and merely lays the bar out again.
    if (!state || (count > 0 && !buttons) || count < 0) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        BarButton b;
        b.tool = true;
        b.command = buttons[i].command;
        b.image = buttons[i].image;
        b.separator = (buttons[i].style & ButtonStyleSeparator) != 0;
        b.hidden = (buttons[i].state & ButtonStateHidden) != 0;
        b.enabled = (buttons[i].state & ButtonStateEnabled) != 0;
        // The values are copied, so the caller's array need not outlive the call.
        state->buttons.push_back(b);
    }
    LayoutBar(bar, *state);
    return true;
}

Menu* MenuBarGetPopup(Window* bar, std::uint16_t buttonCommand) {
    BarState* state = Bar(bar);
    if (!state) return nullptr;
    for (const BarButton& b : state->buttons) {
        // The first text button with this command that has a pop-up wins. The menu remains the
        // bar's property and must not be deleted by the caller.
        if (!b.tool && b.command == buttonCommand && b.popup >= 0)
            return state->menus[static_cast<std::size_t>(b.popup)].get();
    }
    return nullptr;
}

MenuCheck CheckMenuItem(Menu* menu, std::uint16_t command, MenuCheck check) {
    Menu::Entry* entry = menu ? menu->Find(command) : nullptr;
    if (!entry) return MenuCheck::MenuItemMissing;
    // The state before the change is what the caller gets back. Passing MenuItemMissing as check
    // alters nothing, so the call then only reads the mark.
    const MenuCheck before = (entry->flags & MenuItemChecked) ? MenuCheck::Checked : MenuCheck::Unchecked;
    if (check == MenuCheck::Checked) {
        entry->flags |= MenuItemChecked;
    } else if (check == MenuCheck::Unchecked) {
        entry->flags &= ~MenuItemChecked;
    }
    // A pop-up showing this very menu is repainted, so the new mark appears at once.
    if (Window* popup = OpenPopupWindow(); popup && Popup(popup)->menu == menu)
        InvalidateRect(popup, nullptr);
    return before;
}

MenuCheck GetMenuItemCheck(const Menu* menu, std::uint16_t command) {
    // Find is not const, hence the cast; the entry is only read here.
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
        // A label selects among the text buttons and the command is then ignored; with a null
        // label the command selects among the tool buttons.
        const bool match = label ? (!b.tool && b.text == label) : (b.tool && b.command == command);
        if (match) {
            // Stored rectangles are relative to the bar and are moved to screen pixels. When
            // nothing matches, rect keeps its old value.
            rect = b.rect.Offset(screen.left, screen.top);
            return true;
        }
    }
    return false;
}

Window* OpenPopupWindow() {
    const BarState* state = Bar(theBar);
    // The window is checked as well, because the stored pointer may refer to a pop-up already
    // destroyed.
    return state && IsWindow(state->popup) ? state->popup : nullptr;
}

}  // namespace plat
