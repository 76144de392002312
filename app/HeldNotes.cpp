// Notes held down until their input lets go of them: the computer keyboard's keys (and any
// other input with a release of its own) press a note as a tap in the middle of its key
// does, and release exactly the voices that press started. The stylus keeps its own way
// (app/InputHandlers.cpp): its notes end by their duration.
#include "app/HeldNotes.h"

#include <algorithm>

#include "app/OrganApp.h"
#include "keyboard/ChordNaming.h"
#include "keyboard/Keyboard.h"
#include "app/panel/ControlAccess.h"
#include "platform/kernel/Clock.h"
#include "res/Resources.h"

using namespace tonlark;

namespace {

constexpr float ReferenceHz = 440.0f;

int8_t HeldLoudness(int32_t loudness, int32_t n, int32_t less) { return HeldNoteLoudness(loudness, n, less); }

}  // namespace

int8_t HeldNoteLoudness(int32_t loudness, int32_t n, int32_t less) {
    return static_cast<int8_t>(std::clamp(loudness - (n - LowestNote) / 2 - less, 0, 127));
}

HeldNote* HeldNotes::Add(int32_t note) {
    for (HeldNote& e : entries) {
        if (e.id != 0) continue;
        e = HeldNote{};
        e.id = nextId++;
        if (nextId <= 0) nextId = 1;
        e.note = note;
        return &e;
    }
    return nullptr;
}

HeldNote* HeldNotes::Find(int32_t id) {
    if (id == 0) return nullptr;
    for (HeldNote& e : entries)
        if (e.id == id) return &e;
    return nullptr;
}

HeldNote* HeldNotes::Latest(int32_t note) {
    HeldNote* latest = nullptr;
    for (HeldNote& e : entries)
        if (e.id != 0 && e.note == note && (!latest || e.id > latest->id)) latest = &e;
    return latest;
}

HeldNote* HeldNotes::Oldest() {
    HeldNote* oldest = nullptr;
    for (HeldNote& e : entries)
        if (e.id != 0 && (!oldest || e.id < oldest->id)) oldest = &e;
    return oldest;
}

int32_t HeldNotes::Count() const {
    int32_t n = 0;
    for (const HeldNote& e : entries) n += e.id != 0;
    return n;
}

int32_t OrganApp::StartNote(int32_t program, int32_t loudness, int32_t note, int32_t durationMs,
                            int32_t velocity) {
    return StartNote(program, loudness, note, durationMs, velocity, NoteHold::Decays);
}

int32_t OrganApp::StartNote(int32_t program, int32_t loudness, int32_t note, int32_t durationMs,
                            int32_t velocity, NoteHold hold) {
    const int32_t handle = SynthNoteOn(static_cast<int8_t>(program), static_cast<int8_t>(loudness),
                                       static_cast<int8_t>(note), durationMs, ReferenceHz, hold);
    midi.NoteStarted(*this, handle, note, velocity, program, plat::GetTickCount());
    return handle;
}

void OrganApp::SoundOff() {
    ReleaseAllNotes();
    SynthNoteOff(-1);
    repaintPending = true;
}

void OrganApp::SetInstrumentSelect(InstrumentSelect select, void* context) {
    instrumentSelect = select;
    instrumentSelectContext = context;
}

void OrganApp::ChooseInstrument(uint16_t command) {
    if (instrumentSelect) {
        instrumentSelect(instrumentSelectContext, command);
    } else {
        HandleCommand(command);
    }
    repaintPending = true;
}

