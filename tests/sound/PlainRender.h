// The plain form of Render, for the tests that hold the real one to it: every sounding voice
// stepped sample by sample with the five-read oscillator, summed and clipped to -32767 to
// 32767.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sound/Synth.h"

using namespace tonlark;

inline void PlainRender(Synth& synth, int16_t* samples, int32_t count) {
    bool quiet = true;
    for (int32_t i = 0; i < count; ++i) {
        int32_t sum = 0;
        for (Voice& v : synth.voices) {
            if (v.IsActive() || v.IsFading()) {
                sum += v.Step();
                quiet = false;
            }
        }
        samples[i] = static_cast<int16_t>(std::clamp(sum, -32767, 32767));
    }
    synth.silent = quiet;
}
