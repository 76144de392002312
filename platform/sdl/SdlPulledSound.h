#pragma once
// The sound card through SDL2, pulled: SDL's audio thread asks for a period of the chosen
// length, and the program's render fills it on that thread. When the sound device
// disappears a thread of our own goes on asking for the periods at the pace they would have
// played and drops them, so that the notes still end when they should and nothing waits.

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/kernel/PulledSound.h"

namespace plat {

// Samples on their way from the audio thread to a file: one producer, one consumer, no
// locks; what does not fit is dropped and counted.
class SampleRing {
public:
    static constexpr size_t Size = 1 << 16;           // about 3 s at 22050 Hz
    void Push(const int16_t* samples, size_t count);  // the audio thread
    size_t Take(int16_t* out, size_t max);            // the reader's thread
    uint64_t Dropped() const { return dropped.load(std::memory_order_relaxed); }

private:
    std::array<int16_t, Size> samples{};
    alignas(64) std::atomic<uint64_t> written{0};
    alignas(64) std::atomic<uint64_t> read{0};
    std::atomic<uint64_t> dropped{0};
};

class SdlPulledSound final : public PulledSound {
public:
    // periodFrames: what SDL is asked to take at a time. noAudio: every open fails as if
    // there were no sound device. record: where every period played goes besides the card
    // (null: nowhere). soundStarted: called on the audio thread when sound follows silence
    // (null: not).
    SdlPulledSound(uint16_t periodFrames, bool noAudio, SampleRing* record, void (*soundStarted)());
    ~SdlPulledSound() override;

    uint32_t Open(uint32_t rate, PullRender render, void* context, std::string& problem) override;
    void Close() override;
    PulledSoundCounts Counts() const override;
    bool TakeDropout(Dropout& dropout) override { return watch.Take(dropout); }
    const char* Name() const override { return "SDL"; }

    uint32_t DeviceId() const { return deviceId; }
    // The device is gone: our own thread takes over its periods.
    void MarkLost();
    bool Lost() const { return lost.load(std::memory_order_acquire); }
    uint16_t PeriodFrames() const { return periodFrames; }

private:
    static void FillThunk(void* self, uint8_t* stream, int length);
    void Fill(int16_t* samples, uint32_t frames, bool played);
    void StandInMain();

    const uint16_t periodFrames;
    const bool noAudio;
    SampleRing* const record;
    void (*const soundStarted)();
    uint32_t rate = 22050;
    PullRender render = nullptr;
    void* context = nullptr;
    uint32_t deviceId = 0;
    DropoutWatch watch;
    bool lastSound = false;  // the audio thread's (or the stand-in's)
    std::atomic<uint64_t> periods{0};
    std::atomic<uint32_t> lastFrames{0};
    std::atomic<bool> lost{false};
    std::atomic<bool> quit{false};
    std::thread standIn;
};

}  // namespace plat
