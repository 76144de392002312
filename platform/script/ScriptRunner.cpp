// The script's runner: it turns the commands into raw input at screen points, posted
// commands and MIDI bytes, one step at each look at the message queue that finds the
// program idle, on the script's own clock.
#include "platform/script/Script.h"

#include "platform/kernel/MidiInbox.h"
#include "platform/kernel/Notice.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <iterator>

namespace plat {

bool ScriptHost::PushMidi(const std::uint8_t* bytes, std::size_t length) {
    return MidiInboxPush(bytes, length);
}

// ---- the runner ----------------------------------------------------------------------------

namespace {

// A visible window waiting for its paint message.
bool AnyUpdateArea(const Window* window) {
    if (!IsWindowVisible(window)) return false;
    if (!GetUpdateRect(window).IsEmpty()) return true;
    for (int i = 0; Window* child = ChildAt(window, i); ++i) {
        if (AnyUpdateArea(child)) return true;
    }
    return false;
}

// The first window of a class (and id, unless -1) among all windows, front to back.
Window* FindWindowOfClass(const Window* under, const wchar_t* className, std::int32_t id) {
    for (int i = 0; Window* child = ChildAt(under, i); ++i) {
        if (std::wcscmp(WindowClassName(child), className) == 0 && (id < 0 || GetWindowId(child) == id))
            return child;
        if (Window* deeper = FindWindowOfClass(child, className, id)) return deeper;
    }
    return nullptr;
}

Window* FindAnywhere(const wchar_t* className, std::int32_t id) {
    for (int i = 0; Window* top = TopLevelAt(i); ++i) {
        if (std::wcscmp(WindowClassName(top), className) == 0 && (id < 0 || GetWindowId(top) == id))
            return top;
        if (Window* found = FindWindowOfClass(top, className, id)) return found;
    }
    return nullptr;
}

// The box or dialog the user sees in front: the first visible top-level window that can be
// activated (the menu bar, pop-ups and lists never are).
Window* FrontWindow() {
    for (int i = 0; Window* top = TopLevelAt(i); ++i) {
        if (IsWindowVisible(top) && !(GetWindowExStyle(top) & ExStyleNoActivate)) return top;
    }
    return nullptr;
}

Point Centre(const Rect& r) { return Point{(r.left + r.right - 1) / 2, (r.top + r.bottom - 1) / 2}; }

// Where an OK is tapped when nothing in front has one: the Done button's place.
constexpr Point NoOkPlace{ScreenWidth - 22, WorkArea.top + 14};
constexpr Point NoExitPlace{ScreenWidth - 13, MenuBarTop + 13};
constexpr Point NoMenuPlace{20, MenuBarTop + 13};
constexpr int MaxScrollTaps = 200;
constexpr int MaxClosingBoxes = 50;
constexpr int MaxStalePaints = 1000;

}  // namespace

struct ScriptRunner::Impl {
    ScriptRunner& owner;
    Script script;
    ScriptHost& host;
    ScriptTargets targets;

    std::size_t next = 0;     // index of the command being delivered
    ScriptCommand current;    // that command, decoded
    std::size_t decoded = 0;  // commands decoded so far
    Script::Cursor cursor;
    int step = 0;                  // step within that command
    int taps = 0;                  // scroll taps of a select, boxes closed at the end
    bool started = false;          // the script's clock has its origin
    std::uint32_t scriptTime = 0;  // the script's clock: its origin plus every wait so far
    bool alarmSet = false;         // the backend wakes the program at scriptTime
    bool settled = false;          // the program went idle (so a frame ran) since the last input
    unsigned pushes = 0;           // input given so far, raw or posted
    bool closing = false;          // past the last command: closing boxes and the main window
    bool finished = false;
    bool installed = false;
    Point tapPoint;                                    // the point of a tap in progress
    Point pointer{ScreenWidth / 2, ScreenHeight / 2};  // where the stylus last was: the wheel's point
    int stalePaints = 0;                               // peeks in a row that found only an update area
    int staleMidi = 0;                                 // peeks in a row that found MIDI still waiting

    Impl(ScriptRunner& owner, Script s, ScriptHost& h, ScriptTargets t)
        : owner(owner), script(std::move(s)), host(h), targets(t) {}

