#pragma once
// The web backend's wave-out device. The sound leaves through a ring of 16-bit samples in
// the shared memory, which the page's audio worklet reads on the browser's audio thread:
// the worklet takes what it needs for each quantum, moves the read count on and wakes the
// device's thread, which copies the next chunk out of the queued buffers into the ring and
// hands back each buffer whose last byte has left. The page's main thread is no part of
// this road, so a stalled page never makes a gap.
//
// Until the worklet plays (browsers start sound only after a gesture), the device's thread
// keeps the pace of a real device on the clock and the samples stay in the ring, so that
// the worklet can start at the first touch's samples: the touch that starts the sound
// still plays its note.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/kernel/WaveOutDevice.h"

namespace plat {

// The ring as the worklet sees it: 32-bit counters, then the samples. The counters count
// frames since the ring was made and wrap modulo 2^32; a frame's place is its count modulo
// RingFrames. The worklet reads the layout from these offsets (in 32-bit words).
struct WebSoundRing {
    static constexpr uint32_t RingFrames = 8192;  // 371 ms at 22,050 Hz
    std::atomic<uint32_t> written{0};             // frames written; the device's thread alone writes it
    std::atomic<uint32_t> read{0};                // frames played; only the worklet writes it
    std::atomic<uint32_t> playing{0};  // 1 while the worklet plays from the ring (the page sets it)
    std::atomic<uint32_t> gaps{0};     // quanta the worklet found short while a device was open
    std::atomic<uint32_t> open{0};     // 1 while a device is open
    std::atomic<uint32_t> rate{0};     // the open device's sample rate
    uint32_t frames = RingFrames;      // the ring's length, for the worklet
    std::atomic<uint32_t> target{0};   // how far ahead the device's thread keeps the ring
    int16_t samples[RingFrames] = {};
};

class WebWaveOut final : public WaveOutDevice {
public:
    WebWaveOut(const PcmFormat& format, WaveOutCallback callback, void* instance, WebSoundRing& ring);
    ~WebWaveOut() override;

    // Starts the device's thread; WaveOk, or WaveErrorBadFormat for a format the ring cannot
    // carry (only 16-bit mono).
    uint32_t Open();
    void Queue(WaveHeader& header);
    // Takes every queued buffer off and hands each back, in queue order, on the calling
    // thread, after any hand-back already running has finished.
    uint32_t Reset();
    // WaveErrorStillPlaying while buffers are queued; otherwise stops the device's thread.
    uint32_t Close();
    // Drops whatever is queued without handing it back (the backend going away).
    void Abandon();

    // Frames copied into the ring at a time, and how far ahead of the worklet the ring is
    // kept filled: one quantum of the worklet (128 frames) and one more for the thread's
    // wake-up.
    // The browser's audio thread asks for quanta in bursts (two back to back every 10 ms on
    // a desktop): the ring holds a burst before it is asked for. It starts two quanta ahead
    // and grows a quantum (up to MaxAheadFrames) each time the worklet finds it short.
    static constexpr uint32_t ChunkFrames = 128;
    static constexpr uint32_t StartAheadFrames = 2 * ChunkFrames;
    static constexpr uint32_t MaxAheadFrames = 8 * ChunkFrames;
    // Unless the worklet's next quantum would run short, two hand-backs are at least half a
    // chunk's time apart: the program's frame has that long to put its next block in place,
    // so that the buffer handed back next finds one.
    static constexpr uint32_t HandBackSpacingDivisor = 2;

private:
    // Where the clock stands in for a worklet that does not play yet.
    struct Pace {
        bool on = false;
        std::chrono::steady_clock::time_point start{};
        uint32_t base = 0;
    };

    void Main();
    // The frames the worklet has played, or that the clock would have played while it does not.
    uint32_t PlayedFrames(bool playing, uint32_t rate, Pace& pace) const;
    // Copies a chunk of frames into the ring and hands back the buffers played to their end;
    // false when a close came meanwhile. Called and returns with lock held.
    bool FillAndHandBack(uint32_t frames, std::unique_lock<std::mutex>& lock,
                         std::chrono::steady_clock::time_point& lastHandBack);
    // Copies up to frames frames from the queue into the ring; false when the queue is
    // empty. Buffers played to their end are put on done. Called with mutex held.
    bool CopyChunk(uint32_t frames, WaveHeader*& done);
    bool OnOwnThread() const;

    WebSoundRing& ring;
    std::recursive_mutex handBacks;  // held while buffers are handed back
    std::mutex mutex;                // everything below
    std::condition_variable changed;
    WaveHeader* head = nullptr;  // the queue, linked through WaveHeader::next
    WaveHeader* tail = nullptr;
    uint32_t frontOffset = 0;  // bytes of head already copied
    bool quit = false;
    std::thread thread;
};

}  // namespace plat
