#include "platform/kernel/CloseSignals.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include "platform/kernel/UiWake.h"

namespace plat {

namespace {

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[3]{};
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
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The watch for a stuck program: the handler posts the semaphore (safe in a handler), the
// watching thread wakes and times the request.
sem_t watchWake;
std::once_flag watchStarted;
std::mutex watchMutex;            // held while the action is changed or runs
void (*stuckAction)() = nullptr;  // guarded by watchMutex
std::atomic<int64_t> stuckNs{int64_t{CloseSignalGraceMs} * 1'000'000};
std::atomic<bool> watching{false};
std::atomic<int64_t> endingNs{0};  // when the program began to end in order; 0: not yet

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
    SignalUiWake();  // a long idle wait ends for it
    if (watching.load()) sem_post(&watchWake);
    errno = savedErrno;
}

// The watching thread, for the life of the process (never joined: it may have to outlive
// a stuck user-interface thread). The close signals are blocked here, so they interrupt
// the program's other threads, as before the watch.
void Watch() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : Signals) sigaddset(&blocked, sig);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    for (;;) {
        while (sem_wait(&watchWake) != 0) {
        }
        if (firstSignalNs.load() == 0 && endingNs.load() == 0) continue;
        for (;;) {
            {
                std::lock_guard lock(watchMutex);
                if (!stuckAction) break;
                // The first signal not taken in time, or an end in order that takes too long.
                const int64_t now = MonotonicNs(), first = firstSignalNs.load(), ending = endingNs.load();
                const int64_t stuck = stuckNs.load();
                const bool signalStuck = first != 0 && now - first >= stuck * (taken.load() != 0 ? 2 : 1);
                const bool endStuck = ending != 0 && now - ending >= 2 * stuck;
                if (signalStuck || endStuck) {
                    stuckAction();
                    _exit(1);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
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

void NoteEndingInOrder() {
    int64_t none = 0;
    if (endingNs.compare_exchange_strong(none, MonotonicNs() | 1) && watching.load()) sem_post(&watchWake);
}

void SetStuckCloseAction(void (*action)(), uint32_t stuckMs) {
    std::call_once(watchStarted, [] {
        sem_init(&watchWake, 0, 0);
        std::thread(Watch).detach();
    });
    std::lock_guard lock(watchMutex);
    stuckAction = action;
    stuckNs.store(int64_t{stuckMs} * 1'000'000);
    watching.store(action != nullptr);
    // A request that came before the watch is timed from its first signal.
    if (action && firstSignalNs.load() != 0) sem_post(&watchWake);
}

}  // namespace plat
