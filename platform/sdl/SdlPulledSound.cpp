/*
 * Runs the program's render on whichever thread currently paces the sound, and carries a copy of
 * what was played to a reader on another thread. Open stores the render and starts SDL's thread,
 * whose callback reaches Fill through FillThunk. After MarkLost, StandInMain calls the same Fill
 * with its output discarded. Fill's plain fields have no lock, so they rely on one thread
 * rendering at a time and on Close ending both before anything is reset.
 */
#include "platform/sdl/SdlPulledSound.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/kernel/WaveOut.h"

namespace plat {

void SampleRing::Push(const int16_t* in, size_t count) {
    const uint64_t w = written.load(std::memory_order_relaxed);
    // A block goes in whole or not at all: with 65,500 samples unread only 36 places are free, so
    // a block of 128 is dropped and counted as 128. Both counters only grow; the modulo finds the
    // place in the array.
    if (Size - (w - read.load(std::memory_order_acquire)) < count) {
        dropped.fetch_add(count, std::memory_order_relaxed);
        return;
    }
    for (size_t i = 0; i < count; ++i) samples[(w + i) % Size] = in[i];
    // Stored after the copy, with release, so that a reader who sees the new count also sees the
    // samples.
    written.store(w + count, std::memory_order_release);
}

size_t SampleRing::Take(int16_t* out, size_t max) {
    const uint64_t r = read.load(std::memory_order_relaxed);
    const size_t n = static_cast<size_t>(
        std::min<uint64_t>(written.load(std::memory_order_acquire) - r, max));
    for (size_t i = 0; i < n; ++i) out[i] = samples[(r + i) % Size];
    // Only now may Push overwrite these places; moving this above the copy would let it change
    // samples still being read.
    read.store(r + n, std::memory_order_release);
    return n;
}

SdlPulledSound::SdlPulledSound(uint16_t periodFrames_, bool noAudio_, SampleRing* record_,
                               void (*soundStarted_)())
    : periodFrames(periodFrames_ > 0 ? periodFrames_ : 128),
      noAudio(noAudio_),
      record(record_),
      soundStarted(soundStarted_) {}

SdlPulledSound::~SdlPulledSound() { Close(); }

uint32_t SdlPulledSound::Open(uint32_t rate_, PullRender render_, void* context_, std::string& problem) {
    Close();
    if (noAudio) {
        problem = "no sound device (asked for none)";
        return WaveErrorNoDevice;
    }
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        problem = std::string("no sound output: ") + SDL_GetError();
        return WaveErrorNoDevice;
    }
    rate = rate_;
    render = render_;
    context = context_;
    watch.Reset(rate, 1);
    lastSound = false;
    periods.store(0, std::memory_order_relaxed);
    lost.store(false, std::memory_order_release);
    quit.store(false, std::memory_order_release);
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(rate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = periodFrames;
    wanted.callback = &SdlPulledSound::FillThunk;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts for the card, and the periods it asks for are ours.
    deviceId = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (deviceId == 0) {
        problem = std::string("cannot open the sound device: ") + SDL_GetError();
        return WaveErrorNoDevice;
    }
    // SDL opens a device paused, so the first callback comes only after this, when all fields are
    // set.
    SDL_PauseAudioDevice(deviceId, 0);
    return 0;
}

void SdlPulledSound::Close() {
    if (deviceId) {
        SDL_CloseAudioDevice(deviceId);  // returns once SDL's thread has ended
        deviceId = 0;
    }
    quit.store(true, std::memory_order_release);
    if (standIn.joinable()) standIn.join();
    // Cleared last, because either thread may call it until both have ended.
    render = nullptr;
}

PulledSoundCounts SdlPulledSound::Counts() const {
    PulledSoundCounts counts;
    counts.periods = periods.load(std::memory_order_relaxed);
    counts.dropouts = watch.Count();
    counts.lastFrames = lastFrames.load(std::memory_order_relaxed);
    return counts;
}

void SdlPulledSound::FillThunk(void* self, uint8_t* stream, int length) {
    auto* device = static_cast<SdlPulledSound*>(self);
    // The length is in bytes and a mono frame takes two: 256 bytes are 128 frames.
    const auto frames = static_cast<uint32_t>(std::max(length, 0)) / 2;
    int16_t* samples = reinterpret_cast<int16_t*>(stream);
    if (device->lost.load(std::memory_order_acquire)) {
        std::fill(samples, samples + frames, int16_t{0});
        return;
    }
    device->Fill(samples, frames, true);
}

// One period: on SDL's audio thread, or on the stand-in once the device is gone.
void SdlPulledSound::Fill(int16_t* samples, uint32_t frames, bool played) {
    const int64_t now = MonotonicNs();
    watch.PeriodStarts(now, frames, lastSound);
    const bool sound = render && render(context, samples, frames, now);
    if (!render) std::fill(samples, samples + frames, int16_t{0});
    if (played && record) record->Push(samples, frames);
    // Needs the previous period's lastSound, so it must come before the update below.
    if (played && sound && !lastSound && soundStarted) soundStarted();
    lastSound = sound;
    periods.fetch_add(1, std::memory_order_relaxed);
    lastFrames.store(frames, std::memory_order_relaxed);
}

void SdlPulledSound::MarkLost() {
    // Only the first call goes on: assigning to a std::thread that is still joinable would end the
    // process.
    if (lost.exchange(true, std::memory_order_acq_rel)) return;
    if (deviceId) SDL_PauseAudioDevice(deviceId, 1);
    standIn = std::thread([this] { StandInMain(); });
}

// Once the device is gone: each period is rendered when it would have played, and dropped.
void SdlPulledSound::StandInMain() {
    std::vector<int16_t> scratch(periodFrames);
    // For 128 frames at 22050 Hz this is 5,804,988 ns; the product needs 64 bits.
    const auto period = std::chrono::nanoseconds(static_cast<int64_t>(periodFrames) * 1'000'000'000 / rate);
    auto due = std::chrono::steady_clock::now();
    // Dropped periods are not dropouts: the device itself is gone, and was said so.
    while (!quit.load(std::memory_order_acquire)) {
        lastSound = false;
        Fill(scratch.data(), periodFrames, false);
        // Counted from the last due time, not from now, so time spent rendering does not slow the
        // pace.
        due += period;
        std::this_thread::sleep_until(due);
    }
}

}  // namespace plat
