#pragma once
// A JACK client's periods on its real-time thread through the library's cycle calls rather
// than a process callback: each period is processed and handed on to the next client, and
// only then, when the period asked for the user-interface thread's attention (a MIDI
// message in the inbox, a note's end: UiWake.h), is that thread's wake signalled. The
// signal's system call so comes after the graph has gone on, never on the period's path.

#include <jack/jack.h>

#include <cstdint>

namespace plat {

struct JackCycles {
    jack_client_t* client = nullptr;
    JackProcessCallback process = nullptr;
    void* arg = nullptr;
    uint64_t signalled = 0;  // the wake requests as they stood at the last signal
};

// Makes cycles the process thread of client, calling process with arg for every period;
// before the client is activated. 0 on success, as jack_set_process_thread.
int SetJackCycles(JackCycles& cycles, jack_client_t* client, JackProcessCallback process, void* arg);

}  // namespace plat
