// The pop-up menus of the menu bar: opening and closing, the stylus on their entries, and
// their painting. Everything here runs on the user-interface thread.
#include "platform/shell/MenuInternal.h"

#include <algorithm>

namespace plat {
namespace shell {
namespace {

// Opens a pop-up above its bar button, lets the stylus or the keys pick an entry, and posts that
// entry's command to the bar's parent window. Bar and pop-up refer to each other: BarState holds
// popup and open, PopupState holds bar, menu and the highlighted entry. OpenPopup sets up this
// link, and ClosePopup or the destroy message undoes it. Closing frees the PopupState, so handlers
// copy what they still need before they close. Hit testing and painting both take their places
// from EntryRect, so an entry is tapped where it is drawn.
std::int32_t EntryAt(const Window* popup, const Menu& menu, std::int32_t x, std::int32_t y) {
    const std::int32_t width = GetClientRect(popup).Width();
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(menu.entries.size()); ++i) {
        const Menu::Entry& e = menu.entries[static_cast<std::size_t>(i)];
        // Separators and grayed entries are passed over, so a point on one gives -1 just as the
        // margin does.
        if ((e.flags & (MenuItemSeparator | MenuItemGrayed)) == 0 && EntryRect(menu, i, width).Contains(x, y))
            return i;
    }
    return -1;
}

// The stylus went down at (x, y) of the pop-up's client: on an entry it starts tracking,
// anywhere else it only closes the pop-up.
void OnPopupStylusDown(Window* popup, PopupState& state, std::int32_t x, std::int32_t y) {
    // The pop-up holds the capture, so presses outside its client area arrive here too.
    if (!GetClientRect(popup).Contains(x, y)) {
        ClosePopup(state.bar);  // destroys popup and state
        return;
    }
    // Tracking starts for a press anywhere inside the client, even on a separator or a grayed
    // entry; hot is then -1 until the stylus moves onto an entry that can be chosen.
    state.tracking = true;
    state.hot = EntryAt(popup, *state.menu, x, y);
    InvalidateRect(popup, nullptr);
}

// The stylus moved or came up while tracking: the entry under it is highlighted, and coming
// up on the entry where it went down chooses that entry's command.
void OnPopupStylusTrack(Window* popup, PopupState& state, bool up, std::int32_t x, std::int32_t y) {
    const std::int32_t entry = EntryAt(popup, *state.menu, x, y);
    if (up) {
        state.tracking = false;
        // Moves keep hot up to date, so this compares with the entry last highlighted. A press on
        // entry 0 dragged to entry 2 and lifted there chooses entry 2.
        if (entry >= 0 && entry == state.hot) {
            // Command and target are read first, because state is gone after ClosePopup. Posting
            // comes last, so the parent gets the command with the menu already closed.
            const std::uint16_t command = state.menu->entries[static_cast<std::size_t>(entry)].command;
            Window* target = Bar(state.bar) ? Bar(state.bar)->parent : nullptr;
            ClosePopup(state.bar);  // destroys popup and state
            PostMessage(target, MsgCommand, MakeParam1(command, CommandFromMenu), 0);
            return;
        }
        // Lifted where nothing can be chosen: the pop-up stays open without a highlight, ready for
        // another press.
        state.hot = -1;
        InvalidateRect(popup, nullptr);
    } else if (entry != state.hot) {
        state.hot = entry;
        InvalidateRect(popup, nullptr);
    }
}

bool Selectable(const Menu::Entry& e) { return (e.flags & (MenuItemSeparator | MenuItemGrayed)) == 0; }

// The next entry that can be chosen from entry on, by step (+1 down, -1 up), round the ends;
// -1 when there is none.
std::int32_t NextEntry(const Menu& menu, std::int32_t entry, std::int32_t step) {
    const auto n = static_cast<std::int32_t>(menu.entries.size());
    if (n == 0) return -1;
    // With no highlight the walk starts just outside the list, so the first step lands on an end.
    // For 4 entries, -1 going down starts at -1 and reaches 0; going up it starts at 4 and reaches
    // 3.
    std::int32_t i = entry < 0 ? (step > 0 ? -1 : n) : entry;
    for (std::int32_t tries = 0; tries < n; ++tries) {
        // Adding n before the second remainder keeps the index from going negative: from 0 going
        // up with n = 4, -1 becomes 3. After n steps the walk is back at its start, so a sole
        // selectable entry finds itself.
        i = ((i + step) % n + n) % n;
        if (Selectable(menu.entries[static_cast<std::size_t>(i)])) return i;
    }
    return -1;
}

// The visible drop-down button beside the open one, by step, round the ends.
std::int32_t NextMenuButton(const BarState& bar, std::int32_t from, std::int32_t step) {
    const auto n = static_cast<std::int32_t>(bar.buttons.size());
    std::int32_t i = from;
    for (std::int32_t tries = 0; tries < n; ++tries) {
        i = ((i + step) % n + n) % n;
        const BarButton& b = bar.buttons[static_cast<std::size_t>(i)];
        if (!b.hidden && !b.tool && b.enabled && b.popup >= 0) return i;
    }
    // Returning from tells the caller that there is no other menu to go to; OnPopupKey then leaves
    // the open one alone.
    return from;
}

// Keys in an open pop-up: Up and Down move the highlight over the entries that can be
// chosen, Return chooses the highlighted one, Escape and F10 close the pop-up, Left and
// Right open the menu of the button beside.
void OnPopupKey(Window* popup, PopupState& state, std::uint32_t key) {
    if (state.tracking) return;  // the stylus is on an entry
    switch (key) {
    case KeyUpArrow:
    case KeyDownArrow:
        state.hot = NextEntry(*state.menu, state.hot, key == KeyDownArrow ? 1 : -1);
        InvalidateRect(popup, nullptr);
        return;
    case KeyEnter:
        // Without a highlight Return does nothing and the pop-up stays open.
        if (state.hot >= 0) {
            const std::uint16_t command = state.menu->entries[static_cast<std::size_t>(state.hot)].command;
            Window* target = Bar(state.bar) ? Bar(state.bar)->parent : nullptr;
            ClosePopup(state.bar);  // destroys popup and state
            PostMessage(target, MsgCommand, MakeParam1(command, CommandFromMenu), 0);
        }
        return;
    case KeyEscape:
    case KeyF10:
        ClosePopup(state.bar);
        return;
    case KeyLeftArrow:
    case KeyRightArrow: {
        // The bar pointer is copied out because state does not survive ClosePopup, and the
        // neighbour is worked out before closing because ClosePopup resets open to -1.
        Window* bar = state.bar;
        BarState* barState = Bar(bar);
        if (!barState) return;
        const std::int32_t next = NextMenuButton(*barState, barState->open, key == KeyRightArrow ? 1 : -1);
        if (next == barState->open) return;
        ClosePopup(bar);  // destroys popup and state
        OpenPopup(bar, next);
        // OpenPopup returns nothing and may have failed to make the window, so the new pop-up is
        // looked up before its first selectable entry is highlighted.
        if (Window* opened = OpenPopupWindow(); opened && Popup(opened)) {
            Popup(opened)->hot = NextEntry(*Popup(opened)->menu, -1, 1);
            InvalidateRect(opened, nullptr);
        }
        return;
    }
    default:
        return;
    }
}

void PaintPopup(Window* popup, const PopupState* state) {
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
                // A separator's line runs through the middle of its 7 pixels: as the first entry
                // it spans y 2 to 9, which puts the line at 5.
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
}

}  // namespace

PopupState* Popup(const Window* popup) { return static_cast<PopupState*>(GetWindowUserData(popup)); }

// Finds an entry's top by adding up the heights of those before it, from a margin of 2. Entry 2
// after one item and one separator starts at 2 + ItemHeight + 7. The index must be a valid one, as
// it is not checked.
Rect EntryRect(const Menu& menu, std::int32_t index, std::int32_t width) {
    std::int32_t y = 2;
    for (std::int32_t i = 0; i < index; ++i) {
        y += (menu.entries[static_cast<std::size_t>(i)].flags & MenuItemSeparator) ? SeparatorHeight
                                                                                   : ItemHeight;
    }
    const bool separator = menu.entries[static_cast<std::size_t>(index)].flags & MenuItemSeparator;
    return Rect{2, y, width - 2, y + (separator ? SeparatorHeight : ItemHeight)};
}

void ClosePopup(Window* bar) {
    BarState* state = Bar(bar);
    if (!state || !state->popup) return;
    Window* popup = state->popup;
    // The bar forgets the pop-up before the capture is released and the window destroyed. Both can
    // bring messages back to PopupProc, and a nested ClosePopup then finds no pop-up and returns
    // at once.
    state->popup = nullptr;
    state->open = -1;
    if (GetCapture() == popup) ReleaseCapture();
    DestroyWindow(popup);
    InvalidateRect(bar, nullptr);
}

// Expects a live bar and the index of a button whose popup is a valid menu index; neither is
// checked here. An earlier pop-up must be closed first, since BarState has room for just one.
void OpenPopup(Window* bar, std::int32_t buttonIndex) {
    BarState* state = Bar(bar);
    const BarButton& button = state->buttons[static_cast<std::size_t>(buttonIndex)];
    Menu* menu = state->menus[static_cast<std::size_t>(button.popup)].get();
    std::int32_t longest = 0;
    // The 4 pixels are the margins of 2 above the first entry and 2 below the last, matching where
    // EntryRect starts.
    std::int32_t height = 4;
    for (const Menu::Entry& e : menu->entries) {
        longest = std::max<std::int32_t>(longest, static_cast<std::int32_t>(e.text.size()));
        height += (e.flags & MenuItemSeparator) ? SeparatorHeight : ItemHeight;
    }
    // Short menus still get 90 pixels: with no text the sum is only 18 + 14 = 32. The cap at
    // ScreenWidth also keeps the upper bound of the clamp below from going negative.
    const std::int32_t width = std::min(ScreenWidth, std::max(90, CheckColumn + longest * GlyphAdvance + 14));
    const Rect barRect = GetWindowRect(bar);
    const std::int32_t x = std::clamp(barRect.left + button.rect.left, 0, ScreenWidth - width);
    // The top stops at the title bar. The window's height is then taken as barRect.top - y, so its
    // bottom edge meets the bar even when the menu wants more room.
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
    // Null before MsgCreate has stored the state and after MsgDestroy has cleared it, hence the
    // tests in the cases below.
    PopupState* state = Popup(popup);
    switch (msg) {
    case MsgCreate:
        SetWindowUserData(popup, reinterpret_cast<const CreateParams*>(p2)->createData);
        return 0;
    case MsgDestroy:
        // ClosePopup has already cleared bar->popup, so this is for a pop-up destroyed some other
        // way; without it the bar would keep a pointer to a dead window.
        if (BarState* bar = state ? Bar(state->bar) : nullptr; bar && bar->popup == popup) {
            bar->popup = nullptr;
            bar->open = -1;
            InvalidateRect(state->bar, nullptr);
        }
        FreeState(state);
        SetWindowUserData(popup, nullptr);
        return 0;
    case MsgStylusDown:
        if (state) OnPopupStylusDown(popup, *state, PointX(p2), PointY(p2));
        return 0;
    case MsgStylusMove:
    case MsgStylusUp:
        if (state && state->tracking)
            OnPopupStylusTrack(popup, *state, msg == MsgStylusUp, PointX(p2), PointY(p2));
        return 0;
    case MsgKeyDown:
        if (state) OnPopupKey(popup, *state, static_cast<std::uint32_t>(p1));
        return 0;
    case MsgCaptureLost:
        // Without the capture a tap elsewhere would no longer reach the pop-up to close it, so it
        // closes now.
        if (state) ClosePopup(state->bar);
        return 0;
    case MsgPaint:
        PaintPopup(popup, state);
        return 0;
    default:
        return DefaultWindowProc(popup, msg, p1, p2);
    }
}

}  // namespace shell

