#pragma once
// The headless backend's virtual sound device: a queue of buffers that play back to back
// in virtual time at the opened rate. The device never moves time itself: the backend's
// clock hands back each buffer whose end it reaches and runs the program's callback there
// and then, on the thread that moved the clock, so every callback happens at one exact
// virtual moment and in the same order on every run.
//
// A callback runs as the device's: while it runs, the thread counts as a device thread
// (OnAnyDeviceThread), so its sleeps and waits never move time, exactly as if it ran on a
// thread of its own while the clock's thread waited for it. Running it in place saves the
// two thread switches per buffer that such a lockstep costs; the bytes are the same.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/WaveOutDevice.h"

namespace plat {

class HeadlessWaveOut final : public WaveOutDevice {
public:
    // Every operation below but the constructor and OnDeviceThread is called with the
    // backend's clock lock held; the hand-backs take that lock to release it meanwhile.
    HeadlessWaveOut(const PcmFormat& format, WaveOutCallback callback, void* instance);

    // Appends header; an idle device starts playing it at nowNs.
    void Queue(WaveHeader& header, uint64_t nowNs);
    bool IsPlaying() const { return !queue.empty(); }
    // When the buffer at the front of the queue ends; only while playing.
    uint64_t FrontEndNs() const;
    // Takes the front buffer off the queue once it has ended; the next one starts then.
    WaveHeader& PopFront();
    // Takes every queued buffer off (reset at nowNs); playedBytes tells how much of the
    // front one had been played by then.
    std::vector<WaveHeader*> TakeAll(uint64_t nowNs, uint32_t& playedBytes);

    // Runs the hand-back of header on the calling thread as the device's and returns when
    // the callback has finished; lock is released meanwhile. Hand-backs of one device never
    // overlap: a caller on another thread waits until the running one is done (a callback
    // may hand back its own device's buffers, as a reset from inside it does).
    void RunHandBack(std::unique_lock<std::mutex>& lock, WaveHeader& header);
    // Returns once no hand-back of this device runs on another thread; lock is released
    // while it waits.
    void WaitUntilIdle(std::unique_lock<std::mutex>& lock);
    // True while this device's callback runs on the calling thread.
    bool OnDeviceThread() const;
    // True while any headless device's callback runs on the calling thread: it never moves
    // virtual time.
    static bool OnAnyDeviceThread();

private:
    uint64_t FramesToNs(uint64_t frames) const;
    uint32_t Frames(const WaveHeader& header) const;

    std::deque<WaveHeader*> queue;
    uint64_t epochNs = 0;            // when frame 0 of the current run of buffers played
    uint64_t framesBeforeFront = 0;  // frames of the current run before the front buffer
    uint64_t lastEndNs = 0;          // when the last buffer handed back as played ended
    bool runGoesOn = false;          // a buffer queued at lastEndNs continues the run

    // The hand-backs running: how deep (a callback may start another), and on which thread.
    int handBacks = 0;
    std::thread::id handBackThread;
    std::condition_variable idle;  // handBacks came back to 0
};

}  // namespace plat
