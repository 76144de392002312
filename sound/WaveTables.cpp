#include "sound/WaveTables.h"

#include <cassert>
#include <cmath>
#include <mutex>

#include "sound/HarmonicSums.h"

namespace tonlark {

int32_t SineTable[WaveTableSize];
int32_t CosineTable[WaveTableSize];

void BuildWaveTables() {
    // Once: a later call, perhaps while a sound device reads the tables, changes nothing.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int32_t i = 0; i < WaveTableSize; ++i) {
            // The angle is i * 2pi * 2^-10, multiplied in this order in double precision.
            const double a = static_cast<double>(i) * 6.283185307179586 * 0.0009765625;
            CosineTable[i] = static_cast<int32_t>(std::cos(a) * 2147483647.0);
            SineTable[i] = static_cast<int32_t>(std::sin(a) * 2147483647.0);
        }
        // The harmonic sums are made from SineTable.
        BuildHarmonicSums();
    });
}

int32_t SineAt(int32_t phase) {
    assert(phase >= 0 && (phase >> 20) < WaveTableSize);
    return SineTable[phase >> 20];
}

int32_t CosineAt(int32_t phase) {
    assert(phase >= 0 && (phase >> 20) < WaveTableSize);
    return CosineTable[phase >> 20];
}

}  // namespace tonlark