    bool Quiet() {
        if (QueuedMessageCount() != 0 || host.PendingInput() != 0) {
            stalePaints = 0;
            return false;
        }
        // MIDI is taken by the main loop; a box's own loop leaves it waiting, and must not
        // hold the script up for ever.
        if (MidiInboxPending() != 0 && ++staleMidi <= MaxStalePaints) return false;
        staleMidi = 0;
        for (int i = 0; Window* top = TopLevelAt(i); ++i) {
            // A window that never validates its area must not hold the script up for ever.
            if (AnyUpdateArea(top)) return ++stalePaints > MaxStalePaints;
        }
        stalePaints = 0;
        return true;
    }

    void Push(RawInputKind kind, Point p = {}) {
        RawInput input;
        input.kind = kind;
        input.x = static_cast<std::int16_t>(std::clamp(p.x, 0, ScreenWidth - 1));
        input.y = static_cast<std::int16_t>(std::clamp(p.y, 0, ScreenHeight - 1));
        if (kind == RawInputKind::StylusDown || kind == RawInputKind::StylusMove ||
            kind == RawInputKind::StylusUp)
            pointer = Point{input.x, input.y};
        host.PushInput(input);
        ++pushes;
    }

    void PushWheel(std::int32_t notches) {
        RawInput input;
        input.kind = RawInputKind::Wheel;
        input.x = static_cast<std::int16_t>(pointer.x);
        input.y = static_cast<std::int16_t>(pointer.y);
        input.wheel = static_cast<std::int16_t>(notches);
        host.PushInput(input);
        ++pushes;
    }

    void PushKey(std::uint16_t key, std::uint16_t modifiers) {
        RawInput input;
        input.kind = RawInputKind::Key;
        input.key = key;
        input.modifiers = modifiers;
        host.PushInput(input);
        ++pushes;
    }

    // A tap in two steps: down at step first, up at step first + 1. True while it is not done.
    bool Tap(int first, Point p) {
        if (step == first) {
            tapPoint = p;
            Push(RawInputKind::StylusDown, p);
            return true;
        }
        if (step == first + 1) {
            Push(RawInputKind::StylusUp, tapPoint);
            return true;
        }
        return false;
    }

    static RawInputKind StylusInput(StylusPhase phase) {
        return phase == StylusPhase::Down   ? RawInputKind::StylusDown
               : phase == StylusPhase::Move ? RawInputKind::StylusMove
                                            : RawInputKind::StylusUp;
    }

    // press and release: the key with its place (and its repeat).
    bool PushPlacedKey(const ScriptCommand& c, RawInputKind kind) {
        RawInput input;
        input.kind = kind;
        input.key = c.keyCode;
        input.position = c.position;
        input.repeat = c.repeat;
        host.PushInput(input);
        ++pushes;
        return false;
    }

    Point OkPlace() {
        Window* front = FrontWindow();
        Window* button = front ? FindOkButton(front) : nullptr;
        return button ? Centre(GetWindowRect(button)) : NoOkPlace;
    }

    Point ControlPoint(std::int32_t x, std::int32_t y) {
        Window* control = FindAnywhere(targets.drawingControlClass, -1);
        const Point o = targets.drawingControlOrigin;
        return control ? ClientToScreen(control, Point{x, y}) : Point{x + o.x, y + o.y};
    }

