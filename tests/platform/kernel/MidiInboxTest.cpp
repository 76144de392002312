// The MIDI inbox: the ring from a port's thread to the main loop.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/kernel/MidiInbox.h"
#include "platform/kernel/UiWake.h"

namespace {

// The inbox hands bytes over whole messages at a time, and a flood drops note starts
// first, so that the ends of the notes let in still fit.
TEST(MidiInbox, AFloodDropsNoteStartsBeforeTheirEnds) {
    plat::MidiInboxReset();
    const uint8_t on[] = {0x90, 60, 100};
    const uint8_t off[] = {0x80, 60, 0};
    size_t ons = 0;
    while (plat::MidiInboxPush(on, 3)) ++ons;
    const size_t free = plat::MidiInboxCapacity - 3 * ons;
    EXPECT_GE(free, plat::MidiInboxCapacity / 4) << "a quarter kept for what is not a note's start";
    EXPECT_LT(free, plat::MidiInboxCapacity / 4 + 3);
    size_t offs = 0;
    while (plat::MidiInboxPush(off, 3)) ++offs;
    EXPECT_EQ(offs, free / 3) << "room for the ends";
    EXPECT_EQ(plat::MidiInboxDropped(), 2u);
    std::vector<uint8_t> out(plat::MidiInboxCapacity);
    EXPECT_EQ(plat::MidiInboxTake(out.data(), out.size()), (ons + offs) * 3);
    EXPECT_EQ(plat::MidiInboxPending(), 0u);
    plat::MidiInboxReset();
}

// Every message put in (or dropped) asks the user-interface thread to look, without waking
// anything itself: a sound device's thread pushes in the middle of its period.
TEST(MidiInbox, EveryPushAsksTheUserInterfaceToLook) {
    plat::MidiInboxReset();
    const uint8_t on[] = {0x90, 60, 100};
    uint64_t before = plat::UiWakeRequests();
    ASSERT_TRUE(plat::MidiInboxPush(on, 3));
    EXPECT_GT(plat::UiWakeRequests(), before);
    while (plat::MidiInboxPush(on, 3)) {
    }
    before = plat::UiWakeRequests();
    EXPECT_FALSE(plat::MidiInboxPush(on, 3));
    EXPECT_GT(plat::UiWakeRequests(), before) << "a drop is news too: it is reported";
    plat::MidiInboxReset();
}

}  // namespace
