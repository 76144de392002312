// The velocity curve and the nearest instrument of a program change.
#include <gtest/gtest.h>

#include <cmath>

#include "keyboard/Instruments.h"
#include "midi/MidiMapping.h"

using namespace tonlark;

namespace {

TEST(MidiMapping, VelocityCurveIsASquareLawUpToATapsLoudness) {
    const int cases[][2] = {{127, 120}, {100, 109}, {64, 88}, {32, 56}, {16, 24},
                            {10, 3},    {9, 0},     {1, 0},   {0, 0},   {200, 120}};
    for (const auto& c : cases) EXPECT_EQ(VelocityLoudness(c[0]), c[1]) << "velocity " << c[0];
    // Never falls as the velocity rises; 16 loudness steps double the amplitude, so twice
    // the velocity is four times the amplitude: 32 steps.
    for (int v = 1; v < 127; ++v) EXPECT_LE(VelocityLoudness(v), VelocityLoudness(v + 1)) << v;
    EXPECT_NEAR(VelocityLoudness(120) - VelocityLoudness(60), 32, 1);
}

TEST(MidiMapping, ProgramChangePicksTheNearestInstrument) {
    const int cases[][2] = {{0, 0},   {4, 0},   {5, 0},   {6, 10},  {10, 10}, {15, 19},  {14, 10},
                            {20, 19}, {21, 21}, {23, 21}, {24, 26}, {33, 26}, {34, 40},  {52, 40},
                            {53, 64}, {69, 73}, {75, 73}, {76, 78}, {98, 78}, {99, 118}, {127, 118}};
    for (const auto& c : cases) {
        const int row = NearestInstrument(c[0]);
        ASSERT_GE(row, 0);
        ASSERT_LT(row, InstrumentCommandCount);
        EXPECT_EQ(InstrumentCommands[row].program, c[1]) << "program " << c[0];
    }
}

}  // namespace
