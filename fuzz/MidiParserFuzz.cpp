// Fuzz target of the MIDI byte-stream parser: any bytes, as a port or a script may give
// them. Every message it gives must be a whole channel message (a channel, data bytes
// below 128, a note-on with a velocity), the MIDI recording made of those messages must be
// a valid file, and a note-on after whatever came before must come out as itself: no
// input leaves the parser stuck. The same bytes cut into events, as a port receives them,
// with each event's system exclusive data left out before the parser (as the ports hand
// them over), must give the very same messages.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "midi/MidiParser.h"
#include "midi/SmfWriter.h"
#include "platform/kernel/MidiInbox.h"
#include "tests/midi/SmfReader.h"

using namespace tonlark;

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "MidiParserFuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// The bytes of a message as the organ would send or record it.
std::vector<std::uint8_t> Bytes(const MidiMessage& m) {
    static const std::uint8_t status[] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0};
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(status[static_cast<int>(m.kind)] | m.channel),
                                  m.data1};
    if (m.kind != MidiKind::ProgramChange && m.kind != MidiKind::ChannelPressure) out.push_back(m.data2);
    return out;
}

bool Same(const MidiMessage& a, const MidiMessage& b) {
    return a.kind == b.kind && a.channel == b.channel && a.data1 == b.data1 && a.data2 == b.data2;
}

// The messages of the bytes cut into events (their lengths from the bytes themselves, 1 to
// 8), each event's exclusive data left out, as a port hands them to the parser.
std::vector<MidiMessage> ThroughPort(const std::uint8_t* data, std::size_t size) {
    MidiParser parser;
    std::vector<MidiMessage> out;
    MidiMessage m;
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = std::min<std::size_t>(size - at, data[at] % 8 + 1);
        std::vector<std::uint8_t> kept(length);
        bool exclusiveData = false;
        kept.resize(plat::MidiWithoutExclusiveData(data + at, length, kept.data(), exclusiveData));
        for (std::uint8_t byte : kept)
            if (parser.Feed(byte, m)) out.push_back(m);
        at += length;
    }
    return out;
}

void Check(const MidiMessage& m) {
    if (m.channel > 15 || m.data1 > 127 || m.data2 > 127)
        Fail("a value out of range",
             std::to_string(m.channel) + " " + std::to_string(m.data1) + " " + std::to_string(m.data2));
    if (m.kind == MidiKind::NoteOn && m.data2 == 0) Fail("a note-on of velocity 0", "");
    if ((m.kind == MidiKind::ProgramChange || m.kind == MidiKind::ChannelPressure) && m.data2 != 0)
        Fail("a one-byte message with a second byte", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MidiParser parser;
    SmfWriter recording;
    recording.Start(0);
    MidiMessage m;
    std::vector<MidiMessage> whole;
    for (std::size_t i = 0; i < size; ++i) {
        if (!parser.Feed(data[i], m)) continue;
        Check(m);
        whole.push_back(m);
        const std::vector<std::uint8_t> bytes = Bytes(m);
        recording.Add(static_cast<std::uint32_t>(i), bytes.data(), bytes.size());
    }
    const std::vector<MidiMessage> port = ThroughPort(data, size);
    if (port.size() != whole.size())
        Fail("the port's events give other messages",
             std::to_string(port.size()) + " against " + std::to_string(whole.size()));
    for (std::size_t i = 0; i < whole.size(); ++i)
        if (!Same(port[i], whole[i]))
            Fail("the port's events give another message", "message " + std::to_string(i));
    // Whatever came before, a whole note-on is read as itself.
    const std::uint8_t tail[] = {0x93, 0x3C, 0x40};
    bool got = false;
    for (std::size_t i = 0; i < sizeof tail; ++i) {
        const bool done = parser.Feed(tail[i], m);
        if (done && i + 1 < sizeof tail) Fail("a message before the note-on's last byte", "");
        got = done;
    }
    if (!got || m.kind != MidiKind::NoteOn || m.channel != 3 || m.data1 != 0x3C || m.data2 != 0x40)
        Fail("the note-on after the input was not read", "");
    SmfFile file;
    const std::string problem = ReadSmf(recording.Finish(static_cast<std::uint32_t>(size)), file);
    if (!problem.empty()) Fail("the recording is not a valid file", problem);
    return 0;
}
