// Window geometry, showing and hiding, enabling, and the update area of each window.
#include "platform/ui/WindowInternal.h"

#include <algorithm>
#include <vector>

namespace plat {

namespace {

// InvalidateRect marks one window only, and children keep update areas of their own, so the
// recursion is what gets a whole subtree redrawn. No message is sent on the way, so the child list
// cannot change under the loop.
void InvalidateTree(Window* w) {
    InvalidateRect(w, nullptr, true);
    for (Window* c : w->children) InvalidateTree(c);
}

}  // namespace

// ---- geometry and showing ---------------------------------------------------------------

Rect GetWindowRect(const Window* window) {
    const Window* w = Live(window);
    return w ? ScreenRect(w) : Rect{};
}

// The client area is the whole window with its corner moved to 0, 0: a window at {10, 20, 110, 70}
// gives {0, 0, 100, 50}.
Rect GetClientRect(const Window* window) {
    const Window* w = Live(window);
    return w ? Rect{0, 0, w->rect.Width(), w->rect.Height()} : Rect{};
}

// Takes x and y in the parent's client pixels for a child, in screen pixels otherwise. The result
// is false only when the window was not live at the start.
bool MoveWindow(Window* window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                bool repaint) {
    Window* w = Live(window);
    if (!w) return false;
    width = std::max(width, 0);
    height = std::max(height, 0);
    const Rect before = ScreenRect(w);
    const bool resized = width != w->rect.Width() || height != w->rect.Height();
    w->rect = {x, y, x + width, y + height};
    const Rect after = ScreenRect(w);
    // The new rectangle is stored before this message, so the handler already sees the new size.
    // The handler may destroy the window, hence the second Live check.
    if (resized) SendMessage(w, MsgSize, 0, PackSize(width, height));
    if (!Live(w)) return true;
    // Pixels do not travel with a moved window: its whole picture is drawn afresh.
    if (repaint || before.left != after.left || before.top != after.top ||
        (resized && (w->classStyle & ClassRedrawOnResize)))
        InvalidateTree(w);
    // A shown window that moves uncovers and covers others; recomputing the owner map adds the
    // uncovered pixels to their new owners' update areas.
    if (IsShown(w)) RecomputeOwners();
    return true;
}

Point ClientToScreen(const Window* window, Point p) {
    Rect r = GetWindowRect(window);
    return {p.x + r.left, p.y + r.top};
}

Point ScreenToClient(const Window* window, Point p) {
    Rect r = GetWindowRect(window);
    return {p.x - r.left, p.y - r.top};
}

// Returns whether the window's own visible bit was set before the call, not whether the call
// succeeded.
bool ShowWindow(Window* window, ShowMode mode) {
    Window* w = Live(window);
    if (!w) return false;
    const bool was = (w->style & StyleVisible) != 0;
    if (mode == ShowMode::Hide) {
        if (!was) return false;
        // The bit is cleared first, so that everything called below already finds the window
        // hidden.
        w->style &= ~StyleVisible;
        ReleaseWindowState(w);
        RecomputeOwners();
        SendMessage(w, MsgShowChanged, 0, 0);
    } else {
        // Showing a window that is already visible sends no message and redraws nothing, but with
        // ShowMode::Show it can still activate it below.
        if (!was) {
            w->style |= StyleVisible;
            InvalidateTree(w);
            RecomputeOwners();
            SendMessage(w, MsgShowChanged, 1, 0);
        }
        // Live is asked again because the MsgShowChanged handler may have destroyed the window.
        // Children, disabled windows and those with ExStyleNoActivate are shown without being
        // activated.
        if (mode == ShowMode::Show && Live(w) && !w->parent && IsShown(w) &&
            !(w->exStyle & ExStyleNoActivate) && !(w->style & StyleDisabled))
            SetActiveWindowState(w, ActivateActive);
    }
    RefreshTitleBar();
    return was;
}

// Unlike the result of ShowWindow, this also depends on the parents: a visible child of a hidden
// parent counts as not visible.
bool IsWindowVisible(const Window* window) { return Live(window) && IsShown(window); }

bool EnableWindow(Window* window, bool enable) {
    Window* w = Live(window);
    if (!w) return false;
    const bool wasDisabled = (w->style & StyleDisabled) != 0;
    // Already in the wanted state: with enable true and wasDisabled false both sides are false, so
    // nothing is redrawn or sent.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
        w->style &= ~StyleDisabled;
    } else {
        w->style |= StyleDisabled;
        // A disabled window must not go on receiving keys or pointer input, even through a
        // descendant that holds the focus or the capture.
        if (IsDescendant(w, Ui().focus)) SetFocus(nullptr);
        if (IsDescendant(w, Ui().capture)) ReleaseCapture();
    }
    InvalidateRect(w, nullptr, true);
    SendMessage(w, MsgEnableChanged, enable ? 1 : 0, 0);
    return wasDisabled;
}