    // The steps of the commands, one function an op (Step picks it by the op): each
    // delivers the command's current step and is true while more steps follow.
    bool WaitStep(const ScriptCommand&) {
        return false;
    }  // taken by OnPeek: it only moves the script's clock on
    bool PenStep(const ScriptCommand& c) {
        Push(StylusInput(c.phase), ControlPoint(c.x, c.y));
        return false;
    }
    bool TouchStep(const ScriptCommand& c) {
        Push(StylusInput(c.phase), Point{c.x, c.y});
        return false;
    }
    bool TapStep(const ScriptCommand& c) { return Tap(0, ControlPoint(c.x, c.y)); }
    bool ClickStep(const ScriptCommand& c) { return Tap(0, Point{c.x, c.y}); }
    bool KeyStep(const ScriptCommand& c) {
        PushKey(c.keyCode, c.modifiers);
        return false;
    }
    bool PressStep(const ScriptCommand& c) { return PushPlacedKey(c, RawInputKind::Key); }
    bool ReleaseStep(const ScriptCommand& c) { return PushPlacedKey(c, RawInputKind::KeyRelease); }
    bool MidiStep(const ScriptCommand& c) {
        host.PushMidi(c.midi.data(), c.midi.size());
        ++pushes;
        return false;
    }
    bool MidiFloodStep(const ScriptCommand& c) {
        // As fast as a port can push: whatever the inbox cannot hold is dropped.
        for (std::int32_t i = 0; i < c.number; ++i) {
            const std::uint8_t note = static_cast<std::uint8_t>(36 + i % 48);
            const std::uint8_t on[] = {0x90, note, 100};
            const std::uint8_t off[] = {0x80, note, 0};
            host.PushMidi(on, sizeof on);
            host.PushMidi(off, sizeof off);
        }
        ++pushes;
        return false;
    }
    // menu: tap the menu bar's button, then the item of the pop-up it opened.
    bool MenuStep(const ScriptCommand& c) {
        if (step < 2) {
            Rect button;
            Window* bar = CurrentMenuBar();
            const Point p = bar && GetMenuBarButtonRect(bar, c.button.c_str(), 0, button) ? Centre(button)
                                                                                          : NoMenuPlace;
            return Tap(0, step == 0 ? p : tapPoint);
        }
        Rect item;
        if (step == 2 && !GetPopupItemRect(c.item.c_str(), item)) return false;  // nothing opened
        return Tap(2, Centre(item));
    }
    bool OkStep(const ScriptCommand&) { return Tap(0, step == 0 ? OkPlace() : tapPoint); }
    bool CommandStep(const ScriptCommand& c) {
        PostMessage(MainWindow(), MsgCommand,
                    MakeParam1(static_cast<std::uint16_t>(c.number), CommandFromMenu), 0);
        ++pushes;
        return false;
    }
    bool ActivateStep(const ScriptCommand& c) {
        Push(c.on ? RawInputKind::ActivationRegained : RawInputKind::ActivationLost);
        return false;
    }
    bool WheelStep(const ScriptCommand& c) {
        PushWheel(c.number);
        return false;
    }
    bool ExitStep(const ScriptCommand&) {
        Rect button;
        Window* bar = CurrentMenuBar();
        const Point p = bar && GetMenuBarButtonRect(bar, nullptr, targets.exitCommand, button)
                            ? Centre(button)
                            : NoExitPlace;
        return Tap(0, step == 0 ? p : tapPoint);
    }
    bool ScreenshotStep(const ScriptCommand& c) {
        Rect part;
        const Rect* area = nullptr;
        if (c.control) {
            if (Window* control = FindAnywhere(targets.drawingControlClass, -1)) {
                part = IntersectRect(GetWindowRect(control), Rect{0, 0, ScreenWidth, ScreenHeight});
                area = &part;
            }
        }
        if ((c.control && !area) || !host.WriteScreenshot(c.file, area)) {
            const std::string why = area || !c.control ? host.ScreenshotProblem() : std::string();
            const std::string line = "script line " + std::to_string(c.line) + ": cannot write screenshot " +
                                     c.file + (why.empty() ? "" : ": " + why);
            std::fprintf(stderr, "%s\n", line.c_str());
            Note(line);
            ++owner.failures;
        }
        return false;
    }

    // Delivers one step of the current command by its op's step; false when the command is
    // complete.
    bool Step(const ScriptCommand& c) {
        using StepOfOp = bool (Impl::*)(const ScriptCommand&);
        // In the order of ScriptOp.
        static constexpr StepOfOp Steps[] = {
            &Impl::WaitStep,     &Impl::PenStep,  &Impl::TapStep,        &Impl::TouchStep, &Impl::ClickStep,
            &Impl::KeyStep,      &Impl::MenuStep, &Impl::SelectStep,     &Impl::OkStep,    &Impl::CommandStep,
            &Impl::ActivateStep, &Impl::ExitStep, &Impl::ScreenshotStep, &Impl::WheelStep, &Impl::PressStep,
            &Impl::ReleaseStep,  &Impl::MidiStep, &Impl::MidiFloodStep,
        };
        static_assert(std::size(Steps) == ScriptOpCount, "a step for every op");
        const auto op = static_cast<std::size_t>(c.op);
        return op < std::size(Steps) && (this->*Steps[op])(c);
    }

