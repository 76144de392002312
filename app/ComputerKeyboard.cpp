// The computer keyboard as the organ's keys: the map of key positions to notes, the octave
// shift, held keys and their releases, and the key hook that feeds them.
#include "app/ComputerKeyboard.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/OrganApp.h"
#include "platform/kernel/Clock.h"
#include "keyboard/KeyTables.h"
#include "platform/shell/MenuBar.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"

using namespace tonlark;

namespace {

// Key positions and the semitones they play above the range's C.
struct KeyNote {
    uint16_t position;
    int32_t semitone;
};
constexpr KeyNote KeyNotes[] = {
    // bottom row: white keys from C, running on to the next octave's E
    {'Z', 0},
    {'X', 2},
    {'C', 4},
    {'V', 5},
    {'B', 7},
    {'N', 9},
    {'M', 11},
    {',', 12},
    {'.', 14},
    {'/', 16},
    // home row: the black keys between them
    {'S', 1},
    {'D', 3},
    {'G', 6},
    {'H', 8},
    {'J', 10},
    {'L', 13},
    {';', 15},
    // top row: white keys of the next octave from C, running on to the one above's G
    {'Q', 12},
    {'W', 14},
    {'E', 16},
    {'R', 17},
    {'T', 19},
    {'Y', 21},
    {'U', 23},
    {'I', 24},
    {'O', 26},
    {'P', 28},
    {'[', 29},
    {']', 31},
    // number row: the black keys between them
    {'2', 13},
    {'3', 15},
    {'5', 18},
    {'6', 20},
    {'7', 22},
    {'9', 25},
    {'0', 27},
    {'=', 30},
};

constexpr uint16_t OctaveDownKey = plat::KeyLeftArrow;
constexpr uint16_t OctaveUpKey = plat::KeyRightArrow;
// By their places: the two ends of the home row, and the space bar.
constexpr uint16_t SofterKey = 'A';
constexpr uint16_t LouderKey = '\'';
constexpr uint16_t SustainKey = ' ';

// Nothing is open over the organ: the main window is the only top-level window shown
// besides the menu bar (a pop-up menu, a list, a box or a dialog would be another).
bool NothingOpen() {
    plat::Window* main = plat::MainWindow();
    if (!main || !plat::IsWindowVisible(main) || !plat::IsWindowEnabled(main)) return false;
    plat::Window* bar = plat::CurrentMenuBar();
    for (int i = 0; plat::Window* top = plat::TopLevelAt(i); ++i)
        if (top != main && top != bar && plat::IsWindowVisible(top)) return false;
    return true;
}

}  // namespace

bool ComputerKeyHook(void* context, const plat::RawInput& key) {
    ComputerKeyboard& keys = *static_cast<ComputerKeyboard*>(context);
    OrganApp& app = *keys.hookApp;
    return keys.OnKey(app, key, app.ready && !app.paused && NothingOpen());
}

int32_t ComputerKeyboard::Semitone(uint16_t position) {
    if (position >= 'a' && position <= 'z') position = static_cast<uint16_t>(position - 'a' + 'A');
    for (const KeyNote& k : KeyNotes)
        if (k.position == position) return k.semitone;
    return -1;
}

ComputerKeyboard::Held* ComputerKeyboard::Find(uint16_t position) {
    for (Held& h : held)
        if (h.position == position) return &h;
    return nullptr;
}

int32_t ComputerKeyboard::HeldKeys() const {
    int32_t n = 0;
    for (const Held& h : held) n += h.position != 0;
    return n;
}

int32_t ComputerKeyboard::SustainedNotes() const {
    int32_t n = 0;
    for (const Sustained& h : sustained) n += h.id != 0;
    return n;
}

bool ComputerKeyboard::SetBase(int32_t newBase) {
    if (newBase != LowestBase && newBase != StartBase && newBase != HighestBase) return false;
    base = newBase;
    return true;
}

void ComputerKeyboard::SetVelocity(int32_t newVelocity) {
    velocity = std::clamp(newVelocity, VelocitySteps[0], VelocitySteps[std::size(VelocitySteps) - 1]);
}

void ComputerKeyboard::ShowRange(OrganApp& app) const {
    if (!app.keyRangeShown) return;
    app.keyboard.DrawKeyRange(base, base + RangeSemitones);
    app.repaintPending = true;
}

