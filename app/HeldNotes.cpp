// Notes held down until their input lets go of them: the computer keyboard's keys (and any
// other input with a release of its own) press a note as a tap in the middle of its key
// does, and release exactly the voices that press started. The stylus keeps its own way
// (app/InputHandlers.cpp): its notes end by their duration.
#include "app/HeldNotes.h"

#include <algorithm>

#include "app/OrganApp.h"
#include "keyboard/Keyboard.h"

namespace {

constexpr float ReferenceHz = 440.0f;

// The loudness code for note n of a press with the given loudness: as a tap's, one step
// softer for every two semitones above the lowest key, and less again for a chord's notes.
// Kept within the codes the synthesiser reads as loudness.
int8_t HeldLoudness(int32_t loudness, int32_t n, int32_t less) {
    return static_cast<int8_t>(std::clamp(loudness - (n - LowestNote) / 2 - less, 0, 127));
}

}  // namespace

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

int32_t OrganApp::PressNote(int32_t note, int32_t loudness) {
    int32_t x = 0, y = 0;
    if (!keyboard.KeyCentre(note, x, y)) return 0;
    loudness = std::clamp(loudness, 0, 127);
    if (held.Count() == HeldNotes::Capacity) ReleaseHeld(held.Oldest()->id);
    HeldNote* entry = held.Add(note);
    const int8_t program = static_cast<int8_t>(keyboard.GetProgram());
    if (keyboard.GetMode() == KeyboardMode::SingleNote) {
        entry->handles[entry->voiceCount++] = synth.NoteOn(
            program, HeldLoudness(loudness, note, 0), static_cast<int8_t>(note), HeldNoteMs, ReferenceHz);
        keyboard.ShowKeyHeld(note, PaintMode::Mark);
        entry->shownHeld = true;
    } else {
        // The chord on this root, marked and named as a tap in the key's middle marks it.
        keyboard.Touch(x, y, TouchPhase::Press);
        for (int32_t i = 0; i < ChordNoteCount; ++i) {
            const int32_t n = keyboard.ChordNote(i);
            if (n == NoNote) continue;
            entry->handles[entry->voiceCount++] = synth.NoteOn(
                program, HeldLoudness(loudness, n, 10), static_cast<int8_t>(n), HeldNoteMs, ReferenceHz);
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
    for (int32_t i = 0; i < entry->voiceCount; ++i) {
        const int32_t voice = entry->handles[i] >> 16;
        const auto startCount = static_cast<uint16_t>(entry->handles[i] & 0xFFFF);
        if (voice >= 0 && voice < VoiceCount && synth.voices[voice].IsActive() &&
            synth.voices[voice].GetStartCount() == startCount)
            synth.NoteOff(voice);
    }
    const bool shown = entry->shownHeld;
    const int32_t note = entry->note;
    held.Remove(*entry);
    if (shown) {
        keyboard.ShowKeyHeld(note, PaintMode::Unmark);
        // Key names share one line and may overlap: the keys still held are drawn again.
        for (const HeldNote& e : held.entries)
            if (e.id != 0 && e.shownHeld) keyboard.ShowKeyHeld(e.note, PaintMode::Mark);
    }
    repaintPending = true;
    return true;
}

bool OrganApp::ReleaseNote(int32_t note) {
    HeldNote* entry = held.Latest(note);
    return entry && ReleaseHeld(entry->id);
}

void OrganApp::ReleaseAllNotes() {
    while (HeldNote* entry = held.Oldest()) ReleaseHeld(entry->id);
}
