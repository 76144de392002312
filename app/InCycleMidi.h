// InCycleMidi: MIDI notes that sound in the very period of the sound device that brought
// them (a JACK client's MIDI input is read on the device's own thread). A note-on there
// starts the voices that the organ's press of that note starts, on the device's
// synthesiser, at the note's frame; a note-off lets them go (the sustain pedal holds them,
// all-notes-off and all-sound-off let every one go). Every message still goes to the MIDI
// inbox, and the user-interface thread plays it as any MIDI: its press takes over
// (adopts) the voices the device started, so that its books name the same voices and
// nothing sounds twice.
//
// What a press sounds follows the keyboard's state as the user-interface thread last
// published it (single note or chord, the chord type and inversion, the instrument).
//
// Threads: Publish and TakeAdoption on the user-interface thread; Hear on the device's.
// Hear takes no lock, allocates nothing and calls the system for nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "keyboard/ChordTable.h"
#include "sound/PulledSynth.h"

// The voices the device started for one note-on, for the user-interface thread to adopt.
struct Adoption {
    uint8_t note = 0;
    int32_t count = 0;
    int32_t handles[tonlark::ChordNoteCount] = {};
};

class InCycleMidi {
public:
    explicit InCycleMidi(tonlark::PulledSynth& synth) : synth(synth) {}

    // The keyboard's state that a press follows. The user-interface thread.
    void Publish(bool chordMode, int32_t chordType, int32_t inversion, int32_t program,
                 tonlark::NoteHold hold);

    // One MIDI event of the device's period, at frame of frames. False when it is not one
    // that sounds here (the caller hands it on itself); true when taken, and then it has
    // gone to the MIDI inbox too (or was dropped with it, unsounded).
    bool Hear(const uint8_t* bytes, size_t length, uint32_t frame, uint32_t frames);

    // The device's voices for the note-on of note that the user-interface thread is
    // about to play, when the oldest adoption waiting is that note's.
    bool TakeAdoption(uint8_t note, Adoption& adoption);

    // For the JACK client's hook (JackMidiHook): context is an InCycleMidi.
    static bool HearThunk(void* context, const uint8_t* bytes, size_t length, uint32_t frame,
                          uint32_t frames);

private:
    struct Press {
        int32_t count = 0;
        int32_t handles[tonlark::ChordNoteCount] = {};
    };
    void NoteOn(uint8_t note, uint8_t velocity, uint32_t frame, uint32_t frames);
    void Let(uint8_t note, uint32_t frame, uint32_t frames);

    tonlark::PulledSynth& synth;
    // program | type << 8 | inversion << 16 | chord << 24 | sustains << 25
    std::atomic<uint32_t> plan{0};

    // The device's thread only.
    Press presses[128];
    bool sustained[128] = {};
    bool pedalDown = false;

    // From the device's thread to the user-interface thread.
    static constexpr size_t Room = 256;
    std::array<Adoption, Room> adoptions{};
    alignas(64) std::atomic<uint64_t> written{0};
    alignas(64) std::atomic<uint64_t> read{0};
};
