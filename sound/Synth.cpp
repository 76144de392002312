#include "sound/Synth.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void Synth::Setup(int32_t rate)
{
    assert(rate > 0);
    sampleRate = rate;
    silent = true;
    for (Voice& v : voices) {
        v.Stop();
    }
}

float NoteFrequency(int8_t note, float referenceHz)
{
    // Double precision for the power, then single precision, as every note start does.
    const double d = static_cast<double>(note - 69) * 0.08333333333333333;
    const float p = static_cast<float>(std::pow(2.0, d));
    return p * referenceHz;
}

int32_t Synth::NoteOn(int8_t program, int8_t loudness, int8_t note, int32_t durationMs,
                      float referenceHz)
{
    return PlayFrequency(program, loudness, NoteFrequency(note, referenceHz), durationMs);
}

int32_t Synth::PlayFrequency(int8_t program, int8_t loudness, float frequencyHz,
                             int32_t durationMs)
{
    int32_t chosen = -1;
    for (int32_t i = 0; i < VoiceCount; ++i) {
        if (!voices[i].IsActive()) {  // a voice that is only fading counts as free
            chosen = i;
            break;
        }
    }
    if (chosen < 0) {
        // Steal the longest-running voice; ties go to the lowest index, and voice 7 is
        // taken when none has been stepped since its start.
        int32_t best = 0;
        chosen = VoiceCount - 1;
        for (int32_t i = 0; i < VoiceCount; ++i) {
            if (voices[i].GetSampleCount() > best) {
                best = voices[i].GetSampleCount();
                chosen = i;
            }
        }
    }
    const uint16_t count =
        voices[chosen].Start(program, loudness, frequencyHz, durationMs, sampleRate);
    silent = false;
    return (chosen << 16) | count;
}

int32_t Synth::VoiceOfNote(int32_t handle) const
{
    const int32_t voice = handle >> 16;
    if (voice < 0 || voice >= VoiceCount) return -1;
    const Voice& v = voices[voice];
    return v.IsActive() && v.GetStartCount() == static_cast<uint16_t>(handle & 0xFFFF) ? voice : -1;
}

bool Synth::NoteSounding(int32_t handle) const
{
    const int32_t voice = VoiceOfNote(handle);
    return voice >= 0 && voices[voice].GetSampleCount() < voices[voice].GetDurationSamples();
}

void Synth::NoteOff(int32_t voiceIndex)
{
    if (voiceIndex < 0) {
        for (Voice& v : voices) {
            v.Release();
        }
    } else if (voiceIndex < VoiceCount) {
        voices[voiceIndex].Release();
    }
}

namespace {

// The mix clipped to -32767 to 32767 (the lower bound too, so the output is symmetric).
void Clip(int16_t* out, const int32_t* mix, int32_t length)
{
    int32_t i = 0;
#if defined(__SSE2__)
    // Packed to 16 bits with saturation, which clips the top, then raised to -32767; every
    // x86-64 processor has these.
    const __m128i low = _mm_set1_epi16(-32767);
    for (; i + 8 <= length; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_max_epi16(_mm_packs_epi32(a, b), low));
    }
#endif
    for (; i < length; ++i) {
        out[i] = static_cast<int16_t>(std::clamp(mix[i], -32767, 32767));
    }
}

}  // namespace

void Synth::Render(int16_t* samples, int32_t count)
{
    // Voice by voice over a chunk of the block, then clipped. The voices share no state, so
    // this gives the same samples as stepping all voices sample by sample; a voice that
    // sounds anywhere in a chunk already sounds at its start.
    constexpr int32_t ChunkLength = 2205;  // the frame's block in one chunk
    const MixPath path = ResolvedMixPath(mixPath);
    int32_t mix[ChunkLength];
    bool quiet = true;
    for (int32_t start = 0, length = 0; start < count; start += length) {
        length = std::min(ChunkLength, count - start);
        std::fill(mix, mix + length, 0);
        for (Voice& v : voices) {
            if (v.IsSounding()) {
                quiet = false;
                v.MixInto(mix, length, path);
            }
        }
        Clip(samples + start, mix, length);
    }
    silent = quiet;
}

void Synth::SelfTest()
{
    NoteOn(26, 127, 39, 4, 440.0f);
    int16_t scratch[128];
    while (!silent) {
        Render(scratch, 128);
    }
}

void Synth::UseMixPath(MixPath path)
{
    assert(MixPathAvailable(path));
    mixPath = path;
}
