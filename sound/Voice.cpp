#include "sound/Voice.h"

#include "sound/PatchTable.h"

using fixed::Mul32;

uint16_t Voice::Start(int8_t program, int8_t loudness, float frequencyHz, int32_t durationMs,
                      int32_t rate)
{
    // Click-free retrigger: the old note's last sample fades out under the new one. A tail
    // already running on an idle voice simply continues.
    if (active) {
        fading = true;
        fadeSample = lastOutput;
    }
    active = true;

    // The envelope is left as it is; the attack sets it from the first sample on.
    sampleCount = 0;
    phase = 0;

    // Loudness code: low 4 bits are the mantissa, the next 3 the exponent; bit 7 is ignored.
    const int32_t m = loudness & 15;
    const int32_t e = (loudness >> 4) & 7;
    amplitude = static_cast<int16_t>((16 + m) << (e + 3));

    // q * 131 / 131072, close to q / 1000.
    const int32_t q = Mul32(durationMs, rate);
    durationSamples = (q >> 17) + (q >> 16) + (q >> 10);

    const InstrumentPatch& patch = PatchTable[NearestPatchRow(program)];
    attackSamples = (Mul32(patch.attack, rate) >> 10) + 1;
    attackStep = 268435456 / attackSamples;
    decayRate = 1342177280 / Mul32(patch.decay, rate);
    releaseRate = 1342177280 / Mul32(patch.release, rate);

    int32_t total = 0;
    for (int16_t h : patch.harmonics) {
        total += h;
    }
    for (int32_t k = 0; k < 5; ++k) {
        weights[k] = static_cast<int16_t>(Mul32(patch.harmonics[k], 32767) / total);
    }

    // Single precision throughout, truncated toward zero.
    phaseStep = static_cast<int32_t>(frequencyHz * 1073741824.0f / static_cast<float>(rate));

    startCount = static_cast<uint16_t>(startCount + 1);
    return startCount;
}

void Voice::Release()
{
    if (!active) {
        return;
    }
    // The attack ends, the end-of-hold switch never fires for this note, and the voice
    // counts as long-running when a voice is stolen.
    sampleCount = durationSamples;
    decayRate = releaseRate;
    if (releaseRate > FastStopRate) {
        active = false;
        fading = true;
        fadeSample = lastOutput;
    }
}
