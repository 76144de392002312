/*
 * Keeps the count of wake requests apart from the semaphore that wakes the waiting thread, so that
 * asking is one atomic addition and only signalling makes a system call.
 */
#include "platform/kernel/UiWake.h"

#include <atomic>
#include <cerrno>

#include <semaphore.h>

namespace plat {
namespace {

std::atomic<uint64_t> requests{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free);

// Made before main, so that a signal handler never meets it half made.
struct Signal {
    sem_t semaphore;
    Signal() { sem_init(&semaphore, 0, 0); }
    ~Signal() { sem_destroy(&semaphore); }
} wakeSignal;

}  // namespace

void RequestUiWake() { requests.fetch_add(1, std::memory_order_release); }

uint64_t UiWakeRequests() { return requests.load(std::memory_order_acquire); }

void SignalUiWake() { sem_post(&wakeSignal.semaphore); }

void SignalUiWakeSince(uint64_t& signalled) {
    // The count is read once: a request arriving after this load is left for the next call to
    // signal.
    const uint64_t now = UiWakeRequests();
    if (now == signalled) return;
    signalled = now;
    SignalUiWake();
}

void WaitForUiWakeSignal() {
    while (sem_wait(&wakeSignal.semaphore) != 0 && errno == EINTR) {
    }
}

}  // namespace plat
