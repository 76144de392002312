#pragma once
// The waker of the long idle waits. While the user-interface thread waits in SDL for input,
// only the window system's events end the wait; what other threads have for it (a MIDI
// message, a note that ended on the sound device: wake requests, UiWake.h) and a close
// signal do not. A thread of our own sleeps on the wake signal and, when one comes while
// such a wait runs and something new came, pushes an SDL event of its own, which ends the
// wait. It wakes only for the signals: between them it costs nothing.

#include <cstdint>
#include <mutex>
#include <thread>

namespace plat {

class SdlWakeWatch {
public:
    // eventType: the SDL event (registered by the caller) that ends the wait.
    explicit SdlWakeWatch(uint32_t eventType);
    ~SdlWakeWatch();
    SdlWakeWatch(const SdlWakeWatch&) = delete;
    SdlWakeWatch& operator=(const SdlWakeWatch&) = delete;

    // The user-interface thread, around its wait: the wait is to end once the wake
    // requests are no longer seen, or a close signal waits. Begin returns false when that
    // is so already (the wait is not to begin; End is not needed).
    bool Begin(uint64_t seen);
    void End();

private:
    void Main();

    const uint32_t eventType;
    std::mutex mutex;
    bool watching = false;  // under mutex
    bool quit = false;      // under mutex
    uint64_t seen = 0;      // under mutex
    std::thread thread;
};

}  // namespace plat
