#pragma once
// The organ's voice at the server's rate: a period of the server's frames is filled with
// the voice rendered at its own rate (22050 Hz) as much as the period needs, converted by
// libsoxr's quick 16-bit converter (some 45 frames of delay at 48 kHz, a fraction of a
// microsecond a period). Fill takes no lock, allocates nothing and calls the system for
// nothing: Setup gives the converter the longest input a period can bring once, in
// silence, so that it has its buffers before the first period.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/PulledSound.h"

struct soxr;

namespace plat {

class RateConverter {
public:
    // The longest period filled; a longer one is silence.
    static constexpr uint32_t MaxPeriodFrames = 8192;

    RateConverter();
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // Sets up the conversion from voiceRate to serverRate (none when they are equal) and
    // forgets what it held; false with problem when the converter cannot be made.
    bool Setup(uint32_t voiceRate, uint32_t serverRate, std::string& problem);
    // Fills frames frames of the server's rate into out, rendering the voice with render
    // (context; the period's time now, later rounds now + 1, ...). True when the voice
    // rendered sound.
    bool Fill(PullRender render, void* context, float* out, uint32_t frames, int64_t now);
    // Frames of the server's rate the converter holds back (0 when it converts nothing).
    uint32_t DelayFrames() const { return delayFrames; }

private:
    soxr* converter = nullptr;
    double ratio = 1.0;
    uint32_t delayFrames = 0;
    std::vector<float> fifo;  // made but not yet played
    size_t fifoCount = 0;
    std::vector<int16_t> voice;
    std::vector<float> voiceFloat;
};

}  // namespace plat
