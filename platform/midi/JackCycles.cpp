#include "platform/midi/JackCycles.h"

#include "platform/kernel/UiWake.h"

namespace plat {
namespace {

// The client's thread for its life: the library ends it when the client is deactivated.
void* RunCycles(void* arg) {
    JackCycles& cycles = *static_cast<JackCycles*>(arg);
    for (;;) {
        const jack_nframes_t frames = jack_cycle_wait(cycles.client);
        cycles.process(frames, cycles.arg);
        jack_cycle_signal(cycles.client, 0);
        SignalUiWakeSince(cycles.signalled);
    }
    return nullptr;
}

}  // namespace

int SetJackCycles(JackCycles& cycles, jack_client_t* client, JackProcessCallback process, void* arg) {
    cycles.client = client;
    cycles.process = process;
    cycles.arg = arg;
    cycles.signalled = UiWakeRequests();
    return jack_set_process_thread(client, RunCycles, &cycles);
}

}  // namespace plat
