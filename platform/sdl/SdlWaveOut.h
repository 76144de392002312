#pragma once
// The desktop backend's wave-out device over an SDL2 audio device. SDL's audio thread asks
// for small chunks (chunkFrames at most, 512 unless the backend asks for less); the device copies them from the queued buffers in
// order, and each buffer whose last byte has left is handed back, on that same thread,
// through the program's callback. When the sound device disappears a thread of our own
// takes over and hands the buffers back at the pace they would have played, silently, so
// that a program waiting for its buffers never hangs.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/kernel/WaveOutDevice.h"

namespace plat {

// What the device tells its backend about what it plays: the bytes of every chunk copied
// out of the buffers (for the recording), and the start of a sound after silence.
struct SdlPlayTap {
    std::function<void(const char* data, uint32_t bytes)> played;
    std::function<void()> soundStarted;  // called on the audio thread; must not block
};

class SdlWaveOut final : public WaveOutDevice {
public:
    SdlWaveOut(const PcmFormat& format, WaveOutCallback callback, void* instance, SdlPlayTap tap,
               uint16_t chunkFrames = DefaultChunkFrames);
    ~SdlWaveOut() override;

    // Opens the default output device (SDL converts to what the card plays) and starts it;
    // WaveOk, or WaveErrorNoDevice when there is none or it fails to open.
    uint32_t Open();
    uint32_t DeviceId() const { return deviceId; }

    void Queue(WaveHeader& header);
    // Takes every queued buffer off and hands each back, in queue order, on the calling
    // thread, after any hand-back already running has finished.
    uint32_t Reset();
    // WaveErrorStillPlaying while buffers are queued; stops SDL's device and our thread.
    uint32_t Close();
    // Drops whatever is queued without handing it back, for a backend going away while
    // the program left the device open; then Close succeeds.
    void Abandon();
    // The sound device is gone: from now on our own thread hands the buffers back in real
    // time, and nothing more is played.
    void MarkLost();
    bool Lost();

    // Frames SDL asks for at a time, unless the backend asks for fewer.
    static constexpr uint16_t DefaultChunkFrames = 512;
    uint16_t ChunkFrames() const { return chunkFrames; }

private:
    static void FillThunk(void* self, uint8_t* stream, int length);
    void Fill(uint8_t* stream, int length);
    void StandInMain();
    bool OnOwnThread() const;

    const SdlPlayTap tap;
    const uint16_t chunkFrames;
    uint32_t deviceId = 0;
    uint8_t silence = 0;

    std::recursive_mutex handBacks;  // held while buffers are handed back
    std::mutex mutex;                // everything below
    std::condition_variable changed;
    WaveHeader* head = nullptr;  // the queue, linked through WaveHeader::next
    WaveHeader* tail = nullptr;
    uint32_t frontOffset = 0;  // bytes of head already played
    uint64_t generation = 0;   // bumped by every reset
    bool lost = false;
    bool quit = false;
    bool wasSilent = true;  // the last chunk carried no sound
    std::thread standIn;
};

}  // namespace plat
