// The shared wave tables: one period of sine and cosine in 1024 Q31 entries, scaled by
// 2^31 - 1 and truncated toward zero. BuildWaveTables fills them once at start-up, before
// the first Render; afterwards they are only read. The voices read SineTable alone;
// CosineTable exists for CosineAt.
#pragma once

#include <cstdint>

namespace tonlark {

inline constexpr int32_t WaveTableSize = 1024;

extern int32_t SineTable[WaveTableSize];
extern int32_t CosineTable[WaveTableSize];

void BuildWaveTables();

// Table entry at a 30-bit phase (2^30 = one cycle), index phase >> 20. The index is not
// masked: the phase must lie in 0 to 2^30 - 1.
int32_t SineAt(int32_t phase);
int32_t CosineAt(int32_t phase);

}  // namespace tonlark
