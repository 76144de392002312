#include "sound/Voice.h"

#include <cassert>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "sound/PatchTable.h"

namespace tonlark {

using fixed::Mul32;

uint16_t Voice::Start(int8_t program, int8_t loudness, float frequencyHz, int32_t durationMs, int32_t rate,
                      bool sustain) {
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

    const int32_t row = NearestPatchRow(program);
    const InstrumentPatch& patch = PatchTable[row];
    attackSamples = (Mul32(patch.attack, rate) >> 10) + 1;
    attackStep = 268435456 / attackSamples;
    // A sustained note's envelope loses nothing until its release rate takes over.
    decayRate = sustain && PatchSustains(row) ? 0 : 1342177280 / Mul32(patch.decay, rate);
    releaseRate = 1342177280 / Mul32(patch.release, rate);

    NormalisedWeights(patch, weights);
    harmonicSums = HarmonicSumsFor(row);

    // Single precision throughout, truncated toward zero.
    phaseStep = static_cast<int32_t>(frequencyHz * 1073741824.0f / static_cast<float>(rate));
    basePhaseStep = phaseStep;

    startCount = static_cast<uint16_t>(startCount + 1);
    return startCount;
}

void Voice::Release() {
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

void Voice::Stop() {
    active = false;
    fading = false;
}

void Voice::Bend(double ratio) {
    // Kept below one cycle a sample, where the phase arithmetic holds.
    const double step = std::clamp(static_cast<double>(basePhaseStep) * ratio, 0.0,
                                   static_cast<double>(PhaseMask));
    phaseStep = ratio == 1.0 ? basePhaseStep : static_cast<int32_t>(step);
}

void Voice::MixInto(int32_t* mix, int32_t count, MixPath path) {
    // Work on a local copy so that the state stays in registers: the mix buffer cannot
    // alias it. Steady and attack stretches take the short loops; every other sample (hold
    // end, fade tail) goes through Step's arithmetic with the table oscillator.
    assert(path != MixPath::Best && MixPathAvailable(path));
    Voice v = *this;
    int32_t i = 0;
    while (i < count && (v.active || v.fading)) {
        if (const int32_t length = v.SteadyLength(count - i); length > 0) {
            i += path == MixPath::Avx2 ? v.MixSteadyAvx2(mix + i, length) : v.MixSteady(mix + i, length);
        } else if (const int32_t attack = v.AttackLength(count - i); attack > 0) {
            v.MixAttack(mix + i, attack);
            i += attack;
        } else {
            mix[i] += v.StepWith<true>();
            ++i;
        }
    }
    *this = v;
}

#if defined(__x86_64__)

__attribute__((target("avx2"))) int32_t Voice::MixSteadyAvx2(int32_t* mix, int32_t length) {
    // MixSteady eight samples at a time. The scalar form first runs up to the next decay
    // sample, so that each group of eight holds two whole groups of four: counts 4j + 1 to
    // 4j + 8, whose levels are three at the envelope before, four after the first decay and
    // one after the second. The envelope is stepped in scalar code ahead of the samples; a
    // group in which the note would end, and the last few samples of the run, go back to the
    // scalar form, which ends the note exactly as Step does.
    using fixed::Sub32;
    int32_t done = MixSteady(mix, std::min(length, (4 - (sampleCount & 3)) & 3));
    if (!active) {
        return done;
    }

    int32_t n = sampleCount;
    int32_t env = envelope;
    uint32_t p = static_cast<uint32_t>(phase);
    const uint32_t step = static_cast<uint32_t>(phaseStep);
    const int32_t rate = decayRate;
    const int16_t* table = harmonicSums;

    const __m256i mask = _mm256_set1_epi32(PhaseMask);
    const __m256i step8 = _mm256_set1_epi32(static_cast<int32_t>(8u * step));
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 1, 2);
    __m256i phases = _mm256_and_si256(
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(p)),
                         _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                            _mm256_set1_epi32(static_cast<int32_t>(step)))),
        mask);
    __m256i out = _mm256_setzero_si256();
    bool mixed = false;

    while (length - done >= 8) {
        const int32_t env1 = Sub32(env, Mul32(rate, env >> 16));
        if (env1 < 65536) {
            break;
        }
        const int32_t env2 = Sub32(env1, Mul32(rate, env1 >> 16));
        if (env2 < 65536) {
            break;
        }
        // Each sample's level (envelope >> 16) in the bottom half of its lane, 0 above.
        const __m128i three = _mm_setr_epi32(env, env1, env2, 0);
        const __m256i levels = _mm256_srli_epi32(
            _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(three), spread), 16);

        // HarmonicSlotIn32Bits: (3p >> 20) + (p >> 18) + ((p + (p >> 2)) >> 18).
        const __m256i slot = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_srli_epi32(_mm256_add_epi32(phases, _mm256_slli_epi32(phases, 1)), 20),
                             _mm256_srli_epi32(phases, 18)),
            _mm256_srli_epi32(_mm256_add_epi32(phases, _mm256_srli_epi32(phases, 2)), 18));
        // Eight loads by hand: on some processors with AVX2 its gathers are slower than this.
        const __m128i slotLow = _mm256_castsi256_si128(slot);
        const __m128i slotHigh = _mm256_extracti128_si256(slot, 1);
        const uint64_t s01 = static_cast<uint64_t>(_mm_cvtsi128_si64(slotLow));
        const uint64_t s23 = static_cast<uint64_t>(_mm_extract_epi64(slotLow, 1));
        const uint64_t s45 = static_cast<uint64_t>(_mm_cvtsi128_si64(slotHigh));
        const uint64_t s67 = static_cast<uint64_t>(_mm_extract_epi64(slotHigh, 1));
        __m128i first = _mm_cvtsi32_si128(static_cast<uint16_t>(table[s01 & 0xFFFFFFFFu]));
        __m128i second = _mm_cvtsi32_si128(static_cast<uint16_t>(table[s45 & 0xFFFFFFFFu]));
        first = _mm_insert_epi16(first, table[s01 >> 32], 1);
        second = _mm_insert_epi16(second, table[s45 >> 32], 1);
        first = _mm_insert_epi16(first, table[s23 & 0xFFFFFFFFu], 2);
        second = _mm_insert_epi16(second, table[s67 & 0xFFFFFFFFu], 2);
        first = _mm_insert_epi16(first, table[s23 >> 32], 3);
        second = _mm_insert_epi16(second, table[s67 >> 32], 3);
        const __m256i sums32 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(first, second));

        // The bottom halves multiplied, the top ones (the sum's sign) times 0: each lane holds
        // s x level exactly, for any 16-bit level. (s x level) >> 15 then lies in 16 bits,
        // since |s| <= 32767, so Step's truncation to 16 bits changes nothing.
        out = _mm256_srai_epi32(_mm256_madd_epi16(sums32, levels), 15);
        __m256i* target = reinterpret_cast<__m256i*>(mix + done);
        _mm256_storeu_si256(target, _mm256_add_epi32(_mm256_loadu_si256(target), out));

        phases = _mm256_and_si256(_mm256_add_epi32(phases, step8), mask);
        p = (p + 8u * step) & PhaseMask;
        n = fixed::Add32(n, 8);
        env = env2;
        done += 8;
        mixed = true;
    }

    sampleCount = n;
    envelope = env;
    phase = static_cast<int32_t>(p);
    if (mixed) {
        lastOutput = static_cast<int16_t>(_mm256_extract_epi32(out, 7));
    }
    if (done < length) {
        done += MixSteady(mix + done, length - done);
    }
    return done;
}

