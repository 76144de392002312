// A JACK MIDI client for the round trip test: it offers an output port "send" and an input
// port "receive" as client NAME, says "ready" on standard output, and waits (at most 20 s)
// until the organ has connected both. Then it plays notes into the organ and checks that
// each comes back out on the organ's output, with its velocity; then it floods the organ
// with 100,000 messages in one second, and checks that a note played after the flood still
// comes back. With "sysex" after NAME it plays system exclusive messages instead, ended and
// unended, each followed by messages that must still reach the organ. Every message it receives is written on standard output as hex bytes; it
// ends with status 0 and "ok" when every check passed, otherwise 1 and the reason on
// standard error. Every wait is bounded.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

jack_port_t* sendPort = nullptr;
jack_port_t* receivePort = nullptr;
// Messages for the process thread to send, each a length byte and up to 15 bytes.
constexpr size_t EntryBytes = 16;
jack_ringbuffer_t* outgoing = nullptr;
jack_ringbuffer_t* incoming = nullptr;  // length byte, then the message, from the process thread
std::atomic<uint64_t> sendRefused{0};   // messages the port's buffer had no room for

int Process(jack_nframes_t frames, void*) {
    void* out = jack_port_get_buffer(sendPort, frames);
    jack_midi_clear_buffer(out);
    uint8_t entry[EntryBytes];
    // Spread the messages over the cycle, as a device sending at a steady rate does.
    const size_t waiting = jack_ringbuffer_read_space(outgoing) / EntryBytes;
    for (size_t i = 0; i < waiting; ++i) {
        jack_ringbuffer_read(outgoing, reinterpret_cast<char*>(entry), EntryBytes);
        const auto at = static_cast<jack_nframes_t>(i * frames / (waiting + 1));
        if (jack_midi_event_write(out, at, entry + 1, entry[0]) != 0) sendRefused.fetch_add(1);
    }
    void* in = jack_port_get_buffer(receivePort, frames);
    const jack_nframes_t count = jack_midi_get_event_count(in);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) != 0 || event.size == 0 || event.size > 255) continue;
        if (jack_ringbuffer_write_space(incoming) < event.size + 1) continue;
        const char length = static_cast<char>(event.size);
        jack_ringbuffer_write(incoming, &length, 1);
        jack_ringbuffer_write(incoming, reinterpret_cast<const char*>(event.buffer), event.size);
    }
    return 0;
}

bool Send(const std::vector<uint8_t>& message) {
    if (message.size() >= EntryBytes) return false;
    uint8_t entry[EntryBytes] = {static_cast<uint8_t>(message.size())};
    for (size_t i = 0; i < message.size(); ++i) entry[i + 1] = message[i];
    if (jack_ringbuffer_write_space(outgoing) < EntryBytes) return false;
    jack_ringbuffer_write(outgoing, reinterpret_cast<const char*>(entry), EntryBytes);
    return true;
}

// The messages received so far, each also written on standard output.
std::vector<std::vector<uint8_t>> received;

void TakeReceived() {
    char length = 0;
    while (jack_ringbuffer_read_space(incoming) >= 1) {
        jack_ringbuffer_peek(incoming, &length, 1);
        const size_t n = static_cast<uint8_t>(length);
        if (jack_ringbuffer_read_space(incoming) < n + 1) break;
        jack_ringbuffer_read_advance(incoming, 1);
        std::vector<uint8_t> message(n);
        jack_ringbuffer_read(incoming, reinterpret_cast<char*>(message.data()), n);
        for (uint8_t byte : message) std::printf("%02X ", byte);
        std::printf("\n");
        received.push_back(message);
    }
    std::fflush(stdout);
}

// Waits (at most timeout) until a message equal to want has come after index from.
bool AwaitMessage(const std::vector<uint8_t>& want, size_t from, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    for (;;) {
        TakeReceived();
        for (size_t i = from; i < received.size(); ++i)
            if (received[i] == want) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(5ms);
    }
}

void Quiet(const char*) {}

