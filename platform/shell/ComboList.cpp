// The drop-down list of the combo box: opening and closing it, the stylus and the wheel on
// its rows and scroll bar, and its painting. Everything here runs on the user-interface
// thread.
#include "platform/shell/ComboInternal.h"

#include "platform/shell/ShellDraw.h"
#include "platform/ui/Gdi.h"

#include <algorithm>
#include <cwchar>

namespace plat {
namespace shell {
namespace {

constexpr const wchar_t* ComboListClass = L"ComboList";
constexpr std::int32_t ScrollBarWidth = 13;

struct ListState : WindowState {
    Window* combo = nullptr;
    std::int32_t first = 0;  // top row shown
    std::int32_t rows = 0;   // rows shown
    std::int32_t hot = -1;   // the row under a stylus that went down on a row, or the keys' row
    bool tracking = false;
    bool keyed = false;  // the keys have moved hot: it is marked in place of the selection
};

ListState* List(Window* list) { return static_cast<ListState*>(GetWindowUserData(list)); }

bool ListHasScrollBar(const ComboState& combo, const ListState& list) { return list.rows < combo.count; }

// The list's rows area and scroll bar parts in its client pixels.
struct ListParts {
    Rect rows, bar, up, down, track;
};

ListParts ListLayout(const Window* list, const ComboState& combo, const ListState& state) {
    const Rect client = GetClientRect(list);
    ListParts parts;
    parts.rows = Rect{1, 1, client.right - 1, 1 + state.rows * RowHeight};
    if (ListHasScrollBar(combo, state)) {
        parts.rows.right -= ScrollBarWidth;
        parts.bar = Rect{parts.rows.right, 1, client.right - 1, client.bottom - 1};
        parts.up = Rect{parts.bar.left, parts.bar.top, parts.bar.right, parts.bar.top + ScrollBarWidth};
        parts.down = Rect{parts.bar.left, parts.bar.bottom - ScrollBarWidth, parts.bar.right,
                          parts.bar.bottom};
        parts.track = Rect{parts.bar.left, parts.up.bottom, parts.bar.right, parts.down.top};
    }
    return parts;
}

void ScrollList(Window* list, ComboState& combo, ListState& state, std::int32_t by) {
    const std::int32_t first = std::clamp(state.first + by, 0, std::max(0, combo.count - state.rows));
    if (first != state.first) {
        state.first = first;
        InvalidateRect(list, nullptr);
    }
}

void ChooseFromList(Window* list, std::int32_t index) {
    ListState* state = List(list);
    Window* comboWindow = state->combo;
    ComboState* combo = Combo(comboWindow);
    if (!combo) return;
    combo->selection = index;
    CloseComboList(comboWindow);  // destroys list and its state
    SendMessage(CommandTarget(comboWindow), MsgCommand,
                MakeParam1(static_cast<std::uint16_t>(GetWindowId(comboWindow)), ComboSelectionChosen),
                reinterpret_cast<MsgParam2>(comboWindow));
}

void OnListDestroy(Window* list, ListState* state, ComboState* combo) {
    if (combo && combo->list == list) combo->list = nullptr;
    FreeState(state);
    SetWindowUserData(list, nullptr);
}

// A tap outside the list closes it; on the scroll bar it scrolls by a row (the arrows) or a
// page (the track); on a row it starts tracking.
void OnListStylusDown(Window* list, ListState& state, ComboState& combo, std::int32_t x, std::int32_t y) {
    if (!GetClientRect(list).Contains(x, y)) {
        CloseComboList(state.combo);  // a tap elsewhere closes the list and goes no further
        return;
    }
    const ListParts parts = ListLayout(list, combo, state);
    if (parts.up.Contains(x, y)) {
        ScrollList(list, combo, state, -1);
    } else if (parts.down.Contains(x, y)) {
        ScrollList(list, combo, state, 1);
    } else if (parts.track.Contains(x, y)) {
        const std::int32_t thumbMid = parts.track.top + parts.track.Height() *
                                                            (2 * state.first + state.rows) /
                                                            (2 * combo.count);
        ScrollList(list, combo, state, y < thumbMid ? -state.rows : state.rows);
    } else if (parts.rows.Contains(x, y)) {
        state.tracking = true;
        state.keyed = false;
        state.hot = state.first + (y - parts.rows.top) / RowHeight;
        InvalidateRect(list, nullptr);
    }
}

// The stylus moved or came up while tracking: the row under it is marked, and coming up on
// the row where it went down chooses that row.
void OnListStylusTrack(Window* list, ListState& state, ComboState& combo, bool up, std::int32_t x,
                       std::int32_t y) {
    const ListParts parts = ListLayout(list, combo, state);
    const std::int32_t row = parts.rows.Contains(x, y) ? state.first + (y - parts.rows.top) / RowHeight : -1;
    if (up) {
        state.tracking = false;
        if (row >= 0 && row == state.hot && row < combo.count) {
            ChooseFromList(list, row);  // destroys list and state
            return;
        }
        state.hot = -1;
        InvalidateRect(list, nullptr);
    } else if (row != state.hot) {
        state.hot = row;
        InvalidateRect(list, nullptr);
    }
}

// Keys in the open list: Up and Down move the marked row (from the selection, scrolling it
// into view), Return chooses it, Escape closes the list and keeps the selection.
void OnListKey(Window* list, ListState& state, ComboState& combo, std::uint32_t key) {
    if (state.tracking) return;  // the stylus is on a row
    switch (key) {
    case KeyUpArrow:
    case KeyDownArrow: {
        const std::int32_t from = state.keyed ? state.hot : combo.selection;
        std::int32_t row = from < 0 ? 0 : from + (key == KeyDownArrow ? 1 : -1);
        row = std::clamp(row, 0, combo.count - 1);
        state.hot = row;
        state.keyed = true;
        if (row < state.first) ScrollList(list, combo, state, row - state.first);
        if (row >= state.first + state.rows)
            ScrollList(list, combo, state, row - (state.first + state.rows - 1));
        InvalidateRect(list, nullptr);
        return;
    }
    case KeyEnter:
        if (state.keyed && state.hot >= 0 && state.hot < combo.count) {
            ChooseFromList(list, state.hot);  // destroys list and state
        } else if (combo.selection >= 0) {
            ChooseFromList(list, combo.selection);
        } else {
            CloseComboList(state.combo);
        }
        return;
    case KeyEscape:
        CloseComboList(state.combo);  // destroys list and state
        return;
    default:
        return;
    }
}

// One entry a notch; turning up (away from the user) shows the earlier entries.
void OnListWheel(Window* list, ListState& state, ComboState& combo, std::int32_t notches) {
    ScrollList(list, combo, state, -notches);
}

void PaintListRows(DeviceContext* dc, const ListParts& parts, const ListState& state,
                   const ComboState& combo) {
    for (std::int32_t r = 0; r < state.rows; ++r) {
        const std::int32_t index = state.first + r;
        if (index >= combo.count) break;
        const Rect row{parts.rows.left, parts.rows.top + r * RowHeight, parts.rows.right,
                       parts.rows.top + (r + 1) * RowHeight};
        const bool marked = state.tracking || state.keyed ? index == state.hot : index == combo.selection;
        if (marked) FillRect(dc, row, Accent);
        // A text too long for the row takes the condensed glyphs, as static texts do.
        const Rect text{row.left + 4, row.top + 2, row.right - 1, row.bottom};
        DrawLabel(dc, combo.items[index], text, FittedFormat(dc, combo.items[index], text, TextSingleLine),
                  marked ? AccentInk : Ink);
    }
}

// The arrow boxes and the thumb, sized to the share of the items shown.
void PaintListScrollBar(DeviceContext* dc, const ListParts& parts, const ListState& state,
                        const ComboState& combo) {
    FillRect(dc, parts.bar, Tint);
    DrawLine(dc, parts.bar.left, parts.bar.top, parts.bar.left, parts.bar.bottom - 1, Edge);
    FrameRect(dc, Rect{parts.up.left, parts.up.top, parts.up.right, parts.up.bottom}, Edge);
    FrameRect(dc, parts.down, Edge);
    DrawArrow(dc, (parts.up.left + parts.up.right) / 2, parts.up.top + 5, false, Ink);
    DrawArrow(dc, (parts.down.left + parts.down.right) / 2, parts.down.top + 5, true, Ink);
    const std::int32_t span = parts.track.Height();
    const std::int32_t top = parts.track.top + span * state.first / combo.count;
    const std::int32_t bottom = parts.track.top + span * (state.first + state.rows) / combo.count;
    FillRoundRect(dc,
                  Rect{parts.track.left + 2, top + 1, parts.track.right - 1, std::max(bottom - 1, top + 4)},
                  Edge, Tint);
}

void PaintList(Window* list, const ListState* state, const ComboState* combo) {
    PaintInfo paint;
    DeviceContext* dc = BeginPaint(list, paint);
    const Rect client = GetClientRect(list);
    FillRect(dc, client, Face);
    FrameRect(dc, client, Edge);
    if (combo) {
        const ListParts parts = ListLayout(list, *combo, *state);
        PaintListRows(dc, parts, *state, *combo);
        if (!parts.bar.IsEmpty()) PaintListScrollBar(dc, parts, *state, *combo);
    }
    EndPaint(list, paint);
}

MsgResult ComboListProc(Window* list, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    ListState* state = List(list);
    ComboState* combo = state ? Combo(state->combo) : nullptr;
    switch (msg) {
    case MsgCreate:
        SetWindowUserData(list, reinterpret_cast<const CreateParams*>(p2)->createData);
        return 0;
    case MsgDestroy:
        OnListDestroy(list, state, combo);
        return 0;
    case MsgStylusDown:
        if (combo) OnListStylusDown(list, *state, *combo, PointX(p2), PointY(p2));
        return 0;
    case MsgStylusMove:
    case MsgStylusUp:
        if (combo && state->tracking)
            OnListStylusTrack(list, *state, *combo, msg == MsgStylusUp, PointX(p2), PointY(p2));
        return 0;
    case MsgWheel:
        if (combo)
            OnListWheel(list, *state, *combo, static_cast<std::int32_t>(static_cast<std::intptr_t>(p1)));
        return 0;
    case MsgKeyDown:
        if (combo) OnListKey(list, *state, *combo, static_cast<std::uint32_t>(p1));
        return 0;
    case MsgCaptureLost:
        if (combo) CloseComboList(state->combo);
        return 0;
    case MsgPaint:
        PaintList(list, state, combo);
        return 0;
    default:
        return DefaultWindowProc(list, msg, p1, p2);
    }
}

}  // namespace

void CloseComboList(Window* comboWindow) {
    ComboState* combo = Combo(comboWindow);
    if (!combo || !combo->list) return;
    Window* list = combo->list;
    combo->list = nullptr;
    if (GetCapture() == list) ReleaseCapture();
    DestroyWindow(list);
    InvalidateRect(comboWindow, nullptr);
}

void OpenComboList(Window* comboWindow) {
    ComboState* combo = Combo(comboWindow);
    if (!combo || combo->list || combo->count == 0) return;
    const Rect field = GetWindowRect(comboWindow);
    std::int32_t longest = 0;
    for (std::int32_t i = 0; i < combo->count; ++i) {
        longest = std::max<std::int32_t>(longest, static_cast<std::int32_t>(std::wcslen(combo->items[i])));
    }
    // Rows: as many as the template's drop height and the screen below the field allow.
    const std::int32_t roomBelow = MenuBarTop - field.bottom - 2;  // the list stays above the menu bar
    const std::int32_t roomAbove = field.top - TitleBarHeight - 2;
    const std::int32_t wanted = std::max(combo->dropHeight - field.Height() - 2, RowHeight);
    bool below = true;
    std::int32_t rows = std::min(combo->count, std::max(1, std::min(wanted, roomBelow) / RowHeight));
    if (rows < combo->count && roomAbove > roomBelow) {
        below = false;
        rows = std::min(combo->count, std::max(1, std::min(wanted, roomAbove) / RowHeight));
    }
    const bool scroll = rows < combo->count;
    std::int32_t width = std::max(field.Width(), longest * GlyphAdvance + 8 + (scroll ? ScrollBarWidth : 0));
    width = std::min(width, ScreenWidth);
    const std::int32_t height = rows * RowHeight + 2;
    const std::int32_t x = std::clamp(field.left, 0, ScreenWidth - width);
    const std::int32_t y = below ? field.bottom : field.top - height;

    RegisterShellClasses();
    auto* state = Adopt<ListState>();
    state->combo = comboWindow;
    state->rows = rows;
    state->first = combo->selection >= rows ? combo->selection - rows + 1 : 0;
    state->first = std::clamp(state->first, 0, std::max(0, combo->count - rows));
    Window* list = CreateWindow(ComboListClass, L"", StylePopup,
                                ExStyleTopmost | ExStyleNoActivate | ExStyleKeepTitle, x, y, width, height,
                                GetTopLevel(comboWindow), 0, state);
    if (!list) {
        FreeState(state);
        return;
    }
    combo->list = list;
    ShowWindow(list, ShowMode::ShowNoActivate);
    // Held until the list closes, so that a tap anywhere else reaches the list and closes it.
    SetCapture(list);
    InvalidateRect(comboWindow, nullptr);
}

void RegisterComboListClass() {
    if (!FindWindowClass(ComboListClass)) RegisterWindowClass({ComboListClass, ComboListProc, 0, 0, NoColor});
}

}  // namespace shell

using namespace shell;

bool GetComboListLayout(Window* comboWindow, ComboListLayout& layout) {
    ComboState* combo = Combo(comboWindow);
    if (!combo || !combo->list) return false;
    const ListState* state = List(combo->list);
    const ListParts parts = ListLayout(combo->list, *combo, *state);
    const Rect screen = GetWindowRect(combo->list);
    auto toScreen = [&](Rect r) { return r.IsEmpty() ? Rect{} : r.Offset(screen.left, screen.top); };
    layout.list = screen;
    layout.rows = toScreen(parts.rows);
    layout.rowHeight = RowHeight;
    layout.firstVisible = state->first;
    layout.visibleRows = state->rows;
    layout.hasScrollBar = !parts.bar.IsEmpty();
    layout.scrollUp = toScreen(parts.up);
    layout.scrollDown = toScreen(parts.down);
    return true;
}

}  // namespace plat
