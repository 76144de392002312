// The Standard MIDI File writer: a valid format-0 file with real timing, and notes still
// on ended before the end of the track.
#include <gtest/gtest.h>

#include "midi/SmfWriter.h"
#include "tests/midi/SmfReader.h"

using namespace tonlark;

namespace {

TEST(SmfWriter, WritesTimedEventsAndEndsHeldNotes) {
    SmfWriter w;
    w.Start(1000);
    const uint8_t program[] = {0xC0, 19};
    const uint8_t on60[] = {0x90, 60, 100};
    const uint8_t on64[] = {0x90, 64, 90};
    const uint8_t off60[] = {0x80, 60, 0};
    w.Add(1000, program, 2);
    w.Add(1100, on60, 3);
    w.Add(1100 + 200000, on64, 3);  // a delta of several bytes
    w.Add(1050, off60, 3);          // earlier than the last: the same time
    SmfFile f;
    ASSERT_EQ(ReadSmf(w.Finish(301500), f), "");
    EXPECT_EQ(f.format, 0);
    EXPECT_EQ(f.tracks, 1);
    EXPECT_EQ(f.division, 1000);
    ASSERT_EQ(f.events.size(), 7u);
    EXPECT_EQ(f.events[0].bytes, (std::vector<uint8_t>{0xFF, 0x51, 3, 0x0F, 0x42, 0x40}));  // 1 s a beat
    EXPECT_EQ(f.events[1].bytes, (std::vector<uint8_t>{0xC0, 19}));
    EXPECT_EQ(f.events[2].tick, 100u);
    EXPECT_EQ(f.events[3].tick, 200100u);
    EXPECT_EQ(f.events[4].tick, 200100u);
    EXPECT_EQ(f.events[4].bytes, (std::vector<uint8_t>{0x80, 60, 0}));
    // 64 was still on: the writer ends it at the close.
    EXPECT_EQ(f.events[5].tick, 300500u);
    EXPECT_EQ(f.events[5].bytes, (std::vector<uint8_t>{0x80, 64, 0}));
    EXPECT_EQ(f.events[6].bytes, (std::vector<uint8_t>{0xFF, 0x2F, 0}));
}

TEST(SmfWriter, RefusesWhatIsNotOneChannelMessage) {
    SmfWriter w;
    const uint8_t on[] = {0x90, 60, 100};
    w.Add(0, on, 3);  // before Start: nothing
    EXPECT_TRUE(w.Finish(0).empty());
    w.Start(0);
    const uint8_t bad[][3] = {{0x3C, 1, 2}, {0xF0, 1, 2}, {0x90, 0x80, 1}, {0xC0, 1, 2}};
    for (const auto& b : bad) w.Add(0, b, 3);
    w.Add(0, on, 2);  // cut short
    const uint8_t off[] = {0x80, 61, 0};
    const uint8_t off60[] = {0x80, 60, 0};
    w.Add(0, off, 3);  // ends nothing
    w.Add(0, on, 3);
    w.Add(0, on, 3);  // twice on: one key, one off at the end
    SmfFile f;
    ASSERT_EQ(ReadSmf(w.Finish(10), f), "");
    ASSERT_EQ(f.events.size(), 5u);
    EXPECT_EQ(f.events[3].bytes, (std::vector<uint8_t>{0x80, 60, 0}));
    EXPECT_EQ(f.events[3].tick, 10u);

    // A note-off ends its key however often it was started; a second off ends nothing.
    w.Start(0);
    w.Add(0, on, 3);
    w.Add(0, on, 3);
    w.Add(5, off60, 3);
    w.Add(6, off60, 3);
    SmfFile again;
    ASSERT_EQ(ReadSmf(w.Finish(10), again), "");
    ASSERT_EQ(again.events.size(), 5u);
    EXPECT_EQ(again.events[3].bytes, (std::vector<uint8_t>{0x80, 60, 0}));
    EXPECT_EQ(again.events[3].tick, 5u);
}

}  // namespace