int Fail(const std::string& why) {
    std::fprintf(stderr, "midi_roundtrip_client: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool sysex = argc == 3 && std::strcmp(argv[2], "sysex") == 0;
    if (argc != 2 && !sysex) return Fail("usage: midi_roundtrip_client NAME [sysex]");
    jack_set_error_function(Quiet);  // the tries before the server is up say nothing
    jack_set_info_function(Quiet);
    jack_client_t* client = nullptr;
    // The server may still be starting: try for up to 10 s.
    for (const auto end = Clock::now() + 10s; !client && Clock::now() < end;) {
        jack_status_t status{};
        client = jack_client_open(argv[1], JackNoStartServer, &status);
        if (!client) std::this_thread::sleep_for(100ms);
    }
    if (!client) return Fail("no JACK server to join");
    sendPort = jack_port_register(client, "send", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    receivePort = jack_port_register(client, "receive", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    outgoing = jack_ringbuffer_create(1 << 20);
    incoming = jack_ringbuffer_create(1 << 16);
    if (!sendPort || !receivePort || !outgoing || !incoming) return Fail("cannot make the ports");
    jack_set_process_callback(client, Process, nullptr);
    if (jack_activate(client) != 0) return Fail("cannot activate the client");
    std::printf("ready\n");
    std::fflush(stdout);

    const auto connected = Clock::now() + 20s;
    while (jack_port_connected(sendPort) == 0 || jack_port_connected(receivePort) == 0) {
        if (Clock::now() >= connected) return Fail("the organ did not connect to both ports");
        std::this_thread::sleep_for(20ms);
    }
    std::printf("connected\n");
    std::fflush(stdout);
    // Let the organ's first frames pass.
    std::this_thread::sleep_for(300ms);

    struct Step {
        std::vector<uint8_t> send;
        std::vector<uint8_t> expect;  // nothing: the next step follows at once
    };
    const std::vector<Step> roundTrip = {
        {{0x90, 60, 100}, {0x90, 60, 100}},  // a note, its velocity kept
        {{0x90, 64, 100}, {0x90, 64, 100}},
        {{0x90, 67, 100}, {0x90, 67, 100}},  // C major held: the test looks at the window now
        {{}, {}},
        {{0x80, 60, 0}, {0x80, 60, 0}},  // its release comes out as the note's end
        {{0xC0, 40}, {0xC0, 40}},        // a program change: the violin
        {{0x90, 72, 37}, {0x90, 72, 37}},
        {{0xB0, 123, 0}, {0x80, 72, 0}},  // all notes off ends every note
    };
    // System exclusive, whole and cut short: every status byte after it ends it.
    const std::vector<Step> exclusive = {
        {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {}},  // whole
        {{0x90, 60, 100}, {0x90, 60, 100}},
        {{0xF0, 0x01, 0x02}, {}},  // never ended
        {{0x90, 64, 90}, {0x90, 64, 90}},
        {{0xF0, 0x01}, {}},  // its data over three events, a clock inside
        {{0xF8}, {}},
        {{0x02, 0x03}, {}},
        {{0x80, 60, 0}, {0x80, 60, 0}},
        {{0xF0, 0x01, 0x02}, {}},
        {{0xC0, 40}, {0xC0, 40}},                           // a program change after it
        {{0xF0, 0x01, 0x02, 0xB0, 123, 0}, {0x80, 64, 0}},  // all notes off in the same event
    };
    for (const Step& step : sysex ? exclusive : roundTrip) {
        if (step.send.empty()) {
            std::printf("held\n");
            std::fflush(stdout);
            std::this_thread::sleep_for(1500ms);  // the test takes its screenshot
            continue;
        }
        const size_t from = received.size();
        if (!Send(step.send)) return Fail("the send queue is full");
        if (step.expect.empty()) continue;
        std::string what;
        for (uint8_t byte : step.send) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X ", byte);
            what += hex;
        }
        const auto sentAt = Clock::now();
        if (!AwaitMessage(step.expect, from, 5000ms)) return Fail(std::string("no answer to ") + what);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sentAt).count();
        std::printf("answer to %sin %lld ms\n", what.c_str(), static_cast<long long>(ms));
    }
    if (sysex) {
        jack_client_close(client);
        std::printf("ok\n");
        return 0;
    }

    // The flood: 100,000 note-ons and note-offs within one second.
    const auto floodStart = Clock::now();
    for (int ms = 0; ms < 1000; ++ms) {
        for (int i = 0; i < 50; ++i) {
            const uint8_t note = static_cast<uint8_t>(36 + (ms * 50 + i) % 48);
            Send({0x90, note, 90});
            Send({0x80, note, 0});
        }
        std::this_thread::sleep_until(floodStart + std::chrono::milliseconds(ms + 1));
        TakeReceived();
    }
    std::printf("flood sent, %llu refused by the port\n",
                static_cast<unsigned long long>(sendRefused.load()));
    std::fflush(stdout);
    // The organ plays on: a note after the flood comes back.
    std::this_thread::sleep_for(500ms);
    const size_t from = received.size();
    if (!Send({0x90, 62, 99})) return Fail("the send queue is full after the flood");
    const auto sentAt = Clock::now();
    if (!AwaitMessage({0x90, 62, 99}, from, 5000ms)) return Fail("no answer to a note after the flood");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sentAt).count();
    std::printf("answer to the note after the flood in %lld ms\n", static_cast<long long>(ms));
    if (!Send({0x80, 62, 0}) || !AwaitMessage({0x80, 62, 0}, from, 5000ms))
        return Fail("no end of the note after the flood");
    jack_client_close(client);
    std::printf("ok\n");
    return 0;
}
