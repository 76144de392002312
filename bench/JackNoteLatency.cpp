// Note to sound through a JACK server, measured from outside the synthesiser under test:
// one program, two JACK clients, so that the graph is a chain ("send" -> synthesiser ->
// "listen") that the server runs in order within each cycle. "send" writes a note-on at
// a known frame of a cycle; "listen" finds the first frame of the synthesiser's output
// whose level passes the threshold; the latency is the distance between the two frames.
// Each note is let go and the sound left to die away before the next.
//
//   jack-note-latency latency MIDI_IN_PORT AUDIO_OUT_PORT [NOTES [NOTE [VELOCITY [spread]]]]
//     prints min / median / max in ms over NOTES notes (default 100), each note-on at the
//     first frame of a cycle, or with "spread" at frames spread over the cycle (a
//     synthesiser that starts every note at its cycle's start then sounds early, and the
//     figure is negative)
//   jack-note-latency soak MIDI_IN_PORT AUDIO_OUT_PORT SECONDS
//     plays a chord every 1.5 s (held 1 s) and counts the gaps in the held sound: runs of
//     64 or more frames at exactly zero while a chord should sound
//
// The server is the one JACK_DEFAULT_SERVER names. Status 0, 1 when a note never sounded
// or the server went away, 2 on a bad command line.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr float Threshold = 0.001f;  // -60 dBFS
constexpr uint32_t GapFrames = 64;

struct Probe {
    jack_client_t* sendClient = nullptr;
    jack_client_t* listenClient = nullptr;
    jack_port_t* midiOut = nullptr;
    jack_port_t* audioIn = nullptr;

    // The request: the main thread sets pending with the message; "send" writes it at
    // offset (within its cycle) and notes the frame it left at.
    std::atomic<int> pending{0};
    uint8_t message[3] = {};
    std::atomic<uint32_t> offset{0};
    std::atomic<uint64_t> sentFrame{0};
    std::atomic<bool> sent{false};

    // "listen": the first loud frame after a note was sent, and the gap count.
    std::atomic<bool> armed{false};
    std::atomic<uint64_t> heardFrame{0};
    std::atomic<bool> heard{false};
    std::atomic<bool> holding{false};  // a chord should sound now
    std::atomic<uint64_t> gaps{0};
    uint32_t zeroRun = 0;
    std::atomic<float> level{0};  // the loudest sample of the latest cycle
    std::atomic<bool> gone{false};
};

int Send(jack_nframes_t frames, void* arg) {
    auto& p = *static_cast<Probe*>(arg);
    void* buffer = jack_port_get_buffer(p.midiOut, frames);
    jack_midi_clear_buffer(buffer);
    const int count = p.pending.load(std::memory_order_acquire);
    if (count > 0) {
        const uint32_t at = std::min<uint32_t>(p.offset.load(), frames - 1);
        for (int i = 0; i < count; ++i) {
            uint8_t m[3] = {p.message[0],
                            static_cast<uint8_t>(p.message[1] + (i == 0   ? 0
                                                                 : i == 1 ? 4
                                                                          : 7)),
                            p.message[2]};
            jack_midi_event_write(buffer, at, m, 3);
        }
        p.sentFrame.store(jack_last_frame_time(p.sendClient) + at);
        p.pending.store(0, std::memory_order_release);
        p.sent.store(true, std::memory_order_release);
    }
    return 0;
}

int Listen(jack_nframes_t frames, void* arg) {
    auto& p = *static_cast<Probe*>(arg);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(p.audioIn, frames));
    const uint64_t start = jack_last_frame_time(p.listenClient);
    float loudest = 0;
    for (jack_nframes_t i = 0; i < frames; ++i) {
        const float a = std::fabs(in[i]);
        loudest = std::max(loudest, a);
        if (p.armed.load(std::memory_order_relaxed) && a >= Threshold) {
            p.heardFrame.store(start + i);
            p.armed.store(false);
            p.heard.store(true, std::memory_order_release);
        }
        if (p.holding.load(std::memory_order_relaxed)) {
            if (in[i] == 0.0f) {
                if (++p.zeroRun == GapFrames) p.gaps.fetch_add(1);
            } else {
                p.zeroRun = 0;
            }
        } else {
            p.zeroRun = 0;
        }
    }
    p.level.store(loudest);
    return 0;
}

void Gone(void* arg) { static_cast<Probe*>(arg)->gone.store(true); }

void SendNow(Probe& p, uint8_t status, uint8_t note, uint8_t velocity, int notes, uint32_t offset) {
    p.message[0] = status;
    p.message[1] = note;
    p.message[2] = velocity;
    p.offset.store(offset);
    p.sent.store(false);
    p.pending.store(notes, std::memory_order_release);
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!p.sent.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(100us);
}

