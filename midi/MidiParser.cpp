#include "midi/MidiParser.h"

namespace tonlark {

int32_t MidiDataLength(uint8_t status) {
    if (status < 0x80) return -1;
    if (status < 0xF0) {
        const uint8_t high = status & 0xF0;
        return high == 0xC0 || high == 0xD0 ? 1 : 2;
    }
    switch (status) {
    case 0xF1:
        return 1;  // time code quarter frame
    case 0xF2:
        return 2;  // song position
    case 0xF3:
        return 1;  // song select
    case 0xF4:
    case 0xF5:
    case 0xF6:
        return 0;  // undefined, undefined, tune request
    default:
        return -1;  // exclusive start and end, real-time
    }
}

void MidiParser::Reset() {
    status = 0;
    count = 0;
    inExclusive = false;
}

bool MidiParser::Feed(uint8_t byte, MidiMessage& out) {
    if (byte >= 0xF8) return false;  // real time: clock, start, stop, sensing, reset
    if (byte == 0xF0) {
        inExclusive = true;
        status = 0;
        count = 0;
        return false;
    }
    if (byte == 0xF7) {
        inExclusive = false;
        status = 0;
        count = 0;
        return false;
    }
    if (byte >= 0x80) {
        // Any other status ends an exclusive message that lost its end byte, and ends the
        // running status; a system common message is read and dropped.
        inExclusive = false;
        status = byte;
        count = 0;
        if (MidiDataLength(byte) == 0) status = 0;
        return false;
    }
    if (inExclusive || status == 0) return false;  // exclusive data, or a stray data byte
    data[count++] = byte;
    if (count < MidiDataLength(status)) return false;
    count = 0;
    if (status >= 0xF0) {
        status = 0;  // system common: skipped, and it keeps no running status
        return false;
    }
    out.channel = status & 0x0F;
    out.data1 = data[0];
    out.data2 = MidiDataLength(status) == 2 ? data[1] : 0;
    switch (status & 0xF0) {
    case 0x80:
        out.kind = MidiKind::NoteOff;
        break;
    case 0x90:
        out.kind = out.data2 == 0 ? MidiKind::NoteOff : MidiKind::NoteOn;
        break;
    case 0xA0:
        out.kind = MidiKind::PolyPressure;
        break;
    case 0xB0:
        out.kind = MidiKind::Controller;
        break;
    case 0xC0:
        out.kind = MidiKind::ProgramChange;
        break;
    case 0xD0:
        out.kind = MidiKind::ChannelPressure;
        break;
    default:
        out.kind = MidiKind::PitchBend;
        break;
    }
    return true;
}

}  // namespace tonlark
