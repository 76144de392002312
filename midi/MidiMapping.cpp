/*
 * Turns a velocity into a loudness by a clamped logarithm, and a program number into a table row
 * by a linear search; neither function keeps state.
 */
#include "midi/MidiMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "keyboard/Instruments.h"

namespace tonlark {

int32_t VelocityLoudness(int32_t velocity) {
    // log2 has no finite result for zero or below.
    if (velocity <= 0) return 0;
    velocity = std::min(velocity, 127);
    const double loudness = 120.0 + 32.0 * std::log2(velocity / 127.0);
    return std::clamp(static_cast<int32_t>(std::lround(loudness)), 0, 120);
}

int32_t NearestInstrument(int32_t program) {
    int32_t best = 0;
    for (int32_t row = 1; row < InstrumentCommandCount; ++row) {
        const int32_t d = std::abs(InstrumentCommands[row].program - program);
        const int32_t bestD = std::abs(InstrumentCommands[best].program - program);
        // Rows may stand in any order; among rows with the same program the first one stays.
        if (d < bestD || (d == bestD && InstrumentCommands[row].program < InstrumentCommands[best].program))
            best = row;
    }
    return best;
}

}  // namespace tonlark
