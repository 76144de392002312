// The application's input handlers: list choices on the chord panel, stylus down, up and
// move on the drawing control, and the down-arrow key. They drive the keyboard model, start
// and release notes, keep the panel in step with the keyboard, and mark the picture for the
// next frame's repaint. All of them run on the user-interface thread, between frames.
#include "app/OrganApp.h"

#include "keyboard/ChordNaming.h"
#include "keyboard/ChordTable.h"
#include "keyboard/KeyTables.h"
#include "app/panel/ControlAccess.h"
#include "res/Resources.h"

using namespace tonlark;

using res::ChordListId;
using res::InversionListId;
using res::KeyTextId;

namespace {

constexpr int32_t NoteMs = 3000;

// Loudness code of note n: one step softer for every two semitones above the lowest key.
int8_t SingleLoudness(int velocity, int n) { return static_cast<int8_t>(velocity - (n - LowestNote) / 2); }
int8_t ChordLoudness(int velocity, int n) {
    return static_cast<int8_t>(velocity - (n - LowestNote) / 2 - 10);
}

}  // namespace

void OrganApp::FillChordPanel() {
    for (int type = 0; type < ChordTypeCount; ++type) panel->AddItem(ChordListId, ChordName(type));
    panel->SetSelection(ChordListId, 0);
    keyboard.SetChordType(0);
    for (const char* name : Inversion) panel->AddItem(InversionListId, name);
    panel->SetSelection(InversionListId, 0);
    if (keyboard.GetMode() == KeyboardMode::SingleNote) {
        panel->SetSelection(ChordListId, -1);
        panel->SetSelection(InversionListId, -1);
        panel->SetText(KeyTextId, "---");
    }
}

bool OrganApp::OnStylusDown(int16_t x, int16_t y) {
    keyboard.Touch(x, y, TouchPhase::Press);
    const int program = keyboard.GetProgram();
    const int velocity = keyboard.GetVelocity();
    if (keyboard.GetMode() == KeyboardMode::SingleNote) {
        const int n = keyboard.GetCurrentNote();
        if (n != NoNote) StartNote(program, SingleLoudness(velocity, n), n, NoteMs, velocity);
    } else {
        for (int i = 0; i < ChordNoteCount; ++i) {
            const int n = keyboard.ChordNote(i);
            if (n != NoNote) StartNote(program, ChordLoudness(velocity, n), n, NoteMs, velocity);
        }
    }
    ShowKeyboardInPanel();
    repaintPending = true;
    return true;
}

void OrganApp::ShowKeyboardInPanel() {
    if (keyboard.GetMode() == KeyboardMode::SingleNote) {
        ShowHeldChordInPanel();
        return;
    }
    char text[8];
    KeyText(keyboard.GetChordLabel(), text);
    panel->SetText(KeyTextId, text);
    panel->SetSelection(ChordListId, keyboard.GetChordType());
    panel->SetSelection(InversionListId, keyboard.GetInversion());
}

bool OrganApp::OnStylusUp(int16_t x, int16_t y) {
    // The released key is restored in the background; the next frame shows it, so that a
    // key let go of never looks held.
    if (keyboard.GetMode() == KeyboardMode::SingleNote) {
        keyboard.Touch(x, y, TouchPhase::Release);
        repaintPending = true;
    }
    return false;
}

bool OrganApp::OnStylusMove(int16_t x, int16_t y) {
    if (keyboard.GetMode() != KeyboardMode::SingleNote) {
        repaintPending = true;
        return false;
    }
    keyboard.Drag(x, y);
    const int n = keyboard.GetCurrentNote();
    if (n != NoNote)
        StartNote(keyboard.GetProgram(), SingleLoudness(keyboard.GetVelocity(), n), n, NoteMs,
                  keyboard.GetVelocity());
    repaintPending = true;
    return true;
}

bool OrganApp::OnDownKey() {
    SynthNoteOff(-1);
    return true;
}

void OrganApp::StepListChoice(int controlId, int by) {
    const bool chord = controlId == ChordListId;
    const int count = chord ? ChordTypeCount : InversionCount;
    const int current = chord ? keyboard.GetChordType() : keyboard.GetInversion();
    panel->SetSelection(controlId, ((current + by) % count + count) % count);
    OnChordPanelSelection(controlId);
}

void OrganApp::OnChordPanelSelection(int controlId) {
    if (controlId == ChordListId) {
        // A report with nothing selected keeps the current chord type: the keyboard's type
        // must stay a row of the chord table.
        const int type = panel->GetSelection(ChordListId);
        if (type >= 0 && type < ChordTypeCount) keyboard.SetChordType(type);
    } else if (controlId == InversionListId) {
        // Nothing selected plays as root position.
        const int inversion = panel->GetSelection(InversionListId);
        keyboard.SetInversion(inversion >= 0 && inversion < InversionCount ? inversion : 0);
    }
    if (keyboard.GetMode() == KeyboardMode::SingleNote) OnStylusDown(181, 1);
    repaintPending = true;
}
