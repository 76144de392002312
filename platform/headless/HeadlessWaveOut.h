#pragma once
// The headless backend's virtual sound device: a queue of buffers that play back to back
// in virtual time at the opened rate, and a thread of its own on which the program's
// callback runs. The device never moves time itself: the backend's clock hands back each
// buffer whose end it reaches, and waits on this device's thread until the callback is done,
// so every callback happens at one exact virtual moment.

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
    // mutex is the backend's clock lock (borrowed); every operation below but the
    // constructor and OnDeviceThread is called with it held.
    HeadlessWaveOut(const PcmFormat& format, WaveOutCallback callback, void* instance,
                    std::mutex& mutex);
    ~HeadlessWaveOut() override;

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

    // Runs the hand-back of header on the device's thread (inline when called there) and
    // returns when the callback has finished; lock is released meanwhile.
    void RunHandBack(std::unique_lock<std::mutex>& lock, WaveHeader& header);
    // Ends the device's thread; lock is released while it finishes.
    void StopThread(std::unique_lock<std::mutex>& lock);
    // True on this device's own thread.
    bool OnDeviceThread() const { return std::this_thread::get_id() == threadId; }
    // True on the thread of any headless device: such a thread never moves virtual time.
    static bool OnAnyDeviceThread();

private:
    uint64_t FramesToNs(uint64_t frames) const;
    uint32_t Frames(const WaveHeader& header) const;
    void ThreadMain();

    std::mutex& mutex;  // borrowed from the backend
    std::deque<WaveHeader*> queue;
    uint64_t epochNs = 0;          // when frame 0 of the current run of buffers played
    uint64_t framesBeforeFront = 0;  // frames of the current run before the front buffer
    uint64_t lastEndNs = 0;        // when the last buffer handed back as played ended
    bool runGoesOn = false;        // a buffer queued at lastEndNs continues the run

    std::condition_variable wake;      // a job or the quit request is there
    std::condition_variable finished;  // the job is done
    WaveHeader* job = nullptr;
    uint64_t jobsStarted = 0;
    uint64_t jobsFinished = 0;
    bool quit = false;
    std::thread thread;
    std::thread::id threadId;
};

}  // namespace plat
