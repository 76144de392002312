#pragma once
// Wake requests for the user-interface thread's idle wait. Whatever has news for that
// thread from another one (a MIDI message put in the inbox, the sound device finding that
// a note has ended) asks for it to look, in two steps:
//
//   RequestUiWake   an atomic count goes up: no lock, no system call, so a sound device's
//                   thread may ask in the middle of its period;
//   SignalUiWake    the requests so far are made felt: a semaphore is posted (a system
//                   call, which never blocks and is safe in a signal handler). A device's
//                   thread signals only once its period is handed on; any other thread
//                   signals right after its request.
//
// A backend whose idle wait is long runs a waker (WaitForUiWakeSignal) that ends the wait;
// the wait itself ends at once when the count moved since the previous wait ended. A
// backend that waits only briefly needs not look.

#include <cstdint>

namespace plat {

// Asks for the user-interface thread's wait to end. Any thread.
void RequestUiWake();
// The requests since the start. Any thread.
uint64_t UiWakeRequests();
// Wakes the waker. Any thread, and a signal handler; never on a sound device's period.
void SignalUiWake();
// Signals once when requests came since signalled (the count as it stood at this thread's
// last signal, which it brings up to date). A thread that asks during its periods and
// signals between them.
void SignalUiWakeSince(uint64_t& signalled);
// The waker's thread: blocks until a signal comes (each signal ends one wait).
void WaitForUiWakeSignal();

}  // namespace plat
