#include "app/TickTimer.h"

#include <gtest/gtest.h>

namespace {

// The fake millisecond count the timers under test read.
uint32_t fakeNow = 0;
uint32_t FakeClock() { return fakeNow; }

TEST(TickTimer, TickReturnsTheTimeSinceThePreviousTick) {
    struct Case {
        uint32_t last;
        uint32_t now;
        uint32_t elapsed;
    };
    const Case cases[] = {
        {0, 0, 0},           {0, 1234, 1234},              // first Tick counts from 0
        {1000, 1100, 100},   {0xFFFFFFF0u, 0x10u, 0x20u},  // across the 2^32 wrap
        {0xFFFFFFFFu, 0, 1}, {5, 4, 0xFFFFFFFFu},          // a clock that went back a step wraps too
    };
    for (const Case& c : cases) {
        TickTimer timer(FakeClock);
        timer.last = c.last;
        fakeNow = c.now;
        EXPECT_EQ(timer.Tick(), c.elapsed) << "last " << c.last << ", now " << c.now;
        EXPECT_EQ(timer.last, c.now) << "last " << c.last << ", now " << c.now;
    }
}

TEST(TickTimer, SuccessiveTicksSumToTheTotalAcrossTheWrap) {
    TickTimer timer;
    EXPECT_EQ(timer.last, 0u);
    EXPECT_EQ(timer.Tick(), 0u);  // no clock yet: reads nothing
    timer.SetClock(FakeClock);
    fakeNow = 0xFFFFFF00u;
    timer.Tick();
    uint64_t total = 0;
    for (int i = 0; i < 10; ++i) {
        fakeNow += 100;
        total += timer.Tick();
    }
    EXPECT_EQ(total, 1000u);
    EXPECT_EQ(TickTimer::TicksPerSecond(), 1000u);
}

}  // namespace
