// A JACK client for the organ's JACK client test: as NAME-send (a MIDI output "out" and a
// MIDI input "echo") and NAME-listen (an audio input "in"), so that the graph is a chain
// the server runs in order within a cycle. It waits (at most 20 s) for the organ's ports
// Tonlark-EO:midi_in, :out and :midi_out, connects them, plays note 60 at the first frame
// of a cycle and finds the first frame of the organ's sound; then it waits for the organ's
// own note-on and note-off of that note on midi_out. It prints "latency F frames (X ms),
// period P frames", "note-on back after X ms" and "echo", and ends with status 0 when the
// sound came within one period and 1.5 ms and the note-on within MaxEchoMs, otherwise 1
// with the reason on standard error. Every wait is bounded.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double MaxEchoMs = 80;

jack_client_t* sendClient = nullptr;
jack_client_t* listenClient = nullptr;
jack_port_t* out = nullptr;
jack_port_t* echo = nullptr;
jack_port_t* in = nullptr;

std::atomic<int> request{0};  // 1: note-on, 2: note-off, written at frame 0 of a cycle
std::atomic<uint64_t> sentFrame{0};
std::atomic<bool> armed{false};
std::atomic<uint64_t> heardFrame{0};
std::atomic<float> level{0};
std::atomic<bool> echoOn{false}, echoOff{false};
std::atomic<uint64_t> echoOnFrame{0};

int Send(jack_nframes_t frames, void*) {
    void* buffer = jack_port_get_buffer(out, frames);
    jack_midi_clear_buffer(buffer);
    if (const int r = request.load(std::memory_order_acquire); r != 0) {
        const uint8_t message[3] = {static_cast<uint8_t>(r == 1 ? 0x90 : 0x80), 60,
                                    static_cast<uint8_t>(r == 1 ? 100 : 0)};
        jack_midi_event_write(buffer, 0, message, 3);
        sentFrame.store(jack_last_frame_time(sendClient));
        request.store(0, std::memory_order_release);
    }
    void* back = jack_port_get_buffer(echo, frames);
    for (jack_nframes_t i = 0, n = jack_midi_get_event_count(back); i < n; ++i) {
        jack_midi_event_t e;
        if (jack_midi_event_get(&e, back, i) != 0 || e.size != 3 || e.buffer[1] != 60) continue;
        if ((e.buffer[0] & 0xF0) == 0x90 && e.buffer[2] > 0 && !echoOn.load()) {
            echoOnFrame.store(jack_last_frame_time(sendClient));
            echoOn.store(true);
        }
        if ((e.buffer[0] & 0xF0) == 0x80 || ((e.buffer[0] & 0xF0) == 0x90 && e.buffer[2] == 0))
            echoOff.store(true);
    }
    return 0;
}

int Listen(jack_nframes_t frames, void*) {
    const auto* samples = static_cast<const float*>(jack_port_get_buffer(in, frames));
    const uint64_t start = jack_last_frame_time(listenClient);
    float loudest = 0;
    for (jack_nframes_t i = 0; i < frames; ++i) {
        const float a = std::fabs(samples[i]);
        loudest = std::max(loudest, a);
        if (a >= 0.001f && armed.exchange(false)) heardFrame.store(start + i);
    }
    level.store(loudest);
    return 0;
}

template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds timeout) {
    for (const auto end = Clock::now() + timeout; Clock::now() < end; std::this_thread::sleep_for(1ms))
        if (done()) return true;
    return done();
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "jack-audio-client: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: jack-audio-client NAME");
    const std::string name = argv[1];
    jack_status_t status{};
    sendClient = jack_client_open((name + "-send").c_str(), JackNoStartServer, &status);
    listenClient = jack_client_open((name + "-listen").c_str(), JackNoStartServer, &status);
    if (!sendClient || !listenClient) return Fail("no JACK server");
    out = jack_port_register(sendClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    echo = jack_port_register(sendClient, "echo", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    in = jack_port_register(listenClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(sendClient, Send, nullptr);
    jack_set_process_callback(listenClient, Listen, nullptr);
    if (!out || !echo || !in || jack_activate(sendClient) != 0 || jack_activate(listenClient) != 0)
        return Fail("cannot make the ports");
    const bool found = WaitUntil(
        [] {
            return jack_port_by_name(sendClient, "Tonlark-EO:midi_in") &&
                   jack_port_by_name(sendClient, "Tonlark-EO:out") &&
                   jack_port_by_name(sendClient, "Tonlark-EO:midi_out");
        },
        20000ms);
    if (!found) return Fail("the organ's ports never came");
    if (jack_connect(sendClient, jack_port_name(out), "Tonlark-EO:midi_in") != 0 ||
        jack_connect(sendClient, "Tonlark-EO:midi_out", jack_port_name(echo)) != 0 ||
        jack_connect(listenClient, "Tonlark-EO:out", jack_port_name(in)) != 0)
        return Fail("cannot connect to the organ's ports");
    std::this_thread::sleep_for(200ms);
    if (!WaitUntil([] { return level.load() < 0.001f; }, 5000ms)) return Fail("the organ never fell silent");
    armed.store(true);
    request.store(1, std::memory_order_release);
    if (!WaitUntil([] { return !armed.load(); }, 3000ms)) return Fail("the note never sounded");
    const uint32_t rate = jack_get_sample_rate(sendClient), period = jack_get_buffer_size(sendClient);
    const auto frames = static_cast<int64_t>(heardFrame.load() - sentFrame.load());
    std::printf("latency %lld frames (%.2f ms), period %u frames\n", static_cast<long long>(frames),
                frames * 1000.0 / rate, period);
    if (!WaitUntil([] { return echoOn.load(); }, 5000ms)) return Fail("the organ did not send its note-on");
    // The note-on goes out from the organ's user-interface thread, which the note wakes from
    // its long idle wait: a note it slept through would come back a quarter second late.
    const double echoMs = static_cast<double>(echoOnFrame.load() - sentFrame.load()) * 1000.0 / rate;
    std::printf("note-on back after %.1f ms\n", echoMs);
    if (echoMs > MaxEchoMs)
        return Fail("the organ's note-on came back " + std::to_string(echoMs) + " ms after the note");
    request.store(2, std::memory_order_release);
    if (!WaitUntil([] { return echoOff.load(); }, 5000ms)) return Fail("the organ did not send its note-off");
    std::printf("echo\n");
    std::fflush(stdout);
    jack_client_close(sendClient);
    jack_client_close(listenClient);
    const int64_t budget = period + static_cast<int64_t>(rate) * 15 / 10000;
    if (frames < 0 || frames > budget)
        return Fail("the sound came " + std::to_string(frames) +
                    " frames after the note, over the budget of " + std::to_string(budget));
    return 0;
}
