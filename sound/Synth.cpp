#include "sound/Synth.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tonlark {

void Synth::Setup(int32_t rate) {
    assert(rate > 0);
    sampleRate = rate;
    silent = true;
    for (Voice& v : voices) {
        v.Stop();
    }
}

float NoteFrequency(int8_t note, float referenceHz) {
    // Double precision for the power, then single precision, as every note start does.
    const double d = static_cast<double>(note - 69) * 0.08333333333333333;
    const float p = static_cast<float>(std::pow(2.0, d));
    return p * referenceHz;
}

void Synth::SetPolyphony(int32_t count) {
    voiceCount = std::clamp(count, VoiceCount, MaxVoiceCount);
    for (int32_t i = voiceCount; i < MaxVoiceCount; ++i) {
        voices[i].Stop();
    }
}

void Synth::SetPitchBend(int32_t value) {
    bend = std::clamp(value, 0, 16383);
    // Double precision, as at a note's start; the centre is exactly 1.
    bendRatio = bend == 8192
                    ? 1.0
                    : std::pow(2.0, static_cast<double>(bend - 8192) / 8192.0 * BendRangeSemitones / 12.0);
    for (int32_t i = 0; i < voiceCount; ++i) {
        voices[i].Bend(bendRatio);
    }
}

int32_t Synth::NoteOn(int8_t program, int8_t loudness, int8_t note, int32_t durationMs, float referenceHz,
                      NoteHold hold) {
    return PlayFrequency(program, loudness, NoteFrequency(note, referenceHz), durationMs, hold);
}

int32_t Synth::ChooseVoice() const {
    for (int32_t i = 0; i < voiceCount; ++i) {
        if (!voices[i].IsActive()) {  // a voice that is only fading counts as free
            return i;
        }
    }
    if (voiceChoice == VoiceChoice::Longest) {
        // The longest-running voice; ties go to the lowest index, and the last voice is
        // taken when none has been stepped since its start.
        int32_t best = 0;
        int32_t chosen = voiceCount - 1;
        for (int32_t i = 0; i < voiceCount; ++i) {
            if (voices[i].GetSampleCount() > best) {
                best = voices[i].GetSampleCount();
                chosen = i;
            }
        }
        return chosen;
    }

    // Quietest: among the released notes if there are any, else among the held ones but
    // the lowest (the bass), unless every held note is as low. Of two as quiet, the one
    // that has run longer, then the lower index.
    bool anyReleased = false;
    int32_t lowestStep = INT32_MAX;
    for (int32_t i = 0; i < voiceCount; ++i) {
        const Voice& v = voices[i];
        anyReleased = anyReleased || v.IsReleased();
        if (!v.IsReleased()) {
            lowestStep = std::min(lowestStep, v.GetBasePhaseStep());
        }
    }
    bool anyAboveLowest = false;
    for (int32_t i = 0; i < voiceCount; ++i) {
        anyAboveLowest = anyAboveLowest || voices[i].GetBasePhaseStep() > lowestStep;
    }
    int32_t chosen = -1;
    for (int32_t i = 0; i < voiceCount; ++i) {
        const Voice& v = voices[i];
        if (anyReleased ? !v.IsReleased() : anyAboveLowest && v.GetBasePhaseStep() == lowestStep) {
            continue;
        }
        if (chosen < 0 || v.Level() < voices[chosen].Level() ||
            (v.Level() == voices[chosen].Level() && v.GetSampleCount() > voices[chosen].GetSampleCount())) {
            chosen = i;
        }
    }
    return chosen;
}

int32_t Synth::PlayFrequency(int8_t program, int8_t loudness, float frequencyHz, int32_t durationMs,
                             NoteHold hold) {
    const int32_t chosen = ChooseVoice();
    const uint16_t count = StartVoice(chosen, program, loudness, frequencyHz, durationMs, hold);
    return (chosen << 16) | count;
}

uint16_t Synth::StartVoice(int32_t index, int8_t program, int8_t loudness, float frequencyHz,
                           int32_t durationMs, NoteHold hold) {
    assert(index >= 0 && index < voiceCount);
    Voice& voice = voices[index];
    const uint16_t count = voice.Start(program, loudness, frequencyHz, durationMs, sampleRate,
                                       hold == NoteHold::Sustains);
    if (bend != 8192) {
        voice.Bend(bendRatio);
    }
    silent = false;
    return count;
}

int32_t Synth::VoiceOfNote(int32_t handle) const {
    const int32_t voice = handle >> 16;
    if (voice < 0 || voice >= voiceCount) return -1;
    const Voice& v = voices[voice];
    return v.IsActive() && v.GetStartCount() == static_cast<uint16_t>(handle & 0xFFFF) ? voice : -1;
}

bool Synth::NoteSounding(int32_t handle) const {
    const int32_t voice = VoiceOfNote(handle);
    return voice >= 0 && !voices[voice].IsReleased();
}

void Synth::NoteOff(int32_t voiceIndex) {
    if (voiceIndex < 0) {
        for (int32_t i = 0; i < voiceCount; ++i) {
            voices[i].Release();
        }
    } else if (voiceIndex < voiceCount) {
        voices[voiceIndex].Release();
    }
}

namespace {

// The mix clipped to -32767 to 32767 (the lower bound too, so the output is symmetric).
void Clip(int16_t* out, const int32_t* mix, int32_t length) {
    int32_t i = 0;
#if defined(__SSE2__)
    // Packed to 16 bits with saturation, which clips the top, then raised to -32767; every
    // x86-64 processor has these.
    const __m128i low = _mm_set1_epi16(-32767);
    for (; i + 8 <= length; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_max_epi16(_mm_packs_epi32(a, b), low));
    }
#endif
    for (; i < length; ++i) {
        out[i] = static_cast<int16_t>(std::clamp(mix[i], -32767, 32767));
    }
}

}  // namespace

void Synth::Render(int16_t* samples, int32_t count) {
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
        for (int32_t i = 0; i < voiceCount; ++i) {
            if (Voice& v = voices[i]; v.IsSounding()) {
                quiet = false;
                v.MixInto(mix, length, path);
            }
        }
        Clip(samples + start, mix, length);
    }
    silent = quiet;
}

void Synth::SelfTest() {
    NoteOn(26, 127, 39, 4, 440.0f);
    int16_t scratch[128];
    while (!silent) {
        Render(scratch, 128);
    }
}

void Synth::UseMixPath(MixPath path) {
    assert(MixPathAvailable(path));
    mixPath = path;
}

}  // namespace tonlark