// Looks at the window's own bit only; a disabled parent does not make its children report
// disabled.
bool IsWindowEnabled(const Window* window) {
    const Window* w = Live(window);
    return w && !(w->style & StyleDisabled);
}

// Paints at once by sending MsgPaint, the parent before its children.
void UpdateWindow(Window* window) {
    Window* w = Live(window);
    if (!w || !IsShown(w)) return;
    if (!w->update.IsEmpty()) SendMessage(w, MsgPaint, 0, 0);
    if (!Live(w)) return;
    // Iterates over a copy, because a paint handler may create or destroy children and so change
    // the list. The Live check at the start of each call skips those that are gone.
    std::vector<Window*> kids = w->children;
    for (Window* c : kids) UpdateWindow(c);
}

// ---- invalidation -----------------------------------------------------------------------

void InvalidateRect(Window* window, const Rect* rect, bool erase) {
    Window* w = Live(window);
    if (!w) return;
    Rect r = rect ? IntersectRect(*rect, GetClientRect(w)) : GetClientRect(w);
    if (r.IsEmpty()) return;
    // One rectangle has to hold everything, so the area can grow past what was asked for: {0, 0,
    // 10, 10} and {90, 90, 100, 100} together become {0, 0, 100, 100}.
    w->update = UnionRect(w->update, r);
    // Once one caller has asked for erasing, a later call without it does not take the request
    // back.
    w->erase = w->erase || erase;
}

void ValidateRect(Window* window, const Rect* rect) {
    Window* w = Live(window);
    if (!w) return;
    // A null rectangle validates the whole window and drops the pending erase too.
    if (!rect) {
        w->update = {};
        w->erase = false;
        return;
    }
    // The update area is kept as one rectangle: only a rectangle that covers it whole, or
    // a full band across it, takes anything away.
    Rect u = w->update;
    Rect cut = IntersectRect(u, *rect);
    if (cut.IsEmpty()) return;
    if (cut == u) {
        w->update = {};
        w->erase = false;
    } else if (cut.left == u.left && cut.right == u.right) {
        // With an area of {0, 0, 100, 100}, validating {0, 0, 100, 40} leaves {0, 40, 100, 100}. A
        // band that touches neither the top nor the bottom edge would leave two pieces, so the
        // area stays as it is.
        if (cut.top == u.top)
            u.top = cut.bottom;
        else if (cut.bottom == u.bottom)
            u.bottom = cut.top;
        w->update = u;
    } else if (cut.top == u.top && cut.bottom == u.bottom) {
        // The same for a band of full height, cut from the left or the right edge. The erase flag
        // stays set, since part of the area is still to be painted.
        if (cut.left == u.left)
            u.left = cut.right;
        else if (cut.right == u.right)
            u.right = cut.left;
        w->update = u;
    }
}

Rect GetUpdateRect(const Window* window) {
    const Window* w = Live(window);
    return w ? w->update : Rect{};
}

}  // namespace plat
