// Activation, z-order, keyboard focus and stylus capture.
#include "platform/ui/WindowInternal.h"

#include <algorithm>

namespace plat {

namespace {

// A disabled window is refused, so the owner of a modal box must be enabled again before the box
// goes, or Successor passes it over.
bool CanActivate(const Window* w) {
    return w && !w->parent && IsShown(w) && !w->destroying && !(w->exStyle & ExStyleNoActivate) &&
           !(w->style & StyleDisabled);
}

// The window that takes over when the active one goes: its owner if that can be active,
// else the front-most window that can.
Window* Successor(const Window* leaving) {
    UiState& ui = Ui();
    // An owner that cannot be active is skipped and its own owner is tried next.
    for (Window* o = Live(leaving->owner); o; o = Live(o->owner))
        if (CanActivate(o)) return o;
    for (Window* t : ui.zOrder)
        if (t != leaving && CanActivate(t)) return t;
    return nullptr;
}

}  // namespace

void RaiseInZOrder(Window* w) {
    UiState& ui = Ui();
    ui.zOrder.erase(std::remove(ui.zOrder.begin(), ui.zOrder.end(), w), ui.zOrder.end());
    InsertTopLevel(w);
    // Owned windows stay in front of their owner, in their order: raise them back to front.
    std::vector<Window*> owned;
    // The owned windows are collected before any is raised, because each recursive call reorders
    // zOrder and would invalidate these iterators. If w owns A and B with B in front, A is raised
    // first and B after it, so B stays in front.
    for (auto it = ui.zOrder.rbegin(); it != ui.zOrder.rend(); ++it)
        if ((*it)->owner == w) owned.push_back(*it);
    for (Window* o : owned) RaiseInZOrder(o);
}

Window* SetActiveWindowState(Window* window, std::uint16_t state) {
    UiState& ui = Ui();
    Window* top = GetTopLevel(window);
    Window* old = Live(ui.active);
    if (!top || (top->exStyle & ExStyleNoActivate)) return old;
    const std::vector<Window*> before = ui.zOrder;
    RaiseInZOrder(top);
    // Pixel ownership is worked out again only if the raise changed the order. This precedes the
    // early return below, so activating the window that is already active still brings it forward.
    if (ui.zOrder != before) RecomputeOwners();
    if (top == old) return old;
    ui.active = top;
    if (old) {
        // Each top-level window remembers its own last focus; if the focus lies outside old, its
        // earlier record stays.
        old->lastFocus = IsDescendant(old, ui.focus) ? ui.focus : old->lastFocus;
        if (Window* f = Live(ui.focus); f && !IsDescendant(top, f)) {
            // Cleared before the message goes out, so a handler that asks for the focus gets null.
            ui.focus = nullptr;
            SendMessage(f, MsgKillFocus, 0, 0);
        }
        SendMessage(old, MsgActivate, MakeParam1(ActivateInactive, 0), reinterpret_cast<MsgParam2>(top));
    }
    // The handlers run above may have destroyed top or activated another window, and then top is
    // not told that it is active.
    if (Live(top) && ui.active == top)
        SendMessage(top, MsgActivate, MakeParam1(state, 0), reinterpret_cast<MsgParam2>(old));
    RefreshTitleBar();
    return old;
}

Window* SetActiveWindow(Window* window) {
    if (!Live(window)) return Live(Ui().active);
    return SetActiveWindowState(window, ActivateActive);
}

Window* GetActiveWindow() { return Live(Ui().active); }

bool BringToFront(Window* window) {
    Window* top = GetTopLevel(window);
    if (!top) return false;
    if (top->exStyle & ExStyleNoActivate) {
        RaiseInZOrder(top);
        RecomputeOwners();
        RefreshTitleBar();
        return true;
    }
    SetActiveWindowState(top, ActivateActive);
    return true;
}

Window* SetFocus(Window* window) {
    UiState& ui = Ui();
    Window* old = Live(ui.focus);
    Window* w = nullptr;
    if (window) {
        w = Live(window);
        if (!w || w->destroying) return old;
        Window* top = GetTopLevel(w);
        if (top != Live(ui.active) && !(top->exStyle & ExStyleNoActivate)) {
            SetActiveWindowState(top, ActivateActive);
            // Activation sends messages whose handlers may move the focus or destroy w, so both
            // are checked afresh.
            old = Live(ui.focus);
            if (!Live(w)) return old;
        }
    }
    if (w == old) return old;
    ui.focus = w;
    if (w) GetTopLevel(w)->lastFocus = w;
    if (old) SendMessage(old, MsgKillFocus, reinterpret_cast<MsgParam1>(w), 0);
    // If the MsgKillFocus handler moved the focus elsewhere, w gets no MsgSetFocus.
    if (w && Live(w) && ui.focus == w) SendMessage(w, MsgSetFocus, reinterpret_cast<MsgParam1>(old), 0);
    return old;
}

Window* GetFocus() { return Live(Ui().focus); }

Window* SetCapture(Window* window) {
    UiState& ui = Ui();
    Window* old = Live(ui.capture);
    Window* w = Live(window);
    if (!w) return old;
    ui.capture = w;
    ui.captureExplicit = true;
    // The new capture is already in place when the old holder hears of its loss; capturing again
    // for the same window sends nothing.
    if (old && old != w) SendMessage(old, MsgCaptureLost, 0, reinterpret_cast<MsgParam2>(w));
    return old;
}

void ReleaseCapture() {
    UiState& ui = Ui();
    Window* old = Live(ui.capture);
    // Cleared first, so a MsgCaptureLost handler finds no capture.
    ui.capture = nullptr;
    ui.captureExplicit = false;
    if (old) SendMessage(old, MsgCaptureLost, 0, 0);
}

Window* GetCapture() { return Live(Ui().capture); }

Window* MainWindow() {
    Window* best = nullptr;
    // The lowest serial wins whatever the z-order, and windows with an owner are passed over.
    for (Window* t : Ui().zOrder)
        if (t->constructed && !t->destroying && !t->owner && (!best || t->serial < best->serial)) best = t;
    return best;
}

void ReleaseWindowState(Window* w) {
    UiState& ui = Ui();
    // Capture and focus held by w or a window inside it are dropped without MsgCaptureLost or
    // MsgKillFocus. This comes before the activation moves on, so SetActiveWindowState finds no
    // focus left in w to take away.
    if (IsDescendant(w, ui.capture)) {
        ui.capture = nullptr;
        ui.captureExplicit = false;
    }
    if (IsDescendant(w, ui.focus)) ui.focus = nullptr;
    if (Live(ui.active) == w) {
        Window* next = Successor(w);
        if (next) {
            SetActiveWindowState(next, ActivateActive);
        } else {
            ui.active = nullptr;
            SendMessage(w, MsgActivate, MakeParam1(ActivateInactive, 0), 0);
        }
    }
    w->update = {};
    w->erase = false;
}

}  // namespace plat
