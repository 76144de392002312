// The oscillator's five-harmonic sum, in its plain form and as a table per weight set.
//
// Harmonic k of a voice is read at index ((k x phase) >> 20) & 1023. Write the 30-bit phase
// as H x 2^20 + L, with H its top ten bits: then that index is (k x H + c_k) & 1023, where the
// carry c_k = floor(k x L / 2^20) says which k-th of the low range L lies in. The five carries
// change only at the points j x 2^20 / k (k up to 5), which cut the low range into ten
// intervals, so the whole weighted sum is a function of H and of the interval: 10 x 1024
// values per weight set, one table read per sample instead of five.
//
// The interval is found without comparisons: c3 + c4 + c5 rises by exactly one at each of the
// nine cut points (c2 changes only where c4 does), so it numbers the intervals 0 to 9, and
// 12 x H + c3 + c4 + c5 = (3p >> 20) + (p >> 18) + (5p >> 20) is the slot of the phase.
//
// The tables are built on the thread that starts notes, the first time a weight set is
// needed; afterwards they are only read.
#pragma once

#include <cstdint>

#include "sound/WaveTables.h"

namespace tonlark {

// The plain sum at phase p: harmonic k read at k times the phase (the product wraps modulo
// 2^32; only bits 20 to 29 pick the entry), each entry's top 16 bits weighted, summed in 32
// bits and scaled down by 2^15.
inline int32_t HarmonicSum(uint32_t p, const int16_t (&w)[5]) {
    const auto term = [](uint32_t kp, int16_t weight) {
        const int32_t s = SineTable[(kp >> 20) & 1023u] >> 16;
        return static_cast<uint32_t>(weight) * static_cast<uint32_t>(s);
    };
    const uint32_t sum = term(p, w[0]) + term(2 * p, w[1]) + term(3 * p, w[2]) + term(4 * p, w[3]) +
                         term(5 * p, w[4]);
    return static_cast<int32_t>(sum) >> 15;
}

// Slots per value of the phase's top ten bits: ten intervals, rounded up to 12 so that the
// slot is a sum of three shifted multiples of the phase. Slots 10 and 11 are never read.
inline constexpr int32_t HarmonicIntervals = 10;
inline constexpr int32_t HarmonicSlots = 12;
inline constexpr int32_t HarmonicTableLength = HarmonicSlots * WaveTableSize;

// Where each interval of the low 20 bits begins: 0 and the points j x 2^20 / k for k = 2 to 5,
// rounded up, in ascending order.
inline constexpr int32_t HarmonicIntervalStart[HarmonicIntervals] = {
    0, 209716, 262144, 349526, 419431, 524288, 629146, 699051, 786432, 838861,
};

// The slot of a 30-bit phase (below 2^30): 12 x (top ten bits) + the interval of the low 20
// bits.
constexpr uint32_t HarmonicSlot(uint32_t phase) {
    const uint64_t p = phase;
    return static_cast<uint32_t>((3 * p >> 20) + (p >> 18) + (5 * p >> 20));
}

// The same in 32-bit lanes, as the vector path computes it: 3p still fits, and
// (p + (p >> 2)) >> 18 is the floor of 5p / 2^20, since p + p/4 and its integer part lie
// between the same multiples of 2^18.
constexpr uint32_t HarmonicSlotIn32Bits(uint32_t phase) {
    return (3 * phase >> 20) + (phase >> 18) + ((phase + (phase >> 2)) >> 18);
}

// The sums of patch row `row`'s normalised weights, indexed by HarmonicSlot: entry s is
// HarmonicSum at every phase whose slot is s. Builds the table on first use (SineTable must
// be built), once whatever the threads; rows with the same harmonics share one table.
const int16_t* HarmonicSumsFor(int32_t row);

// Builds every table from SineTable (again, for one made before it); BuildWaveTables calls
// it, once, on the user-interface thread before any sound device plays.
void BuildHarmonicSums();

}  // namespace tonlark