bool WaitForSilence(Probe& p, std::chrono::milliseconds quiet, std::chrono::seconds most) {
    const auto until = std::chrono::steady_clock::now() + most;
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
        if (p.level.load() >= Threshold) quietSince = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - quietSince >= quiet) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: jack-note-latency latency MIDI_IN_PORT AUDIO_OUT_PORT [NOTES [NOTE [VELOCITY]]]\n"
                 "       jack-note-latency soak MIDI_IN_PORT AUDIO_OUT_PORT SECONDS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Usage();
    const std::string mode = argv[1];
    if (mode != "latency" && mode != "soak") return Usage();
    const std::string target = argv[2], source = argv[3];
    Probe p;
    jack_status_t status{};
    p.sendClient = jack_client_open("latency-send", JackNoStartServer, &status);
    p.listenClient = jack_client_open("latency-listen", JackNoStartServer, &status);
    if (!p.sendClient || !p.listenClient) {
        std::fprintf(stderr, "jack-note-latency: no JACK server\n");
        return 1;
    }
    p.midiOut = jack_port_register(p.sendClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    p.audioIn = jack_port_register(p.listenClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(p.sendClient, Send, &p);
    jack_set_process_callback(p.listenClient, Listen, &p);
    jack_on_shutdown(p.listenClient, Gone, &p);
    if (jack_activate(p.sendClient) != 0 || jack_activate(p.listenClient) != 0 ||
        jack_connect(p.sendClient, jack_port_name(p.midiOut), target.c_str()) != 0 ||
        jack_connect(p.listenClient, source.c_str(), jack_port_name(p.audioIn)) != 0) {
        std::fprintf(stderr, "jack-note-latency: cannot connect to '%s' and '%s'\n", target.c_str(),
                     source.c_str());
        return 1;
    }
    const uint32_t rate = jack_get_sample_rate(p.sendClient);
    const uint32_t period = jack_get_buffer_size(p.sendClient);
    int result = 0;
    std::this_thread::sleep_for(300ms);
    if (mode == "latency") {
        const int notes = argc > 4 ? std::atoi(argv[4]) : 100;
        const int note = argc > 5 ? std::atoi(argv[5]) : 60;
        const int velocity = argc > 6 ? std::atoi(argv[6]) : 100;
        const bool spread = argc > 7 && std::string(argv[7]) == "spread";
        std::vector<double> ms;
        uint32_t seed = 12345;
        for (int i = 0; i < notes && !p.gone.load(); ++i) {
            WaitForSilence(p, 200ms, 10s);
            seed = seed * 1103515245u + 12345u;
            p.heard.store(false);
            p.armed.store(true);
            SendNow(p, 0x90, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity), 1,
                    spread ? (seed >> 8) % period : 0);
            const auto until = std::chrono::steady_clock::now() + 2s;
            while (!p.heard.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(200us);
            if (!p.heard.load()) {
                std::fprintf(stderr, "jack-note-latency: note %d never sounded\n", i + 1);
                result = 1;
                p.armed.store(false);
            } else {
                const auto frames = static_cast<int64_t>(p.heardFrame.load() - p.sentFrame.load());
                ms.push_back(static_cast<double>(frames) * 1000.0 / rate);
            }
            std::this_thread::sleep_for(30ms);
            SendNow(p, 0x80, static_cast<uint8_t>(note), 0, 1, 0);
        }
        std::sort(ms.begin(), ms.end());
        if (!ms.empty())
            std::printf(
                "%u Hz, %u frames a period (%.2f ms): %zu notes, note to sound min %.2f / median %.2f / max %.2f ms\n",
                rate, period, period * 1000.0 / rate, ms.size(), ms.front(), ms[ms.size() / 2], ms.back());
    } else {
        const int seconds = argc > 4 ? std::atoi(argv[4]) : 600;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        static const uint8_t roots[] = {48, 53, 55, 60, 57, 50};
        int chords = 0;
        while (std::chrono::steady_clock::now() < end && !p.gone.load()) {
            const uint8_t root = roots[chords % 6];
            SendNow(p, 0x90, root, 100, 3, 0);
            std::this_thread::sleep_for(50ms);  // past the attack's first samples
            p.holding.store(true);
            std::this_thread::sleep_for(950ms);
            p.holding.store(false);
            SendNow(p, 0x80, root, 0, 3, 0);
            std::this_thread::sleep_for(500ms);
            ++chords;
        }
        std::printf("%u Hz, %u frames a period: %d chords in %d s, %llu gaps in the held sound\n", rate,
                    period, chords, seconds, static_cast<unsigned long long>(p.gaps.load()));
        if (p.gaps.load() != 0) result = 1;
    }
    if (p.gone.load()) {
        std::fprintf(stderr, "jack-note-latency: the server went away\n");
        result = 1;
    }
    jack_client_close(p.sendClient);
    jack_client_close(p.listenClient);
    return result;
}
