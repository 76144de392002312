// The JACK client. The process callback reads the MIDI input, writes the queued MIDI
// output and renders the sound; it takes no lock, allocates nothing and calls the system
// for nothing (the output queue is the JACK library's lock-free ring buffer, the rate
// converter, RateConverter.h, works in memory set up before the client is activated).
// What it has for the user-interface thread is signalled after the period is handed on
// (JackCycles.h).
#include "platform/jack/JackAudio.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <jack/statistics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/kernel/MidiInbox.h"
#include "platform/kernel/UiWake.h"
#include "platform/jack/RateConverter.h"
#include "platform/midi/JackCycles.h"

namespace plat {

namespace {

// A queued MIDI message for "midi_out": its length, then up to 15 bytes.
constexpr size_t EntryBytes = 16;
constexpr size_t QueueEntries = 4096;
// Pieces in which an event goes to the MIDI inbox (only system exclusive is longer).
constexpr size_t PieceBytes = 256;
// How often a lost server is looked for again.
constexpr int64_t RetryMs = 1000;
// Periods of the stand-in while the server is away, at the voice's rate.
constexpr uint32_t StandInFrames = 256;

void Quiet(const char*) {}

}  // namespace

struct JackAudio::State {
    JackAudioOptions options;
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* midiIn = nullptr;
    jack_port_t* midiOut = nullptr;
    jack_ringbuffer_t* queue = nullptr;
    JackCycles cycles;  // the periods, which wake the user-interface thread after each
    std::vector<std::string> notes;

    PullRender render = nullptr;
    void* context = nullptr;
    uint32_t rate = 22050;
    std::atomic<uint32_t> serverRate{0};
    std::atomic<uint32_t> serverPeriod{0};
    JackMidiHook hook = nullptr;
    void* hookContext = nullptr;

    RateConverter converter;  // the voice at the server's rate

    DropoutWatch xrunWatch;  // the server's late periods, from its notification thread
    std::atomic<bool> lastSound{false};
    std::atomic<uint64_t> periods{0};
    std::atomic<uint32_t> lastFrames{0};

    bool opened = false;            // between Open and Close
    std::atomic<bool> gone{false};  // the server shut the client down
    std::atomic<bool> away{false};  // the user-interface thread has seen it go
    std::atomic<bool> back{false};  // the stand-in found a server and the client plays on it
    std::thread standIn;
    std::atomic<bool> standInQuit{false};
};

namespace {

using State = JackAudio::State;

void ReadMidi(State& s, jack_nframes_t frames);
void WriteMidi(State& s, jack_nframes_t frames);

int Process(jack_nframes_t frames, void* arg) {
    State& s = *static_cast<State*>(arg);
    const int64_t now = MonotonicNs();
    if (s.midiIn) ReadMidi(s, frames);
    if (s.midiOut) WriteMidi(s, frames);
    auto* audio = static_cast<float*>(jack_port_get_buffer(s.out, frames));
    s.lastSound.store(s.converter.Fill(s.render, s.context, audio, frames, now), std::memory_order_relaxed);
    s.periods.fetch_add(1, std::memory_order_relaxed);
    s.lastFrames.store(frames, std::memory_order_relaxed);
    return 0;
}

void ReadMidi(State& s, jack_nframes_t frames) {
    void* in = jack_port_get_buffer(s.midiIn, frames);
    const jack_nframes_t count = jack_midi_get_event_count(in);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) != 0 || event.size == 0) continue;
        if (s.hook && s.hook(s.hookContext, event.buffer, event.size, event.time, frames)) continue;
        bool exclusiveData = false;
        for (size_t at = 0; at < event.size; at += PieceBytes) {
            uint8_t bytes[PieceBytes];
            const size_t piece = std::min(event.size - at, PieceBytes);
            MidiInboxPush(bytes, MidiWithoutExclusiveData(event.buffer + at, piece, bytes, exclusiveData));
        }
    }
}

void WriteMidi(State& s, jack_nframes_t frames) {
    void* midiOut = jack_port_get_buffer(s.midiOut, frames);
    jack_midi_clear_buffer(midiOut);
    uint8_t entry[EntryBytes];
    while (jack_ringbuffer_read_space(s.queue) >= EntryBytes) {
        jack_ringbuffer_read(s.queue, reinterpret_cast<char*>(entry), EntryBytes);
        if (jack_midi_event_write(midiOut, 0, entry + 1, entry[0]) != 0) break;
    }
}

