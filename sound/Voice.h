// One voice of the synthesiser: a note made of five harmonics read from SineTable, shaped by
// a quarter-sine attack, an exponential decay while held and an exponential release after
// it, plus an optional fade tail that carries the previous note's last sample out under a
// restart. All per-sample work is integer arithmetic on the members below; Step and
// Oscillate are inline because Render calls them for every sample of every sounding voice.
#pragma once

#include <cstdint>

#include "sound/FixedMath.h"
#include "sound/WaveTables.h"

class Voice {
public:
    // Starts a note on this voice at the given sample rate. A voice that is still sounding
    // keeps its last sample as a fade tail under the new note. Returns the voice's new
    // start count.
    uint16_t Start(int8_t program, int8_t loudness, float frequencyHz, int32_t durationMs,
                   int32_t rate);

    // Ends the hold time now: the note continues at its release rate, or stops at once with
    // a fade tail when that rate is fast. Does nothing to a voice that is not sounding.
    void Release();

    // One output sample; 0 and no change for an idle voice.
    int16_t Step();

    // One oscillator sample at the current phase; advances the phase.
    int32_t Oscillate();

    // Steps the voice count times, adding each output sample to mix[0..count). Gives the same
    // samples as count calls of Step; stops early once the voice is idle.
    void MixInto(int32_t* mix, int32_t count);

    bool active = false;          // the note sounds: envelope runs, oscillator is summed
    bool fading = false;          // a fade tail is still being added to the output
    int16_t amplitude = 0;        // peak amplitude from the loudness code, 128 to 31744
    int32_t durationSamples = 0;  // hold time in samples
    int32_t attackSamples = 0;    // attack length in samples, at least 1
    int32_t attackStep = 0;       // 2^28 / attackSamples: attack table step in 2^-30 cycles
    int32_t decayRate = 0;        // envelope loses decayRate/65536 of itself every 4th sample
    int32_t releaseRate = 0;      // decay rate taken over at the end of the hold time
    int32_t phaseStep = 0;        // phase increment per sample, 2^30 = one cycle
    int16_t weights[5] = {};      // normalised harmonic weights, summing to at most 32767
    int32_t sampleCount = 0;      // samples stepped since the start; Release sets it to the hold
    int16_t lastOutput = 0;       // most recent output sample
    int32_t envelope = 0;         // 16.16 fixed point, integer part in amplitude units
    int16_t fadeSample = 0;       // current value of the fade tail
    int32_t phase = 0;            // oscillator phase, 30 bits used
    uint16_t startCount = 0;      // note starts on this voice, wrapping at 65536
};

inline constexpr int32_t PhaseMask = (1 << 30) - 1;

// A release rate above this stops the note at once with a fade tail instead of decaying.
inline constexpr int32_t FastStopRate = 1000;

inline int32_t Voice::Oscillate()
{
    // Harmonic k is read at k times the phase; the product wraps modulo 2^32 and only
    // bits 20 to 29 pick the entry.
    const uint32_t p = static_cast<uint32_t>(phase);
    uint32_t sum = 0;
    for (uint32_t k = 0; k < 5; ++k) {
        const uint32_t index = (((k + 1) * p) >> 20) & 1023u;
        const int32_t s = SineTable[index] >> 16;
        sum += static_cast<uint32_t>(weights[k]) * static_cast<uint32_t>(s);
    }
    phase = static_cast<int32_t>((p + static_cast<uint32_t>(phaseStep)) & PhaseMask);
    return static_cast<int32_t>(sum) >> 15;
}

inline int16_t Voice::Step()
{
    using fixed::Add32;
    using fixed::Mul32;
    using fixed::Sub32;

    if (!active && !fading) {
        return 0;
    }
    sampleCount = Add32(sampleCount, 1);
    const int32_t n = sampleCount;

    int32_t tail = 0;
    if (fading) {
        fadeSample = static_cast<int16_t>(fadeSample * 31 / 32);
        if (fadeSample == 0) {
            fading = false;
        }
        tail = fadeSample;
    }

    int32_t out = tail;
    if (active) {
        if (n < attackSamples && n < durationSamples) {
            const int32_t index = (Mul32(n, attackStep) >> 20) & 1023;
            envelope = Mul32(amplitude, SineTable[index] >> 15);
        } else if ((n & 3) == 0) {
            envelope = Sub32(envelope, Mul32(decayRate, envelope >> 16));
            if (envelope < 65536) {
                active = false;
            }
        }

        const int32_t s = Oscillate();
        out = Add32(tail, Mul32(s, envelope >> 16) >> 15);

        if (n == durationSamples) {
            if (releaseRate > FastStopRate) {
                active = false;
                fading = true;
                fadeSample = static_cast<int16_t>(out);
            } else {
                decayRate = releaseRate;
            }
        }
    }

    lastOutput = static_cast<int16_t>(out);
    return lastOutput;
}

inline void Voice::MixInto(int32_t* mix, int32_t count)
{
    // Work on a local copy so that the state stays in registers: the mix buffer cannot
    // alias it.
    Voice v = *this;
    for (int32_t i = 0; i < count; ++i) {
        if (!v.active && !v.fading) {
            break;
        }
        mix[i] += v.Step();
    }
    *this = v;
}