    // select: tap the combo box, then scroll its list a row at a time until the entry
    // shows, then tap the entry.
    bool SelectStep(const ScriptCommand& c) {
        Window* combo = FindAnywhere(
            ComboBoxClass, c.list == ScriptList::Chord ? targets.chordListId : targets.inversionListId);
        if (step < 2) {
            if (!combo) return false;
            return Tap(0, step == 0 ? Centre(GetWindowRect(combo)) : tapPoint);
        }
        if (step % 2 == 1) return Tap(step - 1, tapPoint);  // the up of a tap in the list
        ComboListLayout layout;
        if (!combo || !GetComboListLayout(combo, layout)) return false;  // the list did not open
        const std::int32_t row = c.number - layout.firstVisible;
        if (row >= 0 && row < layout.visibleRows) {
            return Tap(step, Point{(layout.rows.left + layout.rows.right) / 2,
                                   layout.rows.top + row * layout.rowHeight + layout.rowHeight / 2});
        }
        if (!layout.hasScrollBar || ++taps > MaxScrollTaps) return false;
        return Tap(step, Centre(row < 0 ? layout.scrollUp : layout.scrollDown));
    }

    // Past the last command: OK every box in front, then ask the main window to close.
    bool ClosingStep() {
        if (step == 1) {
            Push(RawInputKind::StylusUp, tapPoint);
            step = -1;  // then look again: answering a box may have opened another
            return true;
        }
        Window* front = FrontWindow();
        Window* ok = front && (FrontMessageBox() == front || IsDialog(front)) ? FindOkButton(front) : nullptr;
        if (ok && taps++ < MaxClosingBoxes) {
            tapPoint = Centre(GetWindowRect(ok));
            Push(RawInputKind::StylusDown, tapPoint);
            return true;
        }
        Push(RawInputKind::CloseRequest);
        finished = true;
        return false;
    }

    // The command at index, decoded once as the runner comes to it: the runner only ever
    // moves on, one command at a time.
    const ScriptCommand& At(std::size_t index) {
        while (decoded <= index && script.Read(cursor, current)) ++decoded;
        return current;
    }

    // Moves the script's clock over the waits ahead of the next command.
    void TakeWaits() {
        while (next < script.Size() && At(next).op == ScriptOp::Wait) {
            scriptTime += static_cast<std::uint32_t>(At(next).number);
            alarmSet = false;
            ++next;
        }
    }

    // A screenshot, and the closing at the end, come after a frame has run on the last
    // input, so that they see its picture.
    bool NeedsFrame() {
        if (closing) return false;
        if (next >= script.Size()) return true;
        return step == 0 && At(next).op == ScriptOp::Screenshot;
    }

    // Delivers the next step: of the closing, or of the current command.
    void DeliverStep() {
        if (!closing && next >= script.Size()) {
            closing = true;
            step = 0;
            taps = 0;
        }
        if (closing) {
            if (ClosingStep()) ++step;
            return;
        }
        if (Step(At(next))) {
            ++step;
        } else {
            ++next;
            step = 0;
            taps = 0;
        }
    }

    // Each look at the queue that finds the program idle (everything given so far handled)
    // delivers the next step, once the script's clock has come. Steps that give no input
    // (a screenshot, a menu item that did not open) do not end the look: the next step
    // follows at once.
    void OnPeek() {
        if (finished) return;
        if (!started) {
            started = true;
            scriptTime = host.Now();
        }
        if (!Quiet()) return;
        const std::size_t bound = script.Size() + 4;
        for (std::size_t round = 0; round < bound && !finished; ++round) {
            if (!closing) TakeWaits();
            if (!closing && static_cast<std::int32_t>(host.Now() - scriptTime) < 0) {
                if (!alarmSet) host.SetNextDue(scriptTime);
                alarmSet = true;
                settled = true;  // nothing to give: this look goes idle
                return;
            }
            if (NeedsFrame() && !settled) {
                settled = true;
                return;
            }
            const unsigned before = pushes;
            DeliverStep();
            if (pushes != before) {
                settled = false;
                return;
            }
        }
    }
};

namespace {
void RunnerHook(void* context) { static_cast<ScriptRunner*>(context)->OnPeek(); }
}  // namespace

ScriptRunner::ScriptRunner(Script script, ScriptHost& host, ScriptTargets targets)
    : impl(std::make_unique<Impl>(*this, std::move(script), host, targets)) {}

ScriptRunner::~ScriptRunner() { Stop(); }

void ScriptRunner::Start() {
    SetPeekHook(RunnerHook, this);
    impl->installed = true;
}

void ScriptRunner::Stop() {
    if (impl && impl->installed) {
        SetPeekHook(nullptr, nullptr);
        impl->installed = false;
    }
}

bool ScriptRunner::Finished() const { return impl->finished; }

void ScriptRunner::OnPeek() { impl->OnPeek(); }

}  // namespace plat