// On JACK's notification thread: the server ran late. Only the server knows whether its
// device then played silence: a period of ours that came late but still in time costs
// nothing, so the process thread keeps no watch of its own. It costs the listener sound
// only while a note sounds, and only when a whole period came too late: a timed driver (the
// dummy's) reports every wake-up some microseconds late, which loses nothing.
int Xrun(void* arg) {
    State& s = *static_cast<State*>(arg);
    if (s.lastSound.load(std::memory_order_relaxed) && s.client && s.serverRate.load()) {
        const float delayed = jack_get_xrun_delayed_usecs(s.client);
        const uint64_t period = static_cast<uint64_t>(s.serverPeriod.load()) * 1'000'000u /
                                s.serverRate.load();
        if (delayed >= static_cast<float>(period))
            s.xrunWatch.Report(MonotonicNs(), static_cast<uint32_t>(delayed));
    }
    return 0;
}

void Shutdown(jack_status_t, const char*, void* arg) {
    static_cast<State*>(arg)->gone.store(true, std::memory_order_release);
    // The user-interface thread says so at once, not at the end of a long wait (the server
    // has stopped the periods: a signal costs none of them).
    RequestUiWake();
    SignalUiWake();
}

void CloseClient(State& s) {
    if (s.client) jack_client_close(s.client);  // stops the callbacks before it returns
    s.client = nullptr;
    s.out = s.midiIn = s.midiOut = nullptr;
}

// The first port of the given kind and direction, not our own, whose name holds match.
std::string FindPort(jack_client_t* client, const char* type, unsigned long flags, const std::string& match) {
    std::string found;
    const std::string own = std::string(jack_get_client_name(client)) + ":";
    const char** ports = jack_get_ports(client, nullptr, type, flags);
    for (size_t i = 0; ports && ports[i] && found.empty(); ++i) {
        const std::string name = ports[i];
        if (name.find(match) != std::string::npos && name.compare(0, own.size(), own) != 0) found = name;
    }
    if (ports) jack_free(ports);
    return found;
}

bool MakeClient(State& s, std::string& problem) {
    static const bool quiet = (jack_set_error_function(Quiet), jack_set_info_function(Quiet), true);
    (void)quiet;
    jack_status_t status{};
    s.client = jack_client_open(JackClientName, JackNoStartServer, &status);
    if (!s.client) {
        problem = (status & JackServerFailed) ? "no JACK server runs" : "the JACK server refused the client";
        return false;
    }
    s.out = jack_port_register(s.client, JackAudioPortName, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (s.options.midi) {
        s.midiIn = jack_port_register(s.client, JackMidiInPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput,
                                      0);
        s.midiOut = jack_port_register(s.client, JackMidiOutPortName, JACK_DEFAULT_MIDI_TYPE,
                                       JackPortIsOutput, 0);
    }
    if (!s.out || (s.options.midi && (!s.midiIn || !s.midiOut)) ||
        SetJackCycles(s.cycles, s.client, Process, &s) != 0 ||
        jack_set_xrun_callback(s.client, Xrun, &s) != 0) {
        problem = "the JACK server refused the client's ports";
        CloseClient(s);
        return false;
    }
    jack_on_info_shutdown(s.client, Shutdown, &s);
    s.serverRate.store(jack_get_sample_rate(s.client));
    s.serverPeriod.store(jack_get_buffer_size(s.client));
    s.gone.store(false, std::memory_order_release);
    return true;
}

bool Activate(State& s, std::string& problem) {
    if (!s.converter.Setup(s.rate, s.serverRate.load(), problem)) return false;
    s.xrunWatch.Reset(s.rate, 1);
    if (jack_activate(s.client) != 0) {
        problem = "the JACK server would not start the client";
        return false;
    }
    s.notes.clear();
    if (s.options.connectPlayback) {
        const char** ports = jack_get_ports(s.client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                            JackPortIsPhysical | JackPortIsInput);
        for (size_t i = 0; ports && ports[i]; ++i) {
            if (jack_connect(s.client, jack_port_name(s.out), ports[i]) == 0)
                s.notes.push_back(std::string("\"out\" to ") + ports[i]);
        }
        if (ports) jack_free(ports);
        if (s.notes.empty()) s.notes.push_back("no playback port to connect \"out\" to");
    }
    if (!s.options.midiInMatch.empty()) {
        const std::string from = FindPort(s.client, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput,
                                          s.options.midiInMatch);
        if (from.empty() || jack_connect(s.client, from.c_str(), jack_port_name(s.midiIn)) != 0)
            s.notes.push_back("no MIDI input port holds '" + s.options.midiInMatch + "'");
    }
    if (!s.options.midiOutMatch.empty()) {
        const std::string to = FindPort(s.client, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput,
                                        s.options.midiOutMatch);
        if (to.empty() || jack_connect(s.client, jack_port_name(s.midiOut), to.c_str()) != 0)
            s.notes.push_back("no MIDI output port holds '" + s.options.midiOutMatch + "'");
    }
    return true;
}

void StopStandIn(State& s) {
    s.standInQuit.store(true, std::memory_order_release);
    if (s.standIn.joinable()) s.standIn.join();
}

// While the server is away: the voice's periods are rendered at their pace and dropped,
// so that the notes end when they should and the organ's books stay true; every second a
// server is looked for, and once the client plays on one the stand-in ends.
void StandInMain(State& s) {
    std::vector<int16_t> scratch(StandInFrames);
    const auto period = std::chrono::nanoseconds(static_cast<int64_t>(StandInFrames) * 1'000'000'000 /
                                                 s.rate);
    auto due = std::chrono::steady_clock::now();
    auto nextTry = due + std::chrono::milliseconds(RetryMs);
    while (!s.standInQuit.load(std::memory_order_acquire)) {
        if (s.render) s.render(s.context, scratch.data(), StandInFrames, MonotonicNs());
        SignalUiWakeSince(s.cycles.signalled);  // not a device's period: it may signal
        due += period;
        std::this_thread::sleep_until(due);
        if (std::chrono::steady_clock::now() < nextTry) continue;
        nextTry = std::chrono::steady_clock::now() + std::chrono::milliseconds(RetryMs);
        std::string problem;
        if (!MakeClient(s, problem)) continue;
        if (!Activate(s, problem)) {
            CloseClient(s);
            continue;
        }
        s.back.store(true, std::memory_order_release);
        return;  // the process callback renders from now on
    }
}

}  // namespace

