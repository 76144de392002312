// The MIDI byte-stream parser: running status, system exclusive and system common skipped,
// real-time bytes inside messages, stray data, velocity-0 note-ons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/MidiParser.h"

using namespace tonlark;

namespace {

// The kind's numeric value indexes the names, so their order must follow the enum's. The bytes
// 0x9F, 1, 2 read "on 15 1 2"; a one-byte message shows 0 as its second data value.
std::string Describe(const MidiMessage& m) {
    static const char* kinds[] = {"off", "on", "poly", "cc", "prog", "press", "bend"};
    return std::string(kinds[static_cast<int>(m.kind)]) + " " + std::to_string(m.channel) + " " +
           std::to_string(m.data1) + " " + std::to_string(m.data2);
}

// A new parser for each call keeps running status from leaking between cases. The one message
// object is reused, so it is turned into text as soon as Feed reports it complete.
std::vector<std::string> Parse(const std::vector<uint8_t>& bytes) {
    MidiParser parser;
    std::vector<std::string> got;
    MidiMessage m;
    for (uint8_t b : bytes)
        if (parser.Feed(b, m)) got.push_back(Describe(m));
    return got;
}

TEST(MidiParser, StreamsGiveTheirMessages) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<std::string> messages;
    };
    // In the running status case, 0x90 stays in force after its first pair, so 64, 90 is a second
    // note-on and 60, 0 becomes a note-off. In the exclusive case 0xF0 has cancelled that status,
    // so 61, 62 after 0xF7 are dropped until 0x80 arrives. Real-time bytes cancel nothing: 0xF8
    // between 0x90 and 60 leaves the note intact.
    const Case cases[] = {
        {"note on and off", {0x90, 60, 100, 0x80, 60, 64}, {"on 0 60 100", "off 0 60 64"}},
        {"channel 16", {0x9F, 1, 2}, {"on 15 1 2"}},
        {"velocity 0 is a note-off", {0x93, 60, 0}, {"off 3 60 0"}},
        {"running status", {0x90, 60, 100, 64, 90, 60, 0}, {"on 0 60 100", "on 0 64 90", "off 0 60 0"}},
        {"running status of one-byte messages", {0xC2, 5, 6}, {"prog 2 5 0", "prog 2 6 0"}},
        {"all kinds",
         {0xA0, 1, 2, 0xB1, 64, 127, 0xD2, 9, 0xE3, 0, 64},
         {"poly 0 1 2", "cc 1 64 127", "press 2 9 0", "bend 3 0 64"}},
        {"real time inside a message",
         {0x90, 0xF8, 60, 0xFE, 100, 0xFA, 62, 0xFF, 101},
         {"on 0 60 100", "on 0 62 101"}},
        {"exclusive skipped, running status ended",
         {0x90, 60, 100, 0xF0, 0x7E, 1, 2, 0xF7, 61, 62, 0x80, 60, 0},
         {"on 0 60 100", "off 0 60 0"}},
        {"exclusive without its end, ended by a status", {0xF0, 1, 2, 3, 0x90, 60, 1}, {"on 0 60 1"}},
        {"real time inside exclusive", {0xF0, 1, 0xF8, 2, 0xF7, 0x90, 1, 1}, {"on 0 1 1"}},
        {"system common skipped with its data",
         {0xF2, 0x10, 0x20, 0xF3, 5, 0xF1, 9, 0xF6, 0x90, 7, 8},
         {"on 0 7 8"}},
        {"system common ends running status", {0x90, 60, 100, 0xF6, 61, 62}, {"on 0 60 100"}},
        {"stray data at the start", {60, 100, 0x90, 60, 100}, {"on 0 60 100"}},
        {"a message cut short by the next status", {0x90, 60, 0x80, 61, 0}, {"off 0 61 0"}},
        {"undefined status bytes", {0xF4, 1, 0xF5, 2, 0xFD, 0xF9, 0x90, 3, 4}, {"on 0 3 4"}},
        {"end of exclusive alone", {0xF7, 60, 0x90, 60, 1}, {"on 0 60 1"}},
    };
    // Whole lists are compared, so an extra message fails a case just as a missing one does.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Parse(c.bytes), c.messages);
    }
}

// For channel messages the low four bits are the channel and do not change the length: 0xC5 and
// 0xDF both take one byte. The result is -1 for exclusive, whose length is open, for real time,
// and for 0x40, which is not a status byte.
TEST(MidiParser, DataLengths) {
    EXPECT_EQ(MidiDataLength(0x80), 2);
    EXPECT_EQ(MidiDataLength(0xC5), 1);
    EXPECT_EQ(MidiDataLength(0xDF), 1);
    EXPECT_EQ(MidiDataLength(0xEF), 2);
    EXPECT_EQ(MidiDataLength(0xF2), 2);
    EXPECT_EQ(MidiDataLength(0xF0), -1);
    EXPECT_EQ(MidiDataLength(0xF8), -1);
    EXPECT_EQ(MidiDataLength(0x40), -1);
}

}  // namespace
