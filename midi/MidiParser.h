// MidiParser: turns a MIDI byte stream, as it comes from a port or a script, into channel
// messages. It keeps running status, skips system exclusive and system common messages
// with their data, lets real-time bytes through anywhere (even inside a message) without
// disturbing it, and drops data bytes that belong to no message. Every byte is taken; no
// input can make it fail. Pure code with no state beyond the message being read.
#pragma once

#include <cstdint>

namespace tonlark {

enum class MidiKind : uint8_t {
    NoteOff,          // data1 note, data2 release velocity; also a note-on of velocity 0
    NoteOn,           // data1 note, data2 velocity 1 to 127
    PolyPressure,     // data1 note, data2 pressure
    Controller,       // data1 controller, data2 value
    ProgramChange,    // data1 program
    ChannelPressure,  // data1 pressure
    PitchBend,        // data1 low 7 bits, data2 high 7 bits
};

struct MidiMessage {
    MidiKind kind = MidiKind::NoteOff;
    uint8_t channel = 0;  // 0 to 15
    uint8_t data1 = 0;    // 0 to 127
    uint8_t data2 = 0;    // 0 to 127; 0 for the one-byte messages
};

// The centre of the pitch bend's 14 bits: no bend.
inline constexpr int32_t PitchBendCentre = 8192;

// The controllers the organ acts on.
inline constexpr uint8_t SustainController = 64;
inline constexpr uint8_t AllSoundOffController = 120;
inline constexpr uint8_t ResetControllersController = 121;
inline constexpr uint8_t AllNotesOffController = 123;

class MidiParser {
public:
    // Takes one byte; true when it completes a channel message, which is written to out.
    bool Feed(uint8_t byte, MidiMessage& out);
    // Forgets the message being read and the running status.
    void Reset();

private:
    uint8_t status = 0;  // channel status in force (running status), or a system
                         // common status whose data is skipped; 0 for none
    uint8_t data[2] = {};
    int32_t count = 0;         // data bytes read of the current message
    bool inExclusive = false;  // inside a system exclusive message
};

// Data bytes a channel or system common status takes (0 to 2); -1 for real-time bytes and
// for the start and end of system exclusive.
int32_t MidiDataLength(uint8_t status);

}  // namespace tonlark
