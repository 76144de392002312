#pragma once
// Kernel-style events: a signalled/clear flag that threads wait on. An auto-reset event is
// taken by the one wait that sees it set; a manual-reset event stays set until reset.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

enum class EventReset : uint8_t { Auto, Manual };
enum class EventInitial : uint8_t { Clear, Set };

enum class WaitResult : uint8_t {
    Signalled,  // the event was set (and taken, when auto-reset)
    TimedOut,   // the time-out passed first
    Failed,     // bad handle, or (headless) a wait that nothing could ever end
};

// Time-out that never passes.
inline constexpr uint32_t WaitForever = 0xFFFFFFFFu;

// The event object behind an EventHandle. Backends use its members to build their waits;
// the program uses only the functions below.
class Event {
public:
    Event(EventReset reset, EventInitial initial);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Takes the signal if the event is set (clearing it when auto-reset); never blocks.
    bool TryTake();
    // Waits in real time up to timeoutMs (or forever) for the signal and takes it.
    bool WaitRealTime(uint32_t timeoutMs);

private:
    std::mutex mutex;
    std::condition_variable signalled;
    const EventReset reset;
    bool set;  // guarded by mutex
};

using EventHandle = Event*;

// Creates an unnamed event; never fails short of running out of memory (then nullptr).
EventHandle CreateEvent(EventReset reset, EventInitial initial);
// Set and reset; false for a null handle.
bool SetEvent(EventHandle event);
bool ResetEvent(EventHandle event);
// Waits up to timeoutMs for the event; 0 only tests it (and takes it when set). Virtual
// time in the headless backend.
WaitResult WaitForEvent(EventHandle event, uint32_t timeoutMs);
// Frees the event; no thread may still wait on it. False for a null handle.
bool CloseEvent(EventHandle event);

}  // namespace plat
