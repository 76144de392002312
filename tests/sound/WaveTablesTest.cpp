#include "sound/WaveTables.h"

#include <gtest/gtest.h>

using namespace tonlark;

namespace {

TEST(WaveTables, EntriesAreScaledByFullScaleAndTruncated) {
    BuildWaveTables();
    struct Case {
        const int32_t* table;
        const char* name;
        int32_t index;
        int32_t expected;
    };
    const Case cases[] = {
        {SineTable, "sine", 0, 0},
        {SineTable, "sine", 1, 13176711},
        {SineTable, "sine", 256, 2147483647},
        {SineTable, "sine", 512, 0},
        {SineTable, "sine", 768, -2147483647},
        {CosineTable, "cosine", 0, 2147483647},
        {CosineTable, "cosine", 256, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.table[c.index], c.expected) << c.name << " entry " << c.index;
    }
}

TEST(WaveTables, AtReadsTheTopTenBitsOfThePhase) {
    BuildWaveTables();
    EXPECT_EQ(SineAt(0), 0);
    EXPECT_EQ(SineAt((1 << 20) - 1), 0);       // still entry 0
    EXPECT_EQ(SineAt(1 << 20), 13176711);      // entry 1
    EXPECT_EQ(SineAt(256 << 20), 2147483647);  // a quarter cycle
    EXPECT_EQ(SineAt((1 << 30) - 1), SineTable[1023]);
    EXPECT_EQ(CosineAt(0), 2147483647);
    EXPECT_EQ(CosineAt(256 << 20), 0);
    EXPECT_EQ(CosineAt(512 << 20), CosineTable[512]);
}

}  // namespace
