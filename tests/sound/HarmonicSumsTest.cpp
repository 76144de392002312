#include "sound/HarmonicSums.h"

#include <random>

#include <gtest/gtest.h>

#include "sound/PatchTable.h"

using namespace tonlark;

namespace {

// floor(k x low / 2^20): what harmonic k carries into the top bits from the low 20.
int32_t Carry(int32_t k, uint32_t low) {
    return static_cast<int32_t>((static_cast<uint64_t>(k) * low) >> 20);
}

TEST(HarmonicSums, EveryLowValueCarriesAsTheStartOfItsInterval) {
    // Over all 2^20 low values: the slot names the interval, and the interval's start makes
    // the same five carries, so the table entry made at the start holds for every phase.
    for (uint32_t low = 0; low < (1u << 20); ++low) {
        const int32_t interval = Carry(3, low) + Carry(4, low) + Carry(5, low);
        ASSERT_GE(interval, 0);
        ASSERT_LT(interval, HarmonicIntervals);
        const uint32_t start = static_cast<uint32_t>(HarmonicIntervalStart[interval]);
        ASSERT_LE(start, low) << "low " << low;
        for (int32_t k = 1; k <= 5; ++k) {
            ASSERT_EQ(Carry(k, low), Carry(k, start)) << "low " << low << ", harmonic " << k;
        }
        for (uint32_t top : {0u, 1u, 682u, 1023u}) {
            const uint32_t phase = (top << 20) | low;
            ASSERT_EQ(HarmonicSlot(phase), top * HarmonicSlots + interval) << "phase " << phase;
            ASSERT_EQ(HarmonicSlotIn32Bits(phase), HarmonicSlot(phase)) << "phase " << phase;
        }
    }
}

TEST(HarmonicSums, TableEntryIsThePlainSumForEveryRow) {
    BuildWaveTables();
    std::mt19937 random(12);
    std::uniform_int_distribution<uint32_t> phases(0, (1u << 30) - 1);
    for (int32_t row = 0; row < PatchCount; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        int16_t weights[5];
        NormalisedWeights(PatchTable[row], weights);
        const int16_t* sums = HarmonicSumsFor(row);
        // Both ends of the range and of every interval, then random phases.
        for (uint32_t top : {0u, 1023u}) {
            for (int32_t i = 0; i < HarmonicIntervals; ++i) {
                const uint32_t start = static_cast<uint32_t>(HarmonicIntervalStart[i]);
                const uint32_t end = i + 1 < HarmonicIntervals
                                         ? static_cast<uint32_t>(HarmonicIntervalStart[i + 1]) - 1
                                         : (1u << 20) - 1;
                for (uint32_t low : {start, end}) {
                    const uint32_t p = (top << 20) | low;
                    ASSERT_EQ(sums[HarmonicSlot(p)], HarmonicSum(p, weights)) << "phase " << p;
                }
            }
        }
        for (int32_t n = 0; n < 200000; ++n) {
            const uint32_t p = phases(random);
            ASSERT_EQ(sums[HarmonicSlot(p)], HarmonicSum(p, weights)) << "phase " << p;
        }
    }
}

TEST(HarmonicSums, RowsWithTheSameHarmonicsShareATableAndOthersDoNot) {
    BuildWaveTables();
    // The piano and the church organ have the same harmonics.
    EXPECT_EQ(HarmonicSumsFor(0), HarmonicSumsFor(2));
    EXPECT_NE(HarmonicSumsFor(0), HarmonicSumsFor(1));
    EXPECT_NE(HarmonicSumsFor(3), HarmonicSumsFor(4));
}

}  // namespace