int32_t OrganApp::PressNote(int32_t note, int32_t loudness, int32_t velocity) {
    if (note < 0 || note > 127) return 0;
    int32_t x = 0, y = 0;
    const bool onKey = keyboard.KeyCentre(note, x, y);
    loudness = std::clamp(loudness, 0, 127);
    if (velocity < 0) velocity = loudness;
    if (held.Count() == HeldNotes::Capacity) ReleaseHeld(held.Oldest()->id);
    HeldNote* entry = held.Add(note);
    entry->outside = !onKey;
    entry->below = !onKey && note < LowestNote;
    const RangeEnd end = entry->below ? RangeEnd::Below : RangeEnd::Above;
    const int32_t program = keyboard.GetProgram();
    if (keyboard.GetMode() == KeyboardMode::SingleNote) {
        entry->single = true;
        entry->handles[entry->voiceCount++] = StartNote(program, HeldLoudness(loudness, note, 0), note,
                                                        HeldNoteMs, velocity, pressHold);
        if (onKey) {
            keyboard.ShowKeyHeld(note, PaintMode::Mark);
            entry->shownHeld = true;
        } else {
            keyboard.DrawRangeMarker(RangeMarker::Show, end);
        }
    } else {
        int32_t notes[ChordNoteCount];
        int32_t count = 0;
        if (onKey) {
            // The chord on this root, marked and named as a tap in the key's middle marks it.
            keyboard.Touch(x, y, TouchPhase::Press);
            for (int32_t i = 0; i < ChordNoteCount; ++i)
                if (const int32_t n = keyboard.ChordNote(i); n != NoNote) notes[count++] = n;
        } else {
            // No key to mark: the chord sounds, the marker says where it lies.
            count = ChordVoicing(keyboard.GetChordType(), note, keyboard.GetInversion(), notes);
            keyboard.DrawRangeMarker(RangeMarker::Show, end);
        }
        for (int32_t i = 0; i < count; ++i) {
            if (notes[i] > 127) continue;  // beyond MIDI's notes: nothing to sound
            entry->handles[entry->voiceCount++] = StartNote(program, HeldLoudness(loudness, notes[i], 10),
                                                            notes[i], HeldNoteMs, velocity, pressHold);
        }
        if (!onKey) {
            char text[6];
            RootKeyText(((note % 12) + 12) % 12, text);
            ShowKeyboardInPanel();
            panel->SetText(res::KeyTextId, text);
            repaintPending = true;
            return entry->id;
        }
    }
    ShowKeyboardInPanel();
    repaintPending = true;
    return entry->id;
}

bool OrganApp::ReleaseHeld(int32_t id) {
    HeldNote* entry = held.Find(id);
    if (!entry) return false;
    // A voice that another note has taken since no longer belongs to this press.
    for (int32_t i = 0; i < entry->voiceCount; ++i)
        if (const int32_t voice = synth.VoiceOfNote(entry->handles[i]); voice >= 0) SynthNoteOff(voice);
    const bool shown = entry->shownHeld;
    const bool outside = entry->outside && entry->single;
    const bool below = entry->below;
    const int32_t note = entry->note;
    held.Remove(*entry);
    if (shown) {
        keyboard.ShowKeyHeld(note, PaintMode::Unmark);
        // Key names share one line and may overlap: the keys still held are drawn again.
        for (const HeldNote& e : held.entries)
            if (e.id != 0 && e.shownHeld) keyboard.ShowKeyHeld(e.note, PaintMode::Mark);
    }
    if (keyboard.GetMode() == KeyboardMode::SingleNote) {
        // Each end's marker goes with the last held note beyond that end.
        bool anyOutside = false;
        for (const HeldNote& e : held.entries)
            anyOutside |= e.id != 0 && e.outside && e.single && e.below == below;
        if (outside && !anyOutside)
            keyboard.DrawRangeMarker(RangeMarker::Erase, below ? RangeEnd::Below : RangeEnd::Above);
        ShowHeldChordInPanel();
    }
    repaintPending = true;
    return true;
}

void OrganApp::ShowHeldChordInPanel() {
    int32_t notes[HeldNotes::Capacity];
    int32_t count = 0;
    for (const HeldNote& e : held.entries)
        if (e.id != 0 && e.single && std::find(notes, notes + count, e.note) == notes + count)
            notes[count++] = e.note;
    if (count < 2) {
        // No note or one (pressed once or more): no chord to name.
        panel->SetSelection(res::ChordListId, -1);
        panel->SetSelection(res::InversionListId, -1);
        panel->SetText(res::KeyTextId, "---");
        return;
    }
    // Two notes or more, octaves of one note among them: none of the chords is "?".
    const ChordReading reading = NameChord(notes, count);
    char text[6];
    ReadingKeyText(reading, text);
    panel->SetSelection(res::ChordListId, reading.type);
    panel->SetSelection(res::InversionListId, reading.inversion);
    panel->SetText(res::KeyTextId, text);
}

bool OrganApp::ReleaseNote(int32_t note) {
    HeldNote* entry = held.Latest(note);
    return entry && ReleaseHeld(entry->id);
}

void OrganApp::ReleaseAllNotes() {
    while (HeldNote* entry = held.Oldest()) ReleaseHeld(entry->id);
}
