// One voice of the synthesiser: a note made of five harmonics read from SineTable, shaped by
// a quarter-sine attack, an exponential decay while held and an exponential release after
// it, plus an optional fade tail that carries the previous note's last sample out under a
// restart. All per-sample work is integer arithmetic on the members below. Step and
// Oscillate are the plain per-sample form; MixInto, which Render uses, gives the same samples
// and the same state from the patch's table of harmonic sums, a stretch of samples at a time.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sound/FixedMath.h"
#include "sound/HarmonicSums.h"
#include "sound/MixPath.h"
#include "sound/WaveTables.h"

namespace tonlark {

inline constexpr int32_t PhaseMask = (1 << 30) - 1;

// A release rate above this stops the note at once with a fade tail instead of decaying.
inline constexpr int32_t FastStopRate = 1000;

class Voice {
public:
    // Starts a note on this voice at the given sample rate. A voice that is still sounding
    // keeps its last sample as a fade tail under the new note. With sustain, a patch that
    // sustains (PatchSustains) keeps the level its attack reaches until the hold time ends
    // or the note is released, instead of decaying. Returns the voice's new start count.
    uint16_t Start(int8_t program, int8_t loudness, float frequencyHz, int32_t durationMs, int32_t rate,
                   bool sustain = false);

    // Ends the hold time now: the note continues at its release rate, or stops at once with
    // a fade tail when that rate is fast. Does nothing to a voice that is not sounding.
    void Release();

    // Makes the voice idle at once: no note and no tail. The rest of its state stays.
    void Stop();

    // Plays the note at ratio times the frequency it was started with (1.0: unbent); the
    // phase runs on, so the bend is heard from the next sample without a click.
    void Bend(double ratio);

    // One output sample; 0 and no change for an idle voice.
    int16_t Step();

    // One oscillator sample at the current phase; advances the phase.
    int32_t Oscillate();

    // Steps the voice count times, adding each output sample to mix[0..count), on the given
    // instruction-set path (which must be available). Gives the same samples and leaves the
    // same state as count calls of Step; stops early once the voice is idle.
    void MixInto(int32_t* mix, int32_t count, MixPath path);

    // The state as the synthesiser and the tests read it.
    bool IsActive() const { return active; }
    bool IsFading() const { return fading; }
    bool IsSounding() const { return active || fading; }
    int16_t GetAmplitude() const { return amplitude; }
    int32_t GetDurationSamples() const { return durationSamples; }
    int32_t GetAttackSamples() const { return attackSamples; }
    int32_t GetAttackStep() const { return attackStep; }
    int32_t GetDecayRate() const { return decayRate; }
    int32_t GetReleaseRate() const { return releaseRate; }
    int32_t GetPhaseStep() const { return phaseStep; }
    int16_t GetWeight(int32_t k) const { return weights[k]; }  // harmonic k + 1
    int32_t GetSampleCount() const { return sampleCount; }
    int16_t GetLastOutput() const { return lastOutput; }
    int32_t GetEnvelope() const { return envelope; }
    int16_t GetFadeSample() const { return fadeSample; }
    uint16_t GetStartCount() const { return startCount; }
    int32_t GetBasePhaseStep() const { return basePhaseStep; }
    // The hold time is over: the note was released or its duration passed.
    bool IsReleased() const { return sampleCount >= durationSamples; }
    // How loud the note is, in amplitude units: in its attack the level it rises to, after
    // it the envelope's.
    int32_t Level() const {
        return sampleCount < attackSamples && sampleCount < durationSamples ? amplitude : envelope >> 16;
    }

    // Equal when every member is; the tests compare the states two ways of mixing leave.
    bool operator==(const Voice&) const = default;

private:
    // Step with either oscillator: the plain five-harmonic sum or the patch's table.
    template <bool FromTable>
    int16_t StepWith();

    // Steady stretches for MixInto: how many of the next limit samples need neither the
    // attack, the hold end nor a fade tail, and the mixing of such a stretch. The MixSteady
    // forms stop early after the sample in which the note ends; they return the samples done.
    int32_t SteadyLength(int32_t limit) const;
    int32_t MixSteady(int32_t* mix, int32_t length);
    int32_t MixSteadyAvx2(int32_t* mix, int32_t length);

