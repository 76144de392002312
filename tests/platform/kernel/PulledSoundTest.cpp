// The dropout watch of the pulled sound devices: a dropout is a period that starts later
// than the buffer covers after a period that carried sound; each is found once, with its
// length, and silence between notes is never one.
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/PulledSound.h"

namespace {

constexpr uint32_t Rate = 48000;
constexpr uint32_t Frames = 480;        // 10 ms periods
constexpr int64_t Period = 10'000'000;  // in ns

TEST(DropoutWatch, CountsOnlyLatePeriodsAfterSoundAndSaysEachOnce) {
    struct Step {
        int64_t startMs;  // when the period starts
        bool lastSound;   // the period before it carried sound
        bool dropout;     // what the watch must find
    };
    // One period of slack: a period may start up to 20 ms after the one before.
    const Step steps[] = {
        {0, false, false},                         // the first period: nothing before it
        {10, true, false},                         // on time
        {30, true, false},                         // late, but the buffer still covered it
        {55, true, true},                          // 25 ms after the last: 5 ms of sound missing
        {65, true, false},   {200, false, false},  // a long gap in silence: nothing was missing
        {210, false, false}, {400, true, true},    // sound, then the device stood still for 190 ms
    };
    plat::DropoutWatch watch;
    watch.Reset(Rate, 1);
    for (const Step& s : steps)
        EXPECT_EQ(watch.PeriodStarts(s.startMs * 1'000'000, Frames, s.lastSound), s.dropout) << s.startMs;
    EXPECT_EQ(watch.Count(), 2u);
    plat::Dropout d;
    ASSERT_TRUE(watch.Take(d));
    EXPECT_EQ(d.atNs, 55 * 1'000'000);
    EXPECT_EQ(d.lengthUs, 5000u);
    ASSERT_TRUE(watch.Take(d));
    EXPECT_EQ(d.atNs, 400 * 1'000'000);
    EXPECT_EQ(d.lengthUs, 170000u);
    EXPECT_FALSE(watch.Take(d)) << "each dropout is taken once";
}

TEST(DropoutWatch, AFullRingKeepsTheCount) {
    plat::DropoutWatch watch;
    watch.Reset(Rate, 1);
    for (int i = 0; i < 100; ++i) watch.Report(i * Period, 1000);
    EXPECT_EQ(watch.Count(), 100u);
    int taken = 0;
    for (plat::Dropout d; watch.Take(d);) ++taken;
    EXPECT_EQ(taken, 64) << "the details of the oldest 64";
    watch.Report(0, 1);
    plat::Dropout d;
    EXPECT_TRUE(watch.Take(d)) << "room again once taken";
}

}  // namespace
