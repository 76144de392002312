#pragma once
// SIGINT, SIGTERM and SIGHUP as requests to close the program, the way the window's close
// button is one. The handler only notes the signal; the user-interface thread takes the
// requests and the program then ends in order (sound closed, recording finished, files
// removed). A burst of signals is one request. The program counts as hung only when it
// has not ended graceMs after the first signal: a signal after that ends it the system's
// way, so that a frozen program can still be stopped.

#include <cstdint>

namespace plat {

inline constexpr uint32_t CloseSignalGraceMs = 3000;

// Installs the handlers (once; later calls only change the grace).
void InstallCloseSignals(uint32_t graceMs = CloseSignalGraceMs);
// Puts back what was there before InstallCloseSignals.
void RestoreCloseSignals();

// True when a signal came that no earlier call has taken; all such signals are taken at
// once. Any thread, but meant for the user-interface thread.
bool TakeCloseSignal();
// True when a signal waits to be taken; takes nothing.
bool CloseSignalWaiting();

// The way out of a program stuck where no close request can reach it (a sound device that
// blocks in its open, for one): once set, a thread of its own watches every close signal;
// when the user-interface thread has not taken the first one within stuckMs, or the
// program has not ended within 2 x stuckMs of it, that thread runs action (which saves what
// can be saved from another thread) and ends the process with status 1. nullptr stops the
// watch; a running action finishes first.
void SetStuckCloseAction(void (*action)(), uint32_t stuckMs = CloseSignalGraceMs);
// The program begins to end in order (its main loop is over, whatever asked it to close:
// the window, a key, a signal): once set, the watch also ends it as above when it has not
// ended within 2 x stuckMs of this. Later calls change nothing.
void NoteEndingInOrder();

}  // namespace plat
