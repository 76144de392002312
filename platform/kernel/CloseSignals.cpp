#include "platform/kernel/CloseSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

namespace plat {

namespace {

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[3] {};
bool installed = false;

// Written by the handler, read by the user-interface thread; lock-free atomics only, as a
// handler may touch nothing else.
std::atomic<uint32_t> caught{0};
std::atomic<uint32_t> taken{0};
std::atomic<int64_t> firstSignalNs{0};  // 0: no signal yet
std::atomic<int64_t> graceNs{int64_t{CloseSignalGraceMs} * 1'000'000};
static_assert(std::atomic<int64_t>::is_always_lock_free);
static_assert(std::atomic<uint32_t>::is_always_lock_free);

int64_t MonotonicNs() {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

extern "C" void OnCloseSignal(int sig) {
    const int savedErrno = errno;
    const int64_t now = MonotonicNs() | 1;  // never 0, which means "none yet"
    int64_t first = 0;
    if (!firstSignalNs.compare_exchange_strong(first, now) &&
        now - first >= graceNs.load(std::memory_order_relaxed)) {
        // Still here long after the first request: end the system's way. The signal is
        // blocked while this handler runs, so the raised one arrives as soon as it returns.
        signal(sig, SIG_DFL);
        raise(sig);
    }
    caught.fetch_add(1);
    errno = savedErrno;
}

}  // namespace

void InstallCloseSignals(uint32_t graceMs) {
    graceNs.store(int64_t{graceMs} * 1'000'000);
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : Signals) sigaddset(&action.sa_mask, sig);  // one handler at a time
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < sizeof Signals / sizeof Signals[0]; ++i) {
        sigaction(Signals[i], &action, &previous[i]);
    }
}

void RestoreCloseSignals() {
    if (!installed) return;
    installed = false;
    for (size_t i = 0; i < sizeof Signals / sizeof Signals[0]; ++i) {
        sigaction(Signals[i], &previous[i], nullptr);
    }
}

bool TakeCloseSignal() {
    const uint32_t now = caught.load();
    return taken.exchange(now) != now;
}

bool CloseSignalWaiting() { return caught.load() != taken.load(); }

}  // namespace plat
