// The message queue, the per-peek hook and the routing of the backend's raw input.
//
// Raw input is taken from the backend one piece at a time, and only once the messages made
// from the previous piece have been taken from the queue: a window that reacts to a stylus
// down (say, by taking the capture) is routed the following up accordingly.
#include "platform/ui/WindowInternal.h"

#include <algorithm>
#include <cassert>

namespace plat {

namespace {

// Reads 0 when there is no backend, so a message can still be queued and stamped without one.
std::uint32_t Now() {
    Backend* backend = CurrentBackend();
    return backend ? backend->TickCount() : 0;
}

// Appends a message stamped with the tick count; fromInput marks one made from raw input.
bool Enqueue(Window* w, std::uint32_t id, MsgParam1 p1, MsgParam2 p2, bool fromInput) {
    UiState& ui = Ui();
    // A full queue refuses the new message and leaves the queued ones as they are; a build with
    // asserts stops here, others return false.
    if (ui.queueCount >= QueueCapacity) {
        assert(!"message queue full");
        return false;
    }
    // The queue is a ring: the next free slot lies queueCount places after the head, wrapped. With
    // a capacity of 8, a head of 6 and a count of 3, it is (6 + 3) % 8 = 1.
    const auto slot = static_cast<std::size_t>((ui.queueHead + ui.queueCount) % QueueCapacity);
    ui.queue[slot] = Message{w, id, p1, p2, Now()};
    ui.queueFromInput[slot] = fromInput;
    ui.queuePurged[slot] = false;
    ++ui.queueCount;
    // PumpInput takes no raw input while this count is above zero, so whatever takes or purges an
    // input message must lower it again.
    if (fromInput) ++ui.pendingInput;
    return true;
}

void PostInput(Window* w, std::uint32_t id, MsgParam1 p1, MsgParam2 p2) { Enqueue(w, id, p1, p2, true); }

// A press that finds no capture gives it to the window it hits, so later moves and the release
// reach that window even when the stylus has left it.
void RouteStylus(const RawInput& raw) {
    UiState& ui = Ui();
    const Point screen{raw.x, raw.y};
    Window* target = nullptr;
    std::uint32_t id = MsgStylusMove;
    switch (raw.kind) {
    case RawInputKind::StylusDown:
        id = MsgStylusDown;
        target = Live(ui.capture);
        if (!target) {
            target = WindowFromPoint(screen);
            if (!target) return;  // a tap on the title bar or on bare desktop
            Window* top = GetTopLevel(target);
            if (top != Live(ui.active) && !(top->exStyle & ExStyleNoActivate)) {
                SetActiveWindowState(top, ActivateByClick);
                // Activation can run window code that destroys the target, so it is checked again
                // before it becomes the capture.
                if (!Live(target)) return;
            }
            ui.capture = target;
            // Marks the capture as one made by the press, which the release below ends; an
            // explicit capture outlives the release.
            ui.captureExplicit = false;
        }
        break;
    case RawInputKind::StylusMove:
        target = Live(ui.capture);
        if (!target) target = WindowFromPoint(screen);
        break;
    default:  // StylusUp
        id = MsgStylusUp;
        target = Live(ui.capture);
        if (!target) target = WindowFromPoint(screen);
        // The target is already chosen, so the window losing the capture here still gets the
        // release.
        if (!ui.captureExplicit) ui.capture = nullptr;
        break;
    }
    if (!target) return;
    // Converted at routing time; with a capture the point may lie outside the target's client
    // area.
    const Point client = ScreenToClient(target, screen);
    PostInput(target, id, 0, PackPoint(client.x, client.y));
}

// The wheel goes where the stylus would go next: to the window holding the capture (an
// open list holds it), or else to the window under the pointer.
void RouteWheel(const RawInput& raw) {
    UiState& ui = Ui();
    if (raw.wheel == 0) return;
    const Point screen{raw.x, raw.y};
    Window* target = Live(ui.capture);
    if (!target) target = WindowFromPoint(screen);
    if (!target) return;
    const Point client = ScreenToClient(target, screen);
    // Widened as a signed number first, so a negative wheel amount keeps its sign in the
    // parameter.
    PostInput(target, MsgWheel, static_cast<MsgParam1>(static_cast<std::intptr_t>(raw.wheel)),
              PackPoint(client.x, client.y));
}

// A key press to the window that answers keys: an open pop-up menu or list (it holds the
// stylus capture and is the one window that can answer them while it is open), else the
// focus, else the active window; its release follows with the next message.
void RouteKey(const RawInput& raw) {
    UiState& ui = Ui();
    if (raw.key == 0) return;  // a key known only by its place, which the hook did not take
    Window* target = Live(ui.capture);
    if (target && !(GetTopLevel(target) == target && (GetWindowExStyle(target) & ExStyleNoActivate) &&
                    IsWindowVisible(target)))
        target = nullptr;
    if (!target) target = Live(ui.focus);
    if (!target) target = Live(ui.active);
    if (!target || !IsWindowEnabled(GetTopLevel(target))) return;
    PostInput(target, MsgKeyDown, raw.key, raw.modifiers);
    ui.keyUpPending = true;
    ui.keyUp.window = target;
    ui.keyUp.id = MsgKeyUp;
    ui.keyUp.param1 = raw.key;
    ui.keyUp.param2 = raw.modifiers;
}

// Another program took the front: the active window and the focus let go, remembered for
// when the program gets it back.
void LoseActivation() {
    UiState& ui = Ui();
    Window* a = Live(ui.active);
    if (!a) return;
    ui.activeBeforeLoss = a;
    ui.active = nullptr;
    if (Window* f = Live(ui.focus)) {
        a->lastFocus = f;
        ui.focus = nullptr;
        SendMessage(f, MsgKillFocus, 0, 0);
    }
    SendMessage(a, MsgActivate, MakeParam1(ActivateInactive, 0), 0);
    RefreshTitleBar();
}

void RouteRawInput(const RawInput& raw) {
    UiState& ui = Ui();
    const bool key = raw.kind == RawInputKind::Key || raw.kind == RawInputKind::KeyRelease;
    if (key && ui.keyHook && ui.keyHook(ui.keyHookContext, raw)) return;
    switch (raw.kind) {
    case RawInputKind::StylusDown:
    case RawInputKind::StylusMove:
    case RawInputKind::StylusUp:
        RouteStylus(raw);
        break;
    case RawInputKind::Wheel:
        RouteWheel(raw);
        break;
    case RawInputKind::Key:
        RouteKey(raw);
        break;
    case RawInputKind::KeyRelease:
        break;
    case RawInputKind::ActivationLost:
        LoseActivation();
        break;
    case RawInputKind::ActivationRegained: {
        Window* back = Live(ui.activeBeforeLoss);
        ui.activeBeforeLoss = nullptr;
        if (!back || !IsShown(back)) back = MainWindow();
        if (back && !Live(ui.active)) SetActiveWindowState(back, ActivateActive);
        break;
    }
    case RawInputKind::CloseRequest:
        if (Window* main = MainWindow()) PostInput(main, MsgClose, 0, 0);
        break;
    case RawInputKind::RaiseRequest: {
        // The front-most window of the program comes forward: a box stays above its owner.
        Window* main = MainWindow();
        if (!main) break;
        Window* front = Live(ui.active);
        if (!front) front = Live(ui.activeBeforeLoss);
        if (!front) front = main;
        ui.activeBeforeLoss = nullptr;
        BringToFront(front);
        break;
    }
    }
}

// Runs until an input message is waiting or the backend has nothing more, since a piece of raw
// input may produce no message at all. A noted key-up goes before new raw input, so a key's down
// and up are not separated by a later key.
void PumpInput() {
    UiState& ui = Ui();
    Backend* backend = CurrentBackend();
    if (!backend) return;
    while (ui.pendingInput == 0) {
        if (ui.keyUpPending) {
            ui.keyUpPending = false;
            if (Live(ui.keyUp.window)) {
                PostInput(ui.keyUp.window, MsgKeyUp, ui.keyUp.param1, ui.keyUp.param2);
                continue;
            }
        }
        RawInput raw;
        if (!backend->PollInput(raw)) return;
        RouteRawInput(raw);
    }
}

// The first window, front to back and parents before children, that is shown and has
// something to repaint.
Window* FindPaintTarget(Window* w) {
    if (!IsShown(w)) return nullptr;
    if (!w->update.IsEmpty()) return w;
    // The last child is the front-most, hence the reverse order; a hidden window also rules out
    // its children.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (Window* t = FindPaintTarget(*it)) return t;
    return nullptr;
}

}  // namespace

// Calls the window procedure at once, past the queue; a dead window or one without a procedure
// yields 0.
MsgResult SendMessage(Window* window, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    Window* w = Live(window);
    if (!w || !w->proc) return 0;
    return w->proc(w, msg, p1, p2);
}

bool PostMessage(Window* window, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    // A null window is allowed, as PostQuit needs it; only a dead one is refused.
    if (window && !Live(window)) return false;
    return Enqueue(window, msg, p1, p2, false);
}

void PostQuit(int exitCode) {
    PostMessage(nullptr, MsgQuit, static_cast<MsgParam1>(static_cast<std::uint32_t>(exitCode)), 0);
}

// Queued messages come first, and a paint message is made up only when none is left. It is never
// stored, so it comes back on later calls, in either mode, until the window's update area is
// empty. The wait at the end is reached only when there is nothing to deliver.
bool PeekMessage(Message& msg, PeekMode mode) {
    UiState& ui = Ui();
    PresentScreen();
    if (ui.hook) ui.hook(ui.hookContext);
    PumpInput();

    // Messages of windows destroyed since they were posted are dropped.
    while (ui.queueCount > 0) {
        const auto slot = static_cast<std::size_t>(ui.queueHead);
        // Only purged entries at the head are dropped here; PurgeMessages has already taken them
        // out of pendingInput, so it is not lowered again.
        if (!ui.queuePurged[slot]) break;
        ui.queuePurged[slot] = false;
        ui.queueHead = (ui.queueHead + 1) % QueueCapacity;
        --ui.queueCount;
    }
    if (ui.queueCount > 0) {
        const auto slot = static_cast<std::size_t>(ui.queueHead);
        msg = ui.queue[slot];
        if (mode == PeekMode::Remove) {
            ui.queueHead = (ui.queueHead + 1) % QueueCapacity;
            --ui.queueCount;
            // Only removal lowers the count: a message merely looked at keeps further raw input
            // back.
            if (ui.queueFromInput[slot]) --ui.pendingInput;
        }
        return true;
    }
    for (Window* top : ui.zOrder) {
        if (Window* w = FindPaintTarget(top)) {
            msg = Message{};
            msg.window = w;
            msg.id = MsgPaint;
            msg.time = Now();
            return true;
        }
    }
    if (Backend* backend = CurrentBackend()) backend->WaitForInput(ui.idleWaitMs);
    return false;
}

// Called between taking a key-down and the next peek, it queues the character ahead of the key-up,
// which PumpInput adds on that peek.
bool TranslateMessage(const Message& msg) {
    if (msg.id != MsgKeyDown || !Live(msg.window)) return false;
    const auto key = static_cast<std::uint32_t>(msg.param1);
    const bool control = (static_cast<std::uint32_t>(msg.param2) & ModifierControl) != 0;
    std::uint32_t ch = 0;
    if (key == KeyEnter || key == KeyEscape || key == KeyBackspace || key == KeyTab || key == KeySpace) {
        ch = key;
    } else if (key >= 'A' && key <= 'Z') {
        // With Control, 'C' gives 67 - 65 + 1 = 3; without it 67 - 65 + 97 = 99, which is 'c'. No
        // other modifier changes the letter.
        ch = control ? key - 'A' + 1 : key - 'A' + 'a';
    } else if (key >= '0' && key <= '9') {
        ch = key;
    } else {
        return false;
    }
    return PostMessage(msg.window, MsgChar, ch, msg.param2);
}

MsgResult DispatchMessage(const Message& msg) {
    // Messages without a window, such as the quit message, go to no procedure.
    if (!msg.window) return 0;
    return SendMessage(msg.window, msg.id, msg.param1, msg.param2);
}

// Includes purged entries that have not yet reached the head.
int QueuedMessageCount() { return Ui().queueCount; }

void SetIdleWait(std::uint32_t ms) {
    Ui().idleWaitMs = std::min(std::max<std::uint32_t>(ms, 1), LongestIdleWaitMs);
}

void SetKeyHook(KeyHook hook, void* context) {
    Ui().keyHook = hook;
    Ui().keyHookContext = context;
}

void SetPeekHook(PeekHook hook, void* context) {
    Ui().hook = hook;
    Ui().hookContext = context;
}

// Entries are marked, not removed, so the ring keeps its order and the other messages their slots.
void PurgeMessages(const Window* window) {
    UiState& ui = Ui();
    for (int i = 0; i < ui.queueCount; ++i) {
        const auto slot = static_cast<std::size_t>((ui.queueHead + i) % QueueCapacity);
        if (ui.queue[slot].window == window && !ui.queuePurged[slot]) {
            if (ui.queueFromInput[slot]) --ui.pendingInput;
            ui.queueFromInput[slot] = false;
            ui.queuePurged[slot] = true;
        }
    }
    // A key-up still waiting for this window is not in the queue yet, so it is cancelled
    // separately.
    if (ui.keyUp.window == window) ui.keyUpPending = false;
}

// Empties the queue and forgets the waiting key-up; hooks, capture, focus and the active window
// stay as they are.
void ResetQueue() {
    UiState& ui = Ui();
    ui.queueHead = 0;
    ui.queueCount = 0;
    ui.pendingInput = 0;
    ui.keyUpPending = false;
    ui.keyUp = Message{};
    ui.queuePurged.fill(false);
    ui.queueFromInput.fill(false);
}

}  // namespace plat
