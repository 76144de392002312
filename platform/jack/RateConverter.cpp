#include "platform/jack/RateConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace plat {
namespace {

// The voice's frames one period renders at most (a period at 22050 Hz and some).
constexpr uint32_t MaxVoiceFrames = RateConverter::MaxPeriodFrames;

soxr_t NewConverter(uint32_t from, uint32_t to, std::string& problem) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t converter = soxr_create(from, to, 1, &error, &io, &quality, &runtime);
    if (!converter) problem = std::string("no rate converter: ") + (error ? error : "unknown error");
    return converter;
}

}  // namespace

RateConverter::RateConverter()
    : fifo(MaxPeriodFrames * 4, 0.0f), voice(MaxVoiceFrames, 0), voiceFloat(MaxVoiceFrames, 0.0f) {}

RateConverter::~RateConverter() {
    if (converter) soxr_delete(converter);
}

// The frames the converter holds back are found by sending silence through a converter of
// the same kind: what it gives short of the input's length at the server's rate.
bool RateConverter::Setup(uint32_t voiceRate, uint32_t serverRate, std::string& problem) {
    if (converter) soxr_delete(converter);
    converter = nullptr;
    fifoCount = 0;
    delayFrames = 0;
    if (serverRate == voiceRate) return true;
    ratio = static_cast<double>(serverRate) / voiceRate;
    soxr_t probe = NewConverter(voiceRate, serverRate, problem);
    if (!probe) return false;
    std::vector<float> in(2048, 0.0f), out(static_cast<size_t>(MaxVoiceFrames * ratio) + 64);
    size_t used = 0, made = 0;
    if (soxr_process(probe, in.data(), in.size(), &used, out.data(), out.size(), &made) == nullptr) {
        const double expected = static_cast<double>(used) * ratio;
        delayFrames = static_cast<uint32_t>(std::max(0.0, std::round(expected - static_cast<double>(made))));
    }
    soxr_delete(probe);
    converter = NewConverter(voiceRate, serverRate, problem);
    if (!converter) return false;
    in.assign(MaxVoiceFrames, 0.0f);
    soxr_process(converter, in.data(), in.size(), &used, out.data(), out.size(), &made);
    return true;
}

bool RateConverter::Fill(PullRender render, void* context, float* out, uint32_t frames, int64_t now) {
    if (!render || frames > MaxPeriodFrames) {
        std::fill(out, out + frames, 0.0f);
        return false;
    }
    bool sound = false;
    if (!converter) {
        sound = render(context, voice.data(), frames, now);
        for (uint32_t i = 0; i < frames; ++i) out[i] = static_cast<float>(voice[i]) / 32768.0f;
        return sound;
    }
    // Enough of the voice for what the converter still owes, a few rounds at most: the
    // first round of a period maps the period's events, later ones only top up.
    for (int round = 0; fifoCount < frames && round < 4; ++round) {
        const double owed = static_cast<double>(frames - fifoCount) / ratio;
        const auto take = static_cast<uint32_t>(
            std::clamp(std::ceil(owed) + 1.0, 1.0, static_cast<double>(MaxVoiceFrames)));
        sound |= render(context, voice.data(), take, now + round);
        for (uint32_t i = 0; i < take; ++i) voiceFloat[i] = static_cast<float>(voice[i]) / 32768.0f;
        size_t used = 0, made = 0;
        if (soxr_process(converter, voiceFloat.data(), take, &used, fifo.data() + fifoCount,
                         fifo.size() - fifoCount, &made) != nullptr)
            break;
        fifoCount += made;
    }
    const size_t n = std::min<size_t>(frames, fifoCount);
    std::copy(fifo.begin(), fifo.begin() + static_cast<long>(n), out);
    std::fill(out + n, out + frames, 0.0f);
    std::copy(fifo.begin() + static_cast<long>(n), fifo.begin() + static_cast<long>(fifoCount), fifo.begin());
    fifoCount -= n;
    return sound;
}

}  // namespace plat
