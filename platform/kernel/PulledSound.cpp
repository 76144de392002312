/*
 * Holds the process-wide pointer to the current sound device and detects dropouts from the times
 * at which periods start. PeriodStarts compares each start with the latest moment the buffer could
 * last, and Report counts a late one and queues its details in a ring that Take empties. Release
 * stores paired with acquire loads hand the entries over without a lock.
 */
#include "platform/kernel/PulledSound.h"

#include <algorithm>
#include <ctime>

namespace plat {

namespace {
std::atomic<PulledSound*> registered{nullptr};
}

void SetPulledSound(PulledSound* device) { registered.store(device, std::memory_order_release); }

PulledSound* CurrentPulledSound() { return registered.load(std::memory_order_acquire); }

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void DropoutWatch::Reset(uint32_t rate_, uint32_t slackPeriods) {
    // At least 1, because PeriodStarts divides by it.
    rate = std::max<uint32_t>(rate_, 1);
    slack = slackPeriods;
    haveLast = false;
    lastStartNs = 0;
    lastLengthNs = 0;
    count.store(0, std::memory_order_relaxed);
    // Catching up with written discards the waiting entries without touching the writer's index.
    read.store(written.load(std::memory_order_acquire), std::memory_order_release);
}

bool DropoutWatch::PeriodStarts(int64_t nowNs, uint32_t frames, bool lastCarriedSound) {
    const int64_t length = static_cast<int64_t>(frames) * 1'000'000'000 / rate;
    bool found = false;
    if (haveLast && lastCarriedSound) {
        // The buffer holds the last period and slack more: a start later than that has left
        // the device with nothing to play for the rest.
        const int64_t due = lastStartNs + lastLengthNs * (1 + slack);
        if (nowNs > due) {
            Report(nowNs, static_cast<uint32_t>(std::min<int64_t>((nowNs - due) / 1000, UINT32_MAX)));
            found = true;
        }
    }
    haveLast = true;
    lastStartNs = nowNs;
    lastLengthNs = length;
    return found;
}

void DropoutWatch::Report(int64_t nowNs, uint32_t lengthUs) {
    count.fetch_add(1, std::memory_order_relaxed);
    const uint64_t w = written.load(std::memory_order_relaxed);
    // A full ring keeps the count but not the details of the newest.
    if (w - read.load(std::memory_order_acquire) >= RingSize) return;
    ring[w % RingSize] = Dropout{nowNs, lengthUs};
    // Published after the slot is filled, so that Take cannot read a half-written entry.
    written.store(w + 1, std::memory_order_release);
}

bool DropoutWatch::Take(Dropout& dropout) {
    const uint64_t r = read.load(std::memory_order_relaxed);
    if (r == written.load(std::memory_order_acquire)) return false;
    dropout = ring[r % RingSize];
    read.store(r + 1, std::memory_order_release);
    return true;
}

uint64_t DropoutWatch::Count() const { return count.load(std::memory_order_relaxed); }

}  // namespace plat