#elif defined(__wasm_simd128__)

int32_t Voice::MixSteadyAvx2(int32_t* mix, int32_t length) {
    // The vector path on WebAssembly's 128-bit vectors: the arithmetic of the AVX2 form four
    // samples at a time, a group of four a step (counts 4j + 1 to 4j + 4: three samples at
    // the envelope before, one after its decay).
    using fixed::Sub32;
    int32_t done = MixSteady(mix, std::min(length, (4 - (sampleCount & 3)) & 3));
    if (!active) {
        return done;
    }

    int32_t n = sampleCount;
    int32_t env = envelope;
    uint32_t p = static_cast<uint32_t>(phase);
    const uint32_t step = static_cast<uint32_t>(phaseStep);
    const int32_t rate = decayRate;
    const int16_t* table = harmonicSums;

    const v128_t mask = wasm_i32x4_splat(PhaseMask);
    const v128_t step4 = wasm_i32x4_splat(static_cast<int32_t>(4u * step));
    v128_t phases = wasm_v128_and(
        wasm_i32x4_add(
            wasm_i32x4_splat(static_cast<int32_t>(p)),
            wasm_i32x4_mul(wasm_i32x4_make(0, 1, 2, 3), wasm_i32x4_splat(static_cast<int32_t>(step)))),
        mask);
    v128_t out = wasm_i32x4_splat(0);
    bool mixed = false;

    const auto group = [&](int32_t levelBefore, int32_t levelAfter) {
        const v128_t levels = wasm_i32x4_make(levelBefore, levelBefore, levelBefore, levelAfter);
        // HarmonicSlotIn32Bits: (3p >> 20) + (p >> 18) + ((p + (p >> 2)) >> 18).
        const v128_t slot = wasm_i32x4_add(
            wasm_i32x4_add(wasm_u32x4_shr(wasm_i32x4_add(phases, wasm_i32x4_shl(phases, 1)), 20),
                           wasm_u32x4_shr(phases, 18)),
            wasm_u32x4_shr(wasm_i32x4_add(phases, wasm_u32x4_shr(phases, 2)), 18));
        const v128_t sums = wasm_i32x4_make(
            table[wasm_u32x4_extract_lane(slot, 0)], table[wasm_u32x4_extract_lane(slot, 1)],
            table[wasm_u32x4_extract_lane(slot, 2)], table[wasm_u32x4_extract_lane(slot, 3)]);
        // |s| <= 32767 and a 16-bit level: the product is exact in 32 bits, as in MixSteady.
        out = wasm_i32x4_shr(wasm_i32x4_mul(sums, levels), 15);
        wasm_v128_store(mix + done, wasm_i32x4_add(wasm_v128_load(mix + done), out));
        phases = wasm_v128_and(wasm_i32x4_add(phases, step4), mask);
        done += 4;
    };
    // Two groups a turn while both decays keep the note; then one.
    while (length - done >= 4) {
        const int32_t env1 = Sub32(env, Mul32(rate, env >> 16));
        if (env1 < 65536) {
            break;
        }
        group(env >> 16, env1 >> 16);
        env = env1;
        if (length - done >= 4) {
            const int32_t env2 = Sub32(env1, Mul32(rate, env1 >> 16));
            if (env2 < 65536) {
                p = (p + 4u * step) & PhaseMask;
                n = fixed::Add32(n, 4);
                mixed = true;
                break;
            }
            group(env1 >> 16, env2 >> 16);
            env = env2;
            p = (p + 8u * step) & PhaseMask;
            n = fixed::Add32(n, 8);
        } else {
            p = (p + 4u * step) & PhaseMask;
            n = fixed::Add32(n, 4);
        }
        mixed = true;
    }

    sampleCount = n;
    envelope = env;
    phase = static_cast<int32_t>(p);
    if (mixed) {
        lastOutput = static_cast<int16_t>(wasm_i32x4_extract_lane(out, 3));
    }
    if (done < length) {
        done += MixSteady(mix + done, length - done);
    }
    return done;
}

#else

int32_t Voice::MixSteadyAvx2(int32_t* mix, int32_t length) { return MixSteady(mix, length); }

#endif

}  // namespace tonlark
