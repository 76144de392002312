#include "sound/HarmonicSums.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <mutex>

#include "sound/PatchTable.h"

namespace tonlark {

namespace {

// One table per patch row; only the first row of each set of equal harmonics is built and
// used. A table is built once, whichever thread asks first (the user-interface thread's and
// the sound device's synthesisers both start voices); BuildWaveTables builds them all
// before any device plays, so that a device's first note never waits.
int16_t sums[PatchCount][HarmonicTableLength];
std::once_flag builtOnce[PatchCount];

// The first row whose harmonics equal those of `row`.
int32_t SharedRow(int32_t row) {
    for (int32_t r = 0; r < row; ++r) {
        if (std::equal(std::begin(PatchTable[r].harmonics), std::end(PatchTable[r].harmonics),
                       std::begin(PatchTable[row].harmonics))) {
            return r;
        }
    }
    return row;
}

void Build(int32_t row) {
    int16_t weights[5];
    NormalisedWeights(PatchTable[row], weights);
    int16_t* table = sums[row];
    std::fill(table, table + HarmonicTableLength, int16_t{0});
    for (int32_t top = 0; top < WaveTableSize; ++top) {
        for (int32_t i = 0; i < HarmonicIntervals; ++i) {
            const uint32_t low = static_cast<uint32_t>(HarmonicIntervalStart[i]);
            const uint32_t phase = (static_cast<uint32_t>(top) << 20) | low;
            assert(HarmonicSlot(phase) == static_cast<uint32_t>(top * HarmonicSlots + i));
            // The weights are not negative and sum to at most 32767, and every entry's top half
            // lies within 16 bits, so the sum scaled down by 2^15 does too.
            table[top * HarmonicSlots + i] = static_cast<int16_t>(HarmonicSum(phase, weights));
        }
    }
}

}  // namespace

const int16_t* HarmonicSumsFor(int32_t row) {
    assert(row >= 0 && row < PatchCount);
    const int32_t shared = SharedRow(row);
    std::call_once(builtOnce[shared], Build, shared);
    return sums[shared];
}

void BuildHarmonicSums() {
    for (int32_t row = 0; row < PatchCount; ++row) {
        if (SharedRow(row) != row) {
            continue;
        }
        bool fresh = false;
        std::call_once(builtOnce[row], [row, &fresh] {
            Build(row);
            fresh = true;
        });
        // A table asked for before SineTable was built is made again from it; no device
        // plays yet.
        if (!fresh) {
            Build(row);
        }
    }
}

}  // namespace tonlark