using namespace shell;

bool OpenMenuBarMenu(Window* bar, std::uint16_t buttonCommand) {
    BarState* state = Bar(bar);
    // The parent is tested as well as the bar, so no menu opens from the keyboard while the parent
    // is disabled.
    if (!state || !IsWindowEnabled(state->parent)) return false;
    for (std::size_t i = 0; i < state->buttons.size(); ++i) {
        const BarButton& b = state->buttons[i];
        if (b.tool || b.hidden || !b.enabled || b.popup < 0 || b.command != buttonCommand) continue;
        ClosePopup(bar);
        OpenPopup(bar, static_cast<std::int32_t>(i));
        Window* popup = OpenPopupWindow();
        if (!popup || !Popup(popup)) return false;
        Popup(popup)->hot = NextEntry(*Popup(popup)->menu, -1, 1);
        InvalidateRect(popup, nullptr);
        return true;
    }
    return false;
}

bool GetPopupItemRect(const wchar_t* text, Rect& rect) {
    Window* popup = OpenPopupWindow();
    if (!popup || !text) return false;
    const Menu& menu = *Popup(popup)->menu;
    const Rect screen = GetWindowRect(popup);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(menu.entries.size()); ++i) {
        const Menu::Entry& e = menu.entries[static_cast<std::size_t>(i)];
        // Grayed items are found too, and with equal texts the first one wins.
        if ((e.flags & MenuItemSeparator) || e.text != text) continue;
        rect = EntryRect(menu, i, screen.Width()).Offset(screen.left, screen.top);
        return true;
    }
    return false;
}

}  // namespace plat