JackAudio::JackAudio(JackAudioOptions options) : state(std::make_unique<State>()) {
    state->options = std::move(options);
}

JackAudio::~JackAudio() {
    Close();
    CloseClient(*state);
    if (state->queue) jack_ringbuffer_free(state->queue);
}

bool JackAudio::Connect(std::string& problem) {
    State& s = *state;
    if (s.client) return true;
    if (!s.queue) s.queue = jack_ringbuffer_create(QueueEntries * EntryBytes);
    if (!s.queue) {
        problem = "no memory for the MIDI output's queue";
        return false;
    }
    return MakeClient(s, problem);
}

uint32_t JackAudio::Open(uint32_t rate, PullRender render, void* context, std::string& problem) {
    State& s = *state;
    if (!s.client && !Connect(problem)) return 2;
    s.rate = rate;
    s.render = render;
    s.context = context;
    s.periods.store(0);
    if (!Activate(s, problem)) {
        s.render = nullptr;
        return 2;
    }
    s.opened = true;
    return 0;
}

void JackAudio::Close() {
    State& s = *state;
    StopStandIn(s);
    if (s.client && !s.gone.load(std::memory_order_acquire)) jack_deactivate(s.client);
    s.opened = false;
    s.render = nullptr;
}

PulledSoundCounts JackAudio::Counts() const {
    PulledSoundCounts counts;
    counts.periods = state->periods.load(std::memory_order_relaxed);
    counts.dropouts = state->xrunWatch.Count();
    counts.lastFrames = state->lastFrames.load(std::memory_order_relaxed);
    return counts;
}

bool JackAudio::TakeDropout(Dropout& dropout) { return state->xrunWatch.Take(dropout); }

void JackAudio::SetMidiHook(JackMidiHook hook, void* context) {
    state->hook = hook;
    state->hookContext = context;
}

void JackAudio::Send(const uint8_t* bytes, size_t length) {
    State& s = *state;
    if (!s.queue || s.away.load(std::memory_order_acquire) || length == 0 || length >= EntryBytes) return;
    if (jack_ringbuffer_write_space(s.queue) < EntryBytes) return;
    uint8_t entry[EntryBytes] = {static_cast<uint8_t>(length)};
    std::memcpy(entry + 1, bytes, length);
    jack_ringbuffer_write(s.queue, reinterpret_cast<const char*>(entry), EntryBytes);
}

JackAudio::Change JackAudio::Watch(uint32_t, std::string& text) {
    State& s = *state;
    if (!s.opened) return Change::None;
    if (!s.away.load(std::memory_order_acquire)) {
        if (!s.gone.load(std::memory_order_acquire)) return Change::None;
        CloseClient(s);
        s.away.store(true, std::memory_order_release);
        s.back.store(false, std::memory_order_release);
        s.standInQuit.store(false, std::memory_order_release);
        s.standIn = std::thread([&s] { StandInMain(s); });
        text =
            "The JACK server has gone away: the organ plays on silently, without its MIDI ports, "
            "until a JACK server runs again.";
        return Change::Lost;
    }
    if (!s.back.load(std::memory_order_acquire)) return Change::None;
    if (s.standIn.joinable()) s.standIn.join();
    s.back.store(false, std::memory_order_release);
    s.away.store(false, std::memory_order_release);
    text = "A JACK server runs again: the organ plays through it, with its MIDI ports.";
    return Change::Back;
}

uint32_t JackAudio::ServerRate() const { return state->serverRate.load(); }
uint32_t JackAudio::ServerPeriod() const { return state->serverPeriod.load(); }
uint32_t JackAudio::ConverterDelayFrames() const { return state->converter.DelayFrames(); }
const std::vector<std::string>& JackAudio::Notes() const { return state->notes; }

}  // namespace plat
