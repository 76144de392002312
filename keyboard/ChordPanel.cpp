// The chord panel's dialog procedure and the application's input handlers: list choices,
// stylus down, up and move on the drawing control, and the down-arrow key. They drive the
// keyboard model, start and release notes, keep the panel in step with the keyboard, and
// mark the picture for the next frame's repaint.
#include "keyboard/ChordPanel.h"

#include <cstring>

#include "app/OrganApp.h"
#include "app/Statics.h"
#include "keyboard/ChordTable.h"
#include "keyboard/KeyTables.h"
#include "platform/shell/Dialog.h"
#include "keyboard/ControlAccess.h"

using namespace chordpanel;

namespace {

constexpr int32_t NoteMs = 3000;
constexpr float ReferenceHz = 440.0f;
constexpr int SelectionChosen = 9;  // list notification: an item was chosen

// Loudness code of note n: one step softer for every two semitones above the lowest key.
int8_t SingleLoudness(int velocity, int n) { return static_cast<int8_t>(velocity - (n - LowestNote) / 2); }
int8_t ChordLoudness(int velocity, int n) { return static_cast<int8_t>(velocity - (n - LowestNote) / 2 - 10); }

}  // namespace

void KeyText(const char* label, char* out) {
    if (std::strlen(label) > 1) {
        char next = static_cast<char>(label[0] + 1);
        if (next > 'G') next = static_cast<char>(next - 7);
        out[0] = label[0];
        out[1] = '#';
        out[2] = '/';
        out[3] = next;
        out[4] = 'b';
        out[5] = '\0';
    } else {
        std::strcpy(out, label);
    }
}

bool ChordPanelProc(plat::Window* dialog, uint32_t message, plat::MsgParam1 p1, plat::MsgParam2) {
    switch (message) {
    case plat::MsgInitDialog:
        return true;
    case plat::MsgCommand:
        if (plat::HighWord(p1) == SelectionChosen) theApp.OnChordPanelSelection(plat::LowWord(p1));
        return true;
    case plat::MsgStylusDown:
        plat::SetFocus(dialog);
        return true;
    default:
        return false;
    }
}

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
        if (n != NoNote)
            synth.NoteOn(static_cast<int8_t>(program), SingleLoudness(velocity, n),
                         static_cast<int8_t>(n), NoteMs, ReferenceHz);
        panel->SetSelection(ChordListId, -1);
        panel->SetSelection(InversionListId, -1);
        panel->SetText(KeyTextId, "---");
    } else {
        for (int i = 0; i < ChordNoteCount; ++i) {
            const int n = keyboard.ChordNote(i);
            if (n != NoNote)
                synth.NoteOn(static_cast<int8_t>(program), ChordLoudness(velocity, n),
                             static_cast<int8_t>(n), NoteMs, ReferenceHz);
        }
        char text[8];
        KeyText(keyboard.GetChordLabel(), text);
        panel->SetText(KeyTextId, text);
        panel->SetSelection(ChordListId, keyboard.GetChordType());
        panel->SetSelection(InversionListId, keyboard.GetInversion());
    }
    repaintPending = true;
    return true;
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
        synth.NoteOn(static_cast<int8_t>(keyboard.GetProgram()),
                     SingleLoudness(keyboard.GetVelocity(), n), static_cast<int8_t>(n), NoteMs,
                     ReferenceHz);
    repaintPending = true;
    return true;
}

bool OrganApp::OnDownKey() {
    synth.NoteOff(-1);
    return true;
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
