#pragma once
// A sound device that pulls: its own thread asks, period by period, for exactly the frames
// it is about to play, and the program renders them there and then (16-bit mono samples).
// The desktop's devices (the sound card through SDL, a JACK client) are of this kind; the
// headless backend has none, its sound goes through the wave-out queue. The program opens
// the pulled device the start-up finds registered here, and else the wave-out device.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// Renders frames samples for the period that starts at periodNs (MonotonicNs); true when
// the period carried sound. Runs on the device's thread: it must not block, lock, allocate
// or call the system.
using PullRender = bool (*)(void* context, int16_t* samples, uint32_t frames, int64_t periodNs);

// A dropout: a period the device had to play as silence while a note was sounding.
struct Dropout {
    int64_t atNs = 0;       // when it was found, on the monotonic clock
    uint32_t lengthUs = 0;  // how much sound is missing
};

// What a pulled device counts; every figure from its open on.
struct PulledSoundCounts {
    uint64_t periods = 0;     // periods rendered
    uint64_t dropouts = 0;    // periods lost while a note was sounding
    uint32_t lastFrames = 0;  // frames of the latest period
};

class PulledSound {
public:
    virtual ~PulledSound() = default;
    // Starts the device's thread at rate (the organ's 22050 Hz; the device converts when it
    // plays another), calling render with context for every period. 0, or a non-zero code
    // with problem saying what went wrong for the user.
    virtual uint32_t Open(uint32_t rate, PullRender render, void* context, std::string& problem) = 0;
    // Stops the thread; once it returns render is not called again. Harmless when closed.
    virtual void Close() = 0;
    virtual PulledSoundCounts Counts() const = 0;
    // The next dropout not yet taken, in order; false when there is none. The
    // user-interface thread.
    virtual bool TakeDropout(Dropout& dropout) = 0;
    // The device's name for the log and the statistics ("SDL", "JACK").
    virtual const char* Name() const = 0;
    // Whether the device signals the wake requests of its periods itself (UiWake.h), so
    // that the user-interface thread may wait long while notes sound: true only where the
    // signal can come after a period is handed on.
    virtual bool SignalsUiWakes() const { return false; }
};

// The device the next start-up opens; null (the default) for the wave-out queue. Set before
// the start-up, cleared after the shutdown; owned by whoever registered it.
void SetPulledSound(PulledSound* device);
PulledSound* CurrentPulledSound();

// Nanoseconds on the monotonic clock (no system call on Linux: the clock is read in user
// space). Any thread, the device's included.
int64_t MonotonicNs();

// Finds dropouts from the times of the periods' starts: a period that starts later than the
// device's buffer could cover, after a period that carried sound, is a dropout of the time
// that was missing. Kept on the device's thread; the dropouts go to a ring the
// user-interface thread takes them from.
class DropoutWatch {
public:
    // frames a period, at rate, with slackPeriods periods of buffer that cover a late start.
    void Reset(uint32_t rate, uint32_t slackPeriods);
    // The device's thread, at the start of every period. True when a dropout was found.
    bool PeriodStarts(int64_t nowNs, uint32_t frames, bool lastCarriedSound);
    // The device's thread: a dropout the device itself reported (lengthUs of sound lost).
    void Report(int64_t nowNs, uint32_t lengthUs);
    bool Take(Dropout& dropout);
    uint64_t Count() const;

private:
    static constexpr size_t RingSize = 64;
    uint32_t rate = 22050;
    uint32_t slack = 1;
    int64_t lastStartNs = 0;
    int64_t lastLengthNs = 0;
    bool haveLast = false;
    Dropout ring[RingSize];
    // Written by the device's thread, read by the user-interface thread.
    alignas(64) std::atomic<uint64_t> written{0};
    alignas(64) std::atomic<uint64_t> read{0};
    std::atomic<uint64_t> count{0};
};

}  // namespace plat
