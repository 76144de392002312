// Static text, push buttons and the drop-down list combo box with its list window.

#include "platform/shell/Controls.h"

#include "platform/shell/ShellDraw.h"
#include "platform/shell/ShellInternal.h"
#include "platform/ui/Gdi.h"

#include <algorithm>
#include <cwchar>

namespace plat {
namespace {

using namespace shell;

// Implements four window classes, each as a window procedure that keeps its state in the window's
// user data: an icon number for static text, and a heap state made for the window and freed in
// MsgDestroy for the others. A combo box and its list are two windows that point at each other:
// OpenList creates the list and gives it the stylus capture, and CloseList, reached from a choice,
// a tap outside, lost capture or the combo's own messages, destroys it. Buttons and combos report
// to their command target with MsgCommand. RegisterControlClasses has to run before such windows
// are created, and the public combo functions mostly wrap messages to ComboProc.
constexpr const wchar_t* ComboListClass = L"ComboList";
constexpr std::int32_t ComboArrowWidth = 13;
constexpr std::int32_t ScrollBarWidth = 13;

// ---- static text ------------------------------------------------------------------------

MsgResult StaticProc(Window* window, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    switch (msg) {
    case MsgCreate: {
        const auto* params = reinterpret_cast<const CreateParams*>(p2);
        // Stays 0 when the control is not made from a dialog template.
        std::uintptr_t iconId = 0;
        if (params && params->createData) {
            iconId = static_cast<const DialogItemResource*>(params->createData)->resourceId;
        }
        // The user data holds the icon's number itself, not a pointer, so there is nothing to free
        // and no MsgDestroy case.
        SetWindowUserData(window, reinterpret_cast<void*>(iconId));
        return 0;
    }
    case MsgPaint: {
        PaintInfo paint;
        DeviceContext* dc = BeginPaint(window, paint);
        const Rect client = GetClientRect(window);
        FillRect(dc, client, Face);
        const std::uint32_t style = GetWindowStyle(window);
        const std::uint32_t kind = style & StaticKindMask;
        if (kind == StaticIcon) {
            const auto iconId = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(GetWindowUserData(window)));
            // The shorter side decides the size: a 40 by 32 control gets the 32 pixel icon, a 40
            // by 20 one the 16 pixel icon.
            DrawIcon(dc, 0, 0, iconId, std::min(client.Width(), client.Height()) >= 32 ? 32 : 16);
        } else {
            Rect text = client;
            if (style & StyleBorder) {
                FrameRect(dc, client, Edge);
                // Keeps the text clear of the frame just drawn.
                text = Rect{client.left + 3, client.top + 1, client.right - 2, client.bottom - 1};
            }
            std::uint32_t format = TextWordBreak;
            if (kind == StaticCenter) format |= TextCenter;
            if (kind == StaticRight) format |= TextRight;
            if (style & StyleBorder) format |= TextVCenter;
            // Text that wraps to more lines than the control holds keeps to its first line,
            // cut at the right, rather than showing a line cut in half.
            const std::uint32_t wrapped = format;
            // Vertical centring is dropped together with wrapping, so a text cut to one line
            // starts at the top of its rectangle.
            const auto oneLine = [](std::uint32_t f) { return (f & ~(TextWordBreak | TextVCenter)) | TextSingleLine; };
            // Measuring writes its result into the rectangle it is given, so it works on a copy
            // and text keeps the real bounds for drawing.
            Rect needed = text;
            DrawText(dc, WindowText(window), -1, &needed, format | TextCalcRect);
            if (needed.Height() > text.Height()) format = oneLine(format);
            // Text that would still be cut at the side takes the condensed glyphs, wrapped if
            // that brings it within the control's lines: they show all of it or at least more.
            if (!TextFitsWidth(dc, WindowText(window), -1, text, format)) {
                Rect narrow = text;
                // Measures with the wrapped format rather than format, which may already have been
                // reduced to one line; condensed glyphs can bring the wrapped text back within the
                // height.
                DrawText(dc, WindowText(window), -1, &narrow, wrapped | TextCondensed | TextCalcRect);
                // If even the condensed text wraps too high, it falls back to one condensed line.
                format = (narrow.Height() > text.Height() ? oneLine(wrapped) : wrapped) | TextCondensed;
            }
            DrawLabel(dc, WindowText(window), text, format, Ink);
        }
        EndPaint(window, paint);
        return 0;
    }
    default:
        return DefaultWindowProc(window, msg, p1, p2);
    }
}

// ---- push button ------------------------------------------------------------------------

struct ButtonState : WindowState {
    bool tracking = false;  // the stylus went down on the button and is not up yet
    bool pressed = false;   // ... and is inside it now
};

// A press runs from MsgStylusDown to MsgStylusUp or MsgCaptureLost, and only an up inside the
// button sends the command. Pressed is only ever true while tracking is, because both are set
// together and cleared together, and moves count only while tracking. MsgPaint draws from pressed
// alone.
MsgResult ButtonProc(Window* window, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    auto* state = static_cast<ButtonState*>(GetWindowUserData(window));
    switch (msg) {
    case MsgCreate:
        SetWindowUserData(window, Adopt<ButtonState>());
        return 0;
    case MsgDestroy:
        FreeState(state);
        SetWindowUserData(window, nullptr);
        return 0;
    case MsgStylusDown:
        if (!state) return 0;
        state->tracking = true;
        state->pressed = true;
        InvalidateRect(window, nullptr);
        return 0;
    case MsgStylusMove:
        if (state && state->tracking) {
            // Sliding off the button releases it visually but keeps tracking, so sliding back
            // presses it again.
            const bool inside = GetClientRect(window).Contains(PointX(p2), PointY(p2));
            // Repaints only when the stylus crosses the edge, not on every move.
            if (inside != state->pressed) {
                state->pressed = inside;
                InvalidateRect(window, nullptr);
            }
        }
        return 0;
    case MsgStylusUp: {
        // An up without a matching down on this button, or after the capture was lost, is ignored.
        if (!state || !state->tracking) return 0;
        // The position of the up itself decides, not pressed, which may date from an earlier move.
        const bool fire = GetClientRect(window).Contains(PointX(p2), PointY(p2));
        // Both flags are cleared before the command goes out, so a MsgCaptureLost that arrives
        // during it finds no press to cancel.
        state->tracking = false;
        state->pressed = false;
        InvalidateRect(window, nullptr);
        // Last thing done here: the command may destroy the button.
        if (fire) {
            // The target gets the button's identifier and ButtonClicked in the first parameter and
            // the button's window in the second.
            SendMessage(CommandTarget(window), MsgCommand,
                        MakeParam1(static_cast<std::uint16_t>(GetWindowId(window)), ButtonClicked),
                        reinterpret_cast<MsgParam2>(window));
        }
        return 0;
    }
    case MsgCaptureLost:
        if (state && state->tracking) {
            // Losing the capture cancels the press: the button is drawn up again and no command is
            // sent.
            state->tracking = state->pressed = false;
            InvalidateRect(window, nullptr);
        }
        return 0;
    case MsgPaint: {
        PaintInfo paint;
        DeviceContext* dc = BeginPaint(window, paint);
        const Rect client = GetClientRect(window);
        const bool down = state && state->pressed;
        FillRect(dc, client, Face);
        FillRoundRect(dc, client, down ? Accent : Face, Face);
        FrameRoundRect(dc, client, Accent);
        // A default button carries a second frame one pixel inside the rounded one.
        if (GetWindowStyle(window) & ButtonDefault) FrameRect(dc, Inset(client, 1), Accent);
        DrawLabel(dc, WindowText(window), client, TextCenter | TextVCenter | TextSingleLine,
                  down ? AccentInk : Accent);
        EndPaint(window, paint);
        return 0;
    }
    default:
        return DefaultWindowProc(window, msg, p1, p2);
    }
}

// ---- combo box ----------------------------------------------------------------------------

struct ComboState : WindowState {
    // Texts are copied into fixed slots, of which those from 0 to count - 1 are in use; a reset
    // only sets count to 0 and leaves the old characters in place.
    wchar_t items[ComboMaxItems][ComboMaxItemText] = {};
    std::int32_t count = 0;
    // Either -1 for no choice or an index below count; each place that writes it keeps to this.
    std::int32_t selection = -1;
    std::int32_t dropHeight = 0;  // the field and its list together, as the template sizes them
    // Null while the list is closed, which is how the rest of the code tells open from closed.
    Window* list = nullptr;       // the open drop-down list
};

// Made by OpenList and handed to the list window through its creation data; from then on the
// window's MsgDestroy frees it. It lives only as long as one opening of the list, so the scroll
// position is worked out anew each time.
struct ListState : WindowState {
    // Not owned, and looked up through Combo on each message rather than kept as a state pointer,
    // so a combo that is gone shows up as null.
    Window* combo = nullptr;
    std::int32_t first = 0;    // top row shown
    std::int32_t rows = 0;     // rows shown
    std::int32_t hot = -1;     // the row under a stylus that went down on a row
    bool tracking = false;
};

// Gives null for a dead window or one of another class, so callers can pass any window and test
// the result; the class is compared before the cast because other classes store other things in
// their user data.
ComboState* Combo(Window* combo) {
    if (!IsWindow(combo) || std::wcscmp(WindowClassName(combo), ComboBoxClass) != 0) return nullptr;
    return static_cast<ComboState*>(GetWindowUserData(combo));
}

// Casts without checking the class, so it must only be given a window created with ComboListClass.
ListState* List(Window* list) { return static_cast<ListState*>(GetWindowUserData(list)); }

// Worked out from the current count rather than stored, so a bar appears when items added to an
// open list outgrow its rows.
bool ListHasScrollBar(const ComboState& combo, const ListState& list) {
    return list.rows < combo.count;
}

// The list's rows area and scroll bar parts in its client pixels.
struct ListParts {
    Rect rows, bar, up, down, track;
};

// Painting, hit testing and GetComboListLayout all take their rectangles from here, so what is
// drawn and what reacts to the stylus stay the same. Without a scroll bar only rows is set, and
// callers test bar for emptiness.
ListParts ListLayout(const Window* list, const ComboState& combo, const ListState& state) {
    const Rect client = GetClientRect(list);
    ListParts parts;
    // The offset of 1 leaves room for the frame around the list.
    parts.rows = Rect{1, 1, client.right - 1, 1 + state.rows * RowHeight};
    if (ListHasScrollBar(combo, state)) {
        // The bar takes its width from the rows, so their texts are fitted to the narrower space.
        parts.rows.right -= ScrollBarWidth;
        parts.bar = Rect{parts.rows.right, 1, client.right - 1, client.bottom - 1};
        parts.up = Rect{parts.bar.left, parts.bar.top, parts.bar.right, parts.bar.top + ScrollBarWidth};
        parts.down = Rect{parts.bar.left, parts.bar.bottom - ScrollBarWidth, parts.bar.right, parts.bar.bottom};
        // The track is what lies between the two arrow boxes.
        parts.track = Rect{parts.bar.left, parts.up.bottom, parts.bar.right, parts.down.top};
    }
    return parts;
}

// Every way of closing the list ends here. It does nothing when no list is open, so callers need
// not check first. After it returns, the list window and its ListState are gone.
void CloseList(Window* comboWindow) {
    ComboState* combo = Combo(comboWindow);
    if (!combo || !combo->list) return;
    Window* list = combo->list;
    // Cleared before the capture is released and the window destroyed, so that a MsgCaptureLost or
    // other message that calls back into this function returns at the check above.
    combo->list = nullptr;
    if (GetCapture() == list) ReleaseCapture();
    DestroyWindow(list);
    // The field is drawn in other colours while the list is open, so it has to be repainted.
    InvalidateRect(comboWindow, nullptr);
}

void ScrollList(Window* list, ComboState& combo, ListState& state, std::int32_t by) {
    // The top row stays between 0 and count - rows: with 12 items and 4 rows, scrolling by 4 from
    // row 6 stops at 8, the last full page. A list that shows all its items gets a range of 0 to 0
    // and cannot move.
    const std::int32_t first = std::clamp(state.first + by, 0, std::max(0, combo.count - state.rows));
    if (first != state.first) {
        state.first = first;
        InvalidateRect(list, nullptr);
    }
}

// Chooses the row count and the side first, then the width and position, and only then creates the
// window. An empty combo or one whose list is already open is left alone.
void OpenList(Window* comboWindow) {
    ComboState* combo = Combo(comboWindow);
    if (!combo || combo->list || combo->count == 0) return;
    const Rect field = GetWindowRect(comboWindow);
    // The longest text is measured in characters, which the width below turns into pixels with
    // GlyphAdvance for each.
    std::int32_t longest = 0;
    for (std::int32_t i = 0; i < combo->count; ++i) {
        longest = std::max<std::int32_t>(longest, static_cast<std::int32_t>(std::wcslen(combo->items[i])));
    }
    // Rows: as many as the template's drop height and the screen below the field allow.
    const std::int32_t roomBelow = MenuBarTop - field.bottom - 2;  // the list stays above the menu bar
    // The 2 pixels taken off here and in the lines around it are the list's top and bottom frame.
    const std::int32_t roomAbove = field.top - TitleBarHeight - 2;
    // The template's height includes the field, so that comes off first; at least one row is asked
    // for even when the template leaves no space for a list.
    const std::int32_t wanted = std::max(combo->dropHeight - field.Height() - 2, RowHeight);
    bool below = true;
    // At least one row is shown however little room there is, and never more rows than items.
    std::int32_t rows = std::min(combo->count, std::max(1, std::min(wanted, roomBelow) / RowHeight));
    // The list goes above only when it cannot show all items below and there is more room above.
    // With 10 items, space for 3 rows below and 6 above, it opens upwards with 6, if the
    // template's height allows as many.
    if (rows < combo->count && roomAbove > roomBelow) {
        below = false;
        rows = std::min(combo->count, std::max(1, std::min(wanted, roomAbove) / RowHeight));
    }
    const bool scroll = rows < combo->count;
    // As wide as the field or wider, if the longest text needs it; the 8 pixels cover the frame
    // and the margins PaintList-style rows leave around their text.
    std::int32_t width = std::max(field.Width(), longest * GlyphAdvance + 8 + (scroll ? ScrollBarWidth : 0));
    width = std::min(width, ScreenWidth);
    const std::int32_t height = rows * RowHeight + 2;
    // Lines up with the field's left edge unless that would run off the screen. The width is
    // limited to ScreenWidth first, so the upper bound of this clamp is not below 0.
    const std::int32_t x = std::clamp(field.left, 0, ScreenWidth - width);
    const std::int32_t y = below ? field.bottom : field.top - height;

    // The list's class has to be registered before CreateWindow can use it.
    RegisterShellClasses();
    auto* state = Adopt<ListState>();
    state->combo = comboWindow;
    state->rows = rows;
    // Scrolls just far enough to show the selection in the last row: with 4 rows and item 7
    // selected, the first row is 4 and the list shows 4 to 7. A selection within the first page,
    // or none at all, starts at 0.
    state->first = combo->selection >= rows ? combo->selection - rows + 1 : 0;
    state->first = std::clamp(state->first, 0, std::max(0, combo->count - rows));
    Window* list = CreateWindow(ComboListClass, L"", StylePopup,
                                ExStyleTopmost | ExStyleNoActivate | ExStyleKeepTitle, x, y, width,
                                height, GetTopLevel(comboWindow), 0, state);
    if (!list) {
        // Without a window nobody else would free the state, so it is freed here and the combo
        // stays closed.
        FreeState(state);
        return;
    }
    // Set before the list is shown and takes the capture, because CloseList can only close a list
    // that the combo already points at.
    combo->list = list;
    ShowWindow(list, ShowMode::ShowNoActivate);
    // Held until the list closes, so that a tap anywhere else reaches the list and closes it.
    SetCapture(list);
    InvalidateRect(comboWindow, nullptr);
}

// Stores the choice, closes the list and then tells the combo's command target. Only a choice made
// with the stylus comes through here; MsgComboSetCurSel changes the selection without sending this
// command.
void ChooseFromList(Window* list, std::int32_t index) {
    ListState* state = List(list);
    // Copied out now because closing the list frees state.
    Window* comboWindow = state->combo;
    ComboState* combo = Combo(comboWindow);
    if (!combo) return;
    combo->selection = index;
    CloseList(comboWindow);  // destroys list and its state
    // Sent last, when the selection is stored and the list is gone, so a handler that asks the
    // combo sees the new state. Nothing is touched afterwards.
    SendMessage(CommandTarget(comboWindow), MsgCommand,
                MakeParam1(static_cast<std::uint16_t>(GetWindowId(comboWindow)), ComboSelectionChosen),
                reinterpret_cast<MsgParam2>(comboWindow));
}

MsgResult ComboListProc(Window* list, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    ListState* state = List(list);
    // A non-null combo also means that state is not null, so the cases below test combo alone
    // before using either.
    ComboState* combo = state ? Combo(state->combo) : nullptr;
    switch (msg) {
    case MsgCreate: {
        const auto* params = reinterpret_cast<const CreateParams*>(p2);
        // Takes over the ListState that OpenList passed in; until this runs, both state and combo
        // above are null.
        SetWindowUserData(list, params->createData);
        return 0;
    }
    case MsgDestroy:
        // Covers a list destroyed by some other way than CloseList, which has already cleared the
        // pointer; the combo must not keep a window that is gone.
        if (combo && combo->list == list) combo->list = nullptr;
        FreeState(state);
        SetWindowUserData(list, nullptr);
        return 0;
    case MsgStylusDown: {
        if (!combo) return 0;
        const std::int32_t x = PointX(p2);
        const std::int32_t y = PointY(p2);
        // The capture brings taps from outside the list here as well, with coordinates beyond its
        // client area.
        if (!GetClientRect(list).Contains(x, y)) {
            CloseList(state->combo);  // a tap elsewhere closes the list and goes no further
            return 0;
        }
        const ListParts parts = ListLayout(list, *combo, *state);
        if (parts.up.Contains(x, y)) {
            ScrollList(list, *combo, *state, -1);
        } else if (parts.down.Contains(x, y)) {
            ScrollList(list, *combo, *state, 1);
        } else if (parts.track.Contains(x, y)) {
            // The middle of the thumb, halfway between the top and bottom that MsgPaint draws.
            // With a track of 60 pixels, 12 items and 4 rows from row 3, the thumb covers 15 to 35
            // and the middle is 60 * 10 / 24 = 25.
            const std::int32_t thumbMid = parts.track.top + parts.track.Height() *
                                          (2 * state->first + state->rows) / (2 * combo->count);
            // A tap above the middle goes back a page, one at or below it goes on a page;
            // ScrollList limits both at the ends.
            ScrollList(list, *combo, *state, y < thumbMid ? -state->rows : state->rows);
        } else if (parts.rows.Contains(x, y)) {
            state->tracking = true;
            // Counts whole rows down from the top one shown: with first at 3, a tap in the third
            // visible row gives item 5.
            state->hot = state->first + (y - parts.rows.top) / RowHeight;
            InvalidateRect(list, nullptr);
        }
        return 0;
    }
    case MsgStylusMove:
    case MsgStylusUp: {
        if (!combo || !state->tracking) return 0;
        const ListParts parts = ListLayout(list, *combo, *state);
        const std::int32_t x = PointX(p2);
        const std::int32_t y = PointY(p2);
        // Is -1 when the stylus is off the rows, which also takes the mark away while it is
        // outside.
        const std::int32_t row = parts.rows.Contains(x, y) ? state->first + (y - parts.rows.top) / RowHeight : -1;
        if (msg == MsgStylusUp) {
            state->tracking = false;
            // Moves carry hot along, so the row chosen is the one last marked: down on 2, moved to
            // 4 and up on 4 chooses 4. Coming up off the rows chooses nothing and leaves the list
            // open.
            if (row >= 0 && row == state->hot && row < combo->count) {
                // This destroys the list and its state, so the case returns at once.
                ChooseFromList(list, row);
                return 0;
            }
            state->hot = -1;
            InvalidateRect(list, nullptr);
        } else if (row != state->hot) {
            state->hot = row;
            InvalidateRect(list, nullptr);
        }
        return 0;
    }
    case MsgWheel: {
        // One entry a notch; turning up (away from the user) shows the earlier entries.
        if (!combo) return 0;
        const auto notches = static_cast<std::int32_t>(static_cast<std::intptr_t>(p1));
        // The sign turns because a positive notch count has to lower the first row.
        ScrollList(list, *combo, *state, -notches);
        return 0;
    }
    case MsgCaptureLost:
        // Without the capture, taps elsewhere would no longer reach the list, so it does not stay
        // open.
        if (combo) CloseList(state->combo);
        return 0;
    case MsgPaint: {
        PaintInfo paint;
        DeviceContext* dc = BeginPaint(list, paint);
        const Rect client = GetClientRect(list);
        FillRect(dc, client, Face);
        FrameRect(dc, client, Edge);
        if (combo) {
            const ListParts parts = ListLayout(list, *combo, *state);
            for (std::int32_t r = 0; r < state->rows; ++r) {
                const std::int32_t index = state->first + r;
                // Stops at the last item, so no unused slot is drawn.
                if (index >= combo->count) break;
                const Rect row{parts.rows.left, parts.rows.top + r * RowHeight, parts.rows.right,
                               parts.rows.top + (r + 1) * RowHeight};
                // While the stylus is tracking, the mark follows it and the current selection is
                // not shown; otherwise the selection is marked.
                const bool marked = state->tracking ? index == state->hot : index == combo->selection;
                if (marked) FillRect(dc, row, Accent);
                // A text too long for the row takes the condensed glyphs, as static texts do.
                const Rect text{row.left + 4, row.top + 2, row.right - 1, row.bottom};
                DrawLabel(dc, combo->items[index], text,
                          FittedFormat(dc, combo->items[index], text, TextSingleLine),
                          marked ? AccentInk : Ink);
            }
            // The bar exists only when there are more items than rows, so count cannot be 0 in the
            // divisions below.
            if (!parts.bar.IsEmpty()) {
                FillRect(dc, parts.bar, Tint);
                DrawLine(dc, parts.bar.left, parts.bar.top, parts.bar.left, parts.bar.bottom - 1, Edge);
                FrameRect(dc, Rect{parts.up.left, parts.up.top, parts.up.right, parts.up.bottom}, Edge);
                FrameRect(dc, parts.down, Edge);
                DrawArrow(dc, (parts.up.left + parts.up.right) / 2, parts.up.top + 5, false, Ink);
                DrawArrow(dc, (parts.down.left + parts.down.right) / 2, parts.down.top + 5, true, Ink);
                const std::int32_t span = parts.track.Height();
                // The thumb covers the same share of the track as the visible rows do of the
                // items: with a track of 60, 12 items and rows 3 to 6 showing, it runs from 60 * 3
                // / 12 = 15 to 60 * 7 / 12 = 35.
                const std::int32_t top = parts.track.top + span * state->first / combo->count;
                const std::int32_t bottom = parts.track.top + span * (state->first + state->rows) / combo->count;
                // The lower edge is held at top + 4 or more, so the thumb keeps at least 3 pixels
                // of height however long the list is.
                FillRoundRect(dc, Rect{parts.track.left + 2, top + 1, parts.track.right - 1, std::max(bottom - 1, top + 4)},
                              Edge, Tint);
            }
        }
        EndPaint(list, paint);
        return 0;
    }
    default:
        return DefaultWindowProc(list, msg, p1, p2);
    }
}

// Owns the ComboState from MsgCreate to MsgDestroy and is where items are added and cleared. User
// data is null outside that span, so the cases check combo before using it.
MsgResult ComboProc(Window* window, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    auto* combo = static_cast<ComboState*>(GetWindowUserData(window));
    switch (msg) {
    case MsgCreate: {
        const auto* params = reinterpret_cast<const CreateParams*>(p2);
        auto* state = Adopt<ComboState>();
        state->dropHeight = params->rect.Height();
        if (params->createData) {
            // The template gives its height in dialog units, and it replaces the window's height
            // taken above.
            state->dropHeight = DialogUnitsToPixelsY(
                static_cast<const DialogItemResource*>(params->createData)->height);
        }
        SetWindowUserData(window, state);
        return 0;
    }
    case MsgDestroy:
        // The list is closed while the combo's state still exists, because the list's own messages
        // look that state up.
        if (combo && combo->list) CloseList(window);
        FreeState(combo);
        SetWindowUserData(window, nullptr);
        return 0;
    case MsgComboAddString: {
        // A full combo or a null text is refused and the items stay as they were.
        if (!combo || combo->count >= ComboMaxItems || p2 == 0) return ComboError;
        const auto* text = reinterpret_cast<const wchar_t*>(p2);
        std::wcsncpy(combo->items[combo->count], text, ComboMaxItemText - 1);
        // wcsncpy leaves out the terminator when the text fills its limit; a longer text is cut to
        // ComboMaxItemText - 1 characters.
        combo->items[combo->count][ComboMaxItemText - 1] = L'\0';
        // An open list keeps its number of rows and is only repainted; the new item may bring up
        // its scroll bar.
        if (combo->list) InvalidateRect(combo->list, nullptr);
        // Returns the new item's index, the count before it grows.
        return combo->count++;
    }
    case MsgComboResetContent:
        if (!combo) return ComboError;
        // Closed before the items go, so that no list stays open over an empty combo.
        CloseList(window);
        combo->count = 0;
        combo->selection = -1;
        InvalidateRect(window, nullptr);
        return 0;
    case MsgComboGetCurSel:
        return combo ? combo->selection : ComboError;
    case MsgComboSetCurSel: {
        if (!combo) return ComboError;
        const auto index = static_cast<std::int32_t>(static_cast<std::intptr_t>(p1));
        const bool valid = index >= 0 && index < combo->count;
        // An index out of range clears the selection and answers ComboError, so -1 serves to
        // deselect.
        combo->selection = valid ? index : -1;
        InvalidateRect(window, nullptr);
        if (combo->list) InvalidateRect(combo->list, nullptr);
        return valid ? index : ComboError;
    }
    case MsgComboGetCount:
        return combo ? combo->count : 0;
    case MsgComboGetItemText: {
        const auto index = static_cast<std::int32_t>(static_cast<std::intptr_t>(p1));
        // The 0 comes out of ComboItemText as a null pointer, so its callers must test for that.
        if (!combo || index < 0 || index >= combo->count) return 0;
        // Points into the combo's own slot: it ends with the combo, and items added after a reset
        // write over it.
        return reinterpret_cast<MsgResult>(combo->items[index]);
    }
    case MsgComboShowDropDown:
        if (p1) {
            OpenList(window);
        } else {
            CloseList(window);
        }
        return 0;
    case MsgComboGetDroppedState:
        return combo && combo->list ? 1 : 0;
    case MsgStylusDown:
        // A disabled combo ignores the tap, and OpenList itself ignores one while the list is
        // open.
        if (combo && IsWindowEnabled(window)) OpenList(window);
        return 0;
    case MsgPaint: {
        PaintInfo paint;
        DeviceContext* dc = BeginPaint(window, paint);
        const Rect client = GetClientRect(window);
        const bool open = combo && combo->list;
        FillRect(dc, client, Face);
        const Rect arrow{client.right - ComboArrowWidth, client.top, client.right, client.bottom};
        // Leaves a pixel at the top, right and bottom for the frame.
        FillRect(dc, Rect{arrow.left, arrow.top + 1, arrow.right - 1, arrow.bottom - 1}, open ? Accent : Tint);
        FrameRect(dc, client, open ? Accent : Edge);
        DrawLine(dc, arrow.left, arrow.top, arrow.left, arrow.bottom - 1, open ? Accent : Edge);
        DrawArrow(dc, (arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2 - 1, true,
                  open ? AccentInk : Ink);
        if (combo && combo->selection >= 0) {
            // The chosen text shows whole: condensed when the field is too narrow for it.
            const wchar_t* chosen = combo->items[combo->selection];
            // Ends short of the arrow box, so a long text is condensed to this width and not drawn
            // under the arrow.
            const Rect text{client.left + 3, client.top, arrow.left - 1, client.bottom};
            DrawLabel(dc, chosen, text, FittedFormat(dc, chosen, text, TextSingleLine | TextVCenter), Ink);
        }
        EndPaint(window, paint);
        return 0;
    }
    default:
        return DefaultWindowProc(window, msg, p1, p2);
    }
}

}  // namespace

void shell::RegisterControlClasses() {
    const WindowClass classes[] = {
        {StaticClass, StaticProc, 0, 0, NoColor},
        {ButtonClass, ButtonProc, 0, 0, NoColor},
        {ComboBoxClass, ComboProc, 0, 0, NoColor},
        {ComboListClass, ComboListProc, 0, 0, NoColor},
    };
    for (const WindowClass& c : classes) {
        // A class that is already registered is skipped, so this can be called repeatedly.
        if (!FindWindowClass(c.name)) RegisterWindowClass(c);
    }
}

std::int32_t ComboAddItem(Window* combo, const wchar_t* text) {
    return static_cast<std::int32_t>(SendMessage(combo, MsgComboAddString, 0, reinterpret_cast<MsgParam2>(text)));
}

void ComboReset(Window* combo) { SendMessage(combo, MsgComboResetContent); }

std::int32_t ComboGetSelection(Window* combo) {
    // Tests the window first, so one that is not a combo gives ComboError and is never sent the
    // message.
    return Combo(combo) ? static_cast<std::int32_t>(SendMessage(combo, MsgComboGetCurSel)) : ComboError;
}

std::int32_t ComboSetSelection(Window* combo, std::int32_t index) {
    if (!Combo(combo)) return ComboError;
    // Widening through intptr_t keeps the sign, and ComboProc reverses the casts, so -1 arrives as
    // -1.
    return static_cast<std::int32_t>(
        SendMessage(combo, MsgComboSetCurSel, static_cast<MsgParam1>(static_cast<std::intptr_t>(index))));
}

std::int32_t ComboCount(Window* combo) {
    return static_cast<std::int32_t>(SendMessage(combo, MsgComboGetCount));
}

const wchar_t* ComboItemText(Window* combo, std::int32_t index) {
    return reinterpret_cast<const wchar_t*>(
        SendMessage(combo, MsgComboGetItemText, static_cast<MsgParam1>(static_cast<std::intptr_t>(index))));
}

Window* ComboDropDownWindow(Window* combo) {
    const ComboState* state = Combo(combo);
    return state ? state->list : nullptr;
}

// Returns false and leaves layout untouched when the list is closed; otherwise it reports the same
// rectangles that painting and hit testing use, moved to screen coordinates.
bool GetComboListLayout(Window* comboWindow, ComboListLayout& layout) {
    ComboState* combo = Combo(comboWindow);
    if (!combo || !combo->list) return false;
    const ListState* state = List(combo->list);
    const ListParts parts = ListLayout(combo->list, *combo, *state);
    const Rect screen = GetWindowRect(combo->list);
    auto toScreen = [&](Rect r) {
        // An empty part, such as the arrows of a list without a scroll bar, stays empty at the
        // origin rather than being moved.
        return r.IsEmpty() ? Rect{} : r.Offset(screen.left, screen.top);
    };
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