void ComputerKeyboard::StepVelocity(OrganApp& app, int32_t direction, uint32_t nowMs) {
    // The next step above or below the velocity, which may lie between two steps.
    int32_t next = velocity;
    if (direction > 0) {
        for (const int32_t v : VelocitySteps)
            if (v > velocity) {
                next = v;
                break;
            }
    } else {
        for (const int32_t v : VelocitySteps)
            if (v < velocity) next = v;
    }
    velocity = next;
    char text[16];
    std::snprintf(text, sizeof text, "Velocity %d", static_cast<int>(velocity));
    app.keyboard.ShowCaption(text);
    app.repaintPending = true;
    captionShown = true;
    captionSinceMs = nowMs;
}

void ComputerKeyboard::Tick(OrganApp& app, uint32_t nowMs) {
    if (!captionShown || nowMs - captionSinceMs < static_cast<uint32_t>(CaptionMs)) return;
    captionShown = false;
    if (!app.ready) return;
    app.keyboard.SetProgram(app.keyboard.GetProgram());
    app.repaintPending = true;
}

uint32_t ComputerKeyboard::MsUntilDue(uint32_t nowMs) const {
    if (!captionShown) return UINT32_MAX;
    const uint32_t shown = nowMs - captionSinceMs;
    return shown >= static_cast<uint32_t>(CaptionMs) ? 0 : static_cast<uint32_t>(CaptionMs) - shown;
}

void ComputerKeyboard::Sustain(OrganApp& app, int32_t id) {
    const HeldNote* entry = app.held.Find(id);
    if (!entry) return;
    for (Sustained& s : sustained)
        if (s.id == 0) {
            s = Sustained{id, entry->note};
            return;
        }
    app.ReleaseHeld(id);  // more notes under the pedal than there is room for: this one ends
}

void ComputerKeyboard::LiftPedal(OrganApp& app) {
    sustainDown = false;
    for (Sustained& s : sustained) {
        if (s.id != 0) app.ReleaseHeld(s.id);
        s = Sustained{};
    }
}

bool ComputerKeyboard::OnKey(OrganApp& app, const plat::RawInput& key, bool playable) {
    const uint16_t position = key.position;
    if (key.kind == plat::RawInputKind::KeyRelease) {
        if (position == SustainKey && sustainDown) {
            LiftPedal(app);
            return true;
        }
        // A key that plays comes up: its press ends, whatever is open by now, unless the
        // pedal holds it.
        Held* h = position ? Find(position) : nullptr;
        if (!h) return false;
        if (h->id != 0) {
            if (sustainDown)
                Sustain(app, h->id);
            else
                app.ReleaseHeld(h->id);
        }
        *h = Held{};
        return true;
    }
    if (key.kind != plat::RawInputKind::Key) return false;
    const bool playing = position != 0 && Find(position) != nullptr;
    if (playing) return true;  // its auto-repeat, or a second press without a release
    if (position == SustainKey && sustainDown) return true;  // the pedal's auto-repeat
    if (!playable || (key.modifiers & plat::ModifierControl)) return false;
    // The arrows have no place of their own; a punctuation key's code may equal theirs.
    if (position == 0 && (key.key == OctaveDownKey || key.key == OctaveUpKey)) {
        if (!key.repeat) {
            base += key.key == OctaveUpKey ? 12 : -12;
            base = base < LowestBase ? LowestBase : (base > HighestBase ? HighestBase : base);
            ShowRange(app);
        }
        return true;
    }
    if (position == SofterKey || position == LouderKey) {
        // Held down, the key steps on with its auto-repeat.
        StepVelocity(app, position == LouderKey ? 1 : -1, plat::GetTickCount());
        return true;
    }
    if (position == SustainKey) {
        sustainDown = true;
        return true;
    }
    const int32_t semitone = position ? Semitone(position) : -1;
    if (semitone < 0) return false;
    if (key.repeat) return true;
    Held* slot = Find(0);
    if (!slot) return true;  // more keys down than any hand holds: this one stays silent
    slot->position = position;
    // A note above the keyboard sounds as a MIDI note there does.
    const int32_t note = base + semitone;
    // The same note under the pedal starts anew.
    for (Sustained& s : sustained)
        if (s.id != 0 && s.note == note) {
            app.ReleaseHeld(s.id);
            s = Sustained{};
        }
    slot->id = app.PressNote(note, velocity);
    return true;
}

void InstallComputerKeyboard(ComputerKeyboard& keys, OrganApp& app) {
    keys.hookApp = &app;
    plat::SetKeyHook(ComputerKeyHook, &keys);
    keys.ShowRange(app);
}

void RemoveComputerKeyboard(ComputerKeyboard& keys) {
    plat::SetKeyHook(nullptr, nullptr);
    if (keys.hookApp) keys.hookApp->ReleaseAllNotes();
    keys = ComputerKeyboard{};
}