    // Attack stretches for MixInto: how many of the next limit samples lie in the attack of
    // a voice without a tail, and the mixing of such a stretch, which always completes.
    int32_t AttackLength(int32_t limit) const;
    void MixAttack(int32_t* mix, int32_t length);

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
    int32_t basePhaseStep = 0;    // phaseStep of the note unbent, as Start computed it
    // Borrowed: the sums of `weights` by HarmonicSlot (HarmonicSums.h), set by Start.
    const int16_t* harmonicSums = nullptr;
};

inline int32_t Voice::Oscillate() {
    const uint32_t p = static_cast<uint32_t>(phase);
    phase = static_cast<int32_t>((p + static_cast<uint32_t>(phaseStep)) & PhaseMask);
    return HarmonicSum(p, weights);
}

inline int16_t Voice::Step() { return StepWith<false>(); }

template <bool FromTable>
inline int16_t Voice::StepWith() {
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

        int32_t s;
        if constexpr (FromTable) {
            const uint32_t p = static_cast<uint32_t>(phase);
            phase = static_cast<int32_t>((p + static_cast<uint32_t>(phaseStep)) & PhaseMask);
            s = harmonicSums[HarmonicSlot(p)];
        } else {
            s = Oscillate();
        }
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

inline int32_t Voice::SteadyLength(int32_t limit) const {
    // Steady: sounding without a tail, past the attack, and the hold end not reached within
    // the run. The sample counts of the run are sampleCount + 1 onward.
    if (!active || fading) {
        return 0;
    }
    const int32_t next = sampleCount;  // the run's first count is next + 1
    const int64_t first = static_cast<int64_t>(next) + 1;
    if (first < attackSamples && first < durationSamples) {
        return 0;
    }
    int32_t length = limit;
    if (durationSamples > next) {
        length = std::min(length, durationSamples - next - 1);
    }
    return std::min(length, INT32_MAX - next);  // the count does not wrap within a run
}

inline int32_t Voice::MixSteady(int32_t* mix, int32_t length) {
    // The same arithmetic as Step for a steady voice, with the state held in locals. The
    // envelope changes only on samples whose count is a multiple of 4, so the run goes in
    // groups that end on such a sample: the plain samples of a group share one envelope.
    using fixed::Add32;
    using fixed::Mul32;
    using fixed::Sub32;
    int32_t n = sampleCount;
    int32_t env = envelope;
    uint32_t p = static_cast<uint32_t>(phase);
    const uint32_t step = static_cast<uint32_t>(phaseStep);
    const int32_t rate = decayRate;
    const int16_t* sums = harmonicSums;
    int32_t out = lastOutput;
    int32_t done = 0;
    bool sounding = true;

    // A table sum lies within +-32767 and a level (envelope >> 16) within 16 bits, so
    // (s x level) >> 15 needs neither the wrapping product nor Step's truncation to 16 bits.
    const auto sample = [&](int32_t level) {
        const int32_t s = sums[HarmonicSlot(p)];
        p = (p + step) & PhaseMask;
        out = (s * level) >> 15;
        mix[done] += out;
        ++done;
    };

    while (done < length) {
        const int32_t toDecay = 4 - (n & 3);  // samples up to the next multiple of 4
        if (toDecay == 4 && length - done >= 4) {
            // A whole group.
            const int32_t level = env >> 16;
            sample(level);
            sample(level);
            sample(level);
            env = Sub32(env, Mul32(rate, level));
            sample(env >> 16);
            n = Add32(n, 4);
        } else if (toDecay > length - done) {
            // The run ends before the next decay sample.
            const int32_t rest = length - done;
            const int32_t level = env >> 16;
            while (done < length) {
                sample(level);
            }
            n = Add32(n, rest);
            break;
        } else {
            // The end of a group begun before the run.
            const int32_t level = env >> 16;
            for (int32_t i = 1; i < toDecay; ++i) {
                sample(level);
            }
            env = Sub32(env, Mul32(rate, level));
            sample(env >> 16);
            n = Add32(n, toDecay);
        }
        if (env < 65536) {
            sounding = false;
            break;
        }
    }
    sampleCount = n;
    envelope = env;
    phase = static_cast<int32_t>(p);
    lastOutput = static_cast<int16_t>(out);
    active = sounding;
    return done;
}

inline int32_t Voice::AttackLength(int32_t limit) const {
    // The attack runs while the count stays below both the attack and the hold time.
    if (!active || fading) {
        return 0;
    }
    const int64_t end = std::min(attackSamples, durationSamples);  // first count past it
    return static_cast<int32_t>(std::clamp<int64_t>(end - 1 - sampleCount, 0, limit));
}

inline void Voice::MixAttack(int32_t* mix, int32_t length) {
    // Step's attack with the table oscillator, the state held in locals. Neither the decay
    // nor the hold end can come within the stretch, so the voice sounds on after it.
    using fixed::Add32;
    using fixed::Mul32;
    int32_t n = sampleCount;
    int32_t env = envelope;
    uint32_t p = static_cast<uint32_t>(phase);
    const uint32_t step = static_cast<uint32_t>(phaseStep);
    const int16_t* sums = harmonicSums;
    int32_t out = lastOutput;
    for (int32_t i = 0; i < length; ++i) {
        n = Add32(n, 1);
        const int32_t index = (Mul32(n, attackStep) >> 20) & 1023;
        env = Mul32(amplitude, SineTable[index] >> 15);
        const int32_t s = sums[HarmonicSlot(p)];
        p = (p + step) & PhaseMask;
        out = static_cast<int16_t>(Mul32(s, env >> 16) >> 15);
        mix[i] += out;
    }
    sampleCount = n;
    envelope = env;
    phase = static_cast<int32_t>(p);
    lastOutput = static_cast<int16_t>(out);
}

}  // namespace tonlark
