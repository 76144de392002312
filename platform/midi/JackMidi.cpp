// Two JACK clients, one a port each, as the organ's ports are named on every MIDI system.
// The output's queue is the JACK library's lock-free ring buffer: the user-interface thread
// writes whole entries (a length byte and the message), the output's process callback reads
// them. Neither callback locks, allocates or calls the system; the input's thread signals the
// user-interface thread's wake only after its period is handed on (JackCycles.h).
#include "platform/midi/JackMidi.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include "platform/kernel/MidiInbox.h"
#include "platform/midi/JackCycles.h"
#include "platform/midi/MidiPorts.h"

namespace plat {
namespace {

// A queued message: its length, then up to 15 bytes (the organ sends three at most).
constexpr size_t EntryBytes = 16;
// Messages the output's queue holds: far more than the organ sends in a JACK cycle.
constexpr size_t QueueEntries = 4096;
// An event is read in pieces of this many bytes (only system exclusive data is ever
// longer, and it is left out).
constexpr size_t PieceBytes = 256;

bool OwnPortName(const char* name) {
    const std::string text = name;
    for (const char* client : {MidiInPortName, MidiOutPortName}) {
        const std::string prefix = std::string(client) + ":";
        if (text.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

}  // namespace

struct JackMidi::State {
    jack_client_t* inClient = nullptr;
    jack_client_t* outClient = nullptr;
    jack_port_t* inPort = nullptr;
    jack_port_t* outPort = nullptr;
    jack_ringbuffer_t* queue = nullptr;
    JackCycles inCycles;  // the input's periods, which wake the user-interface thread
};

namespace {

int ProcessIn(jack_nframes_t frames, void* arg) {
    auto* s = static_cast<JackMidi::State*>(arg);
    void* buffer = jack_port_get_buffer(s->inPort, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
        bool exclusiveData = false;
        for (size_t at = 0; at < event.size; at += PieceBytes) {
            uint8_t bytes[PieceBytes];
            const size_t piece = event.size - at < PieceBytes ? event.size - at : PieceBytes;
            MidiInboxPush(bytes, MidiWithoutExclusiveData(event.buffer + at, piece, bytes, exclusiveData));
        }
    }
    return 0;
}

int ProcessOut(jack_nframes_t frames, void* arg) {
    auto* s = static_cast<JackMidi::State*>(arg);
    void* buffer = jack_port_get_buffer(s->outPort, frames);
    jack_midi_clear_buffer(buffer);
    uint8_t entry[EntryBytes];
    while (jack_ringbuffer_read_space(s->queue) >= EntryBytes) {
        jack_ringbuffer_read(s->queue, reinterpret_cast<char*>(entry), EntryBytes);
        // A full port buffer drops the rest of this cycle's messages, as a full queue does.
        if (jack_midi_event_write(buffer, 0, entry + 1, entry[0]) != 0) break;
    }
    return 0;
}

jack_client_t* OpenClient(const char* name, std::string& problem) {
    jack_status_t status{};
    jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
    if (!client) problem = "the JACK client '" + std::string(name) + "' cannot be made";
    return client;
}

// The first port of the given direction, not the organ's own, whose name holds match.
std::string FindPort(jack_client_t* client, unsigned long flags, const std::string& match) {
    std::string found;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    for (size_t i = 0; ports && ports[i] && found.empty(); ++i) {
        if (std::string(ports[i]).find(match) != std::string::npos && !OwnPortName(ports[i]))
            found = ports[i];
    }
    if (ports) jack_free(ports);
    return found;
}

}  // namespace

JackMidi::JackMidi() : state(std::make_unique<State>()) {}
JackMidi::~JackMidi() { Close(); }

bool JackMidi::Open(const std::string& inMatch, const std::string& outMatch, std::string& problem,
                    std::vector<std::string>& notes) {
    Close();
    State& s = *state;
    s.queue = jack_ringbuffer_create(QueueEntries * EntryBytes);
    s.inClient = OpenClient(MidiInPortName, problem);
    s.outClient = s.inClient ? OpenClient(MidiOutPortName, problem) : nullptr;
    if (!s.queue || !s.outClient) {
        if (problem.empty()) problem = "no memory for the MIDI output's queue";
        Close();
        return false;
    }
    s.inPort = jack_port_register(s.inClient, MidiInPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    s.outPort = jack_port_register(s.outClient, MidiOutPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!s.inPort || !s.outPort || SetJackCycles(s.inCycles, s.inClient, ProcessIn, &s) != 0 ||
        jack_set_process_callback(s.outClient, ProcessOut, &s) != 0 || jack_activate(s.inClient) != 0 ||
        jack_activate(s.outClient) != 0) {
        problem = "the MIDI ports cannot be made on the JACK server";
        Close();
        return false;
    }
    if (!inMatch.empty()) {
        const std::string from = FindPort(s.inClient, JackPortIsOutput, inMatch);
        if (from.empty() || jack_connect(s.inClient, from.c_str(), jack_port_name(s.inPort)) != 0)
            notes.push_back("no MIDI input port holds '" + inMatch + "'");
    }
    if (!outMatch.empty()) {
        const std::string to = FindPort(s.outClient, JackPortIsInput, outMatch);
        if (to.empty() || jack_connect(s.outClient, jack_port_name(s.outPort), to.c_str()) != 0)
            notes.push_back("no MIDI output port holds '" + outMatch + "'");
    }
    return true;
}

void JackMidi::Close() {
    State& s = *state;
    // Closing a client stops its process callback before it returns.
    if (s.inClient) jack_client_close(s.inClient);
    if (s.outClient) jack_client_close(s.outClient);
    if (s.queue) jack_ringbuffer_free(s.queue);
    s = State{};
}

void JackMidi::Send(const uint8_t* bytes, size_t length) {
    State& s = *state;
    if (!s.queue || length == 0 || length >= EntryBytes) return;
    if (jack_ringbuffer_write_space(s.queue) < EntryBytes) return;
    uint8_t entry[EntryBytes] = {static_cast<uint8_t>(length)};
    for (size_t i = 0; i < length; ++i) entry[i + 1] = bytes[i];
    jack_ringbuffer_write(s.queue, reinterpret_cast<const char*>(entry), EntryBytes);
}

}  // namespace plat
