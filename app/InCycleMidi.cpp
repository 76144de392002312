#include "app/InCycleMidi.h"

#include <algorithm>

#include "app/HeldNotes.h"
#include "keyboard/ChordNaming.h"
#include "midi/MidiMapping.h"
#include "platform/kernel/MidiInbox.h"

using namespace tonlark;

namespace {
constexpr float ReferenceHz = 440.0f;
constexpr uint8_t SustainController = 64;
constexpr uint8_t AllSoundOffController = 120;
constexpr uint8_t AllNotesOffController = 123;
}  // namespace

void InCycleMidi::Publish(bool chordMode, int32_t chordType, int32_t inversion, int32_t program,
                          NoteHold hold) {
    plan.store(static_cast<uint32_t>(program & 0xFF) | static_cast<uint32_t>(chordType & 0xFF) << 8 |
                   static_cast<uint32_t>(inversion & 0xFF) << 16 | (chordMode ? 1u << 24 : 0u) |
                   (hold == NoteHold::Sustains ? 1u << 25 : 0u),
               std::memory_order_release);
}

bool InCycleMidi::HearThunk(void* context, const uint8_t* bytes, size_t length, uint32_t frame,
                            uint32_t frames) {
    return static_cast<InCycleMidi*>(context)->Hear(bytes, length, frame, frames);
}

bool InCycleMidi::Hear(const uint8_t* bytes, size_t length, uint32_t frame, uint32_t frames) {
    if (length != 3 || bytes[1] > 127 || bytes[2] > 127) return false;
    const uint8_t kind = bytes[0] & 0xF0;
    const bool noteOn = kind == 0x90 && bytes[2] > 0;
    const bool noteOff = kind == 0x80 || (kind == 0x90 && bytes[2] == 0);
    const bool controller = kind == 0xB0;
    if (!noteOn && !noteOff && !controller) return false;
    // What the inbox drops is not sounded either, so that both sides keep the same notes.
    if (!plat::MidiInboxPush(bytes, length)) return true;
    const uint8_t note = bytes[1];
    if (noteOn) {
        NoteOn(note, bytes[2], frame, frames);
    } else if (noteOff) {
        if (pedalDown && presses[note].count > 0) {
            sustained[note] = true;
        } else {
            Let(note, frame, frames);
        }
    } else if (bytes[1] == SustainController) {
        pedalDown = bytes[2] >= 64;
        if (!pedalDown)
            for (uint8_t n = 0; n < 128; ++n)
                if (sustained[n]) Let(n, frame, frames);
    } else if (bytes[1] == AllNotesOffController || bytes[1] == AllSoundOffController) {
        for (uint8_t n = 0; n < 128; ++n) Let(n, frame, frames);
    }
    return true;
}

void InCycleMidi::Let(uint8_t note, uint32_t frame, uint32_t frames) {
    Press& press = presses[note];
    for (int32_t i = 0; i < press.count; ++i) synth.ReleaseInPeriod(press.handles[i], frame, frames);
    press = Press{};
    sustained[note] = false;
}

void InCycleMidi::NoteOn(uint8_t note, uint8_t velocity, uint32_t frame, uint32_t frames) {
    // The same note again while it sounds starts it anew, as the organ's press does.
    if (presses[note].count > 0) Let(note, frame, frames);
    const uint32_t p = plan.load(std::memory_order_acquire);
    const auto program = static_cast<int8_t>(p & 0xFF);
    const auto type = static_cast<int32_t>((p >> 8) & 0xFF);
    const auto inversion = static_cast<int32_t>((p >> 16) & 0xFF);
    const bool chord = (p >> 24) & 1;
    const NoteHold hold = (p >> 25) & 1 ? NoteHold::Sustains : NoteHold::Decays;
    const int32_t loudness = std::clamp(VelocityLoudness(velocity), 0, 127);
    int32_t notes[ChordNoteCount];
    int32_t count = 1;
    notes[0] = note;
    if (chord) count = ChordVoicing(type, note, inversion, notes);
    Adoption adoption;
    adoption.note = note;
    Press& press = presses[note];
    for (int32_t i = 0; i < count; ++i) {
        if (notes[i] > 127) continue;
        const auto code = static_cast<int8_t>(HeldNoteLoudness(loudness, notes[i], chord ? 10 : 0));
        const int32_t handle = synth.StartInPeriod(program, code,
                                                   NoteFrequency(static_cast<int8_t>(notes[i]), ReferenceHz),
                                                   HeldNoteMs, hold, frame, frames);
        if (handle < 0) break;
        press.handles[press.count++] = handle;
        adoption.handles[adoption.count++] = handle;
    }
    const uint64_t w = written.load(std::memory_order_relaxed);
    if (w - read.load(std::memory_order_acquire) >= Room) return;  // the books follow without it
    adoptions[w % Room] = adoption;
    written.store(w + 1, std::memory_order_release);
}

bool InCycleMidi::TakeAdoption(uint8_t note, Adoption& adoption) {
    const uint64_t r = read.load(std::memory_order_relaxed);
    if (r == written.load(std::memory_order_acquire)) return false;
    if (adoptions[r % Room].note != note) return false;
    adoption = adoptions[r % Room];
    read.store(r + 1, std::memory_order_release);
    return true;
}
