#pragma once
// The organ as a client of a JACK server: the client "Tonlark-EO" with the audio output
// port "out" and the MIDI ports "midi_in" and "midi_out". JACK's process thread pulls the
// sound (PulledSound.h): the organ's 22050 Hz voice is rendered there, converted to the
// server's rate, and written to "out". The same callback reads "midi_in" (each event goes
// to the MIDI hook, or else to the MIDI inbox) and writes the messages queued with Send to
// "midi_out". When the server goes away the organ plays on silently (a thread of our own
// takes the periods at their pace) and Watch, called on the user-interface thread, says so
// once and looks for a server again every second. The only code besides the MIDI ports
// that includes the JACK library.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/PulledSound.h"

namespace plat {

inline constexpr const char* JackClientName = "Tonlark-EO";
inline constexpr const char* JackAudioPortName = "out";
inline constexpr const char* JackMidiInPortName = "midi_in";
inline constexpr const char* JackMidiOutPortName = "midi_out";

struct JackAudioOptions {
    bool connectPlayback = true;  // connect "out" to the system's playback ports
    bool midi = true;             // make the MIDI ports
    std::string midiInMatch;      // connect "midi_in" from the first port whose name holds this
    std::string midiOutMatch;     // connect "midi_out" likewise; "" leaves either alone
};

// Called on the process thread for every event that reaches "midi_in", with its frame in
// the period of frames frames (at the server's rate), before the period is rendered. It
// must not block, lock, allocate or call the system. True when the hook took the event
// whole; else (and without a hook) its bytes go to the MIDI inbox.
using JackMidiHook = bool (*)(void* context, const uint8_t* bytes, size_t length, uint32_t frame,
                              uint32_t frames);

class JackAudio final : public PulledSound {
public:
    explicit JackAudio(JackAudioOptions options);
    ~JackAudio() override;
    JackAudio(const JackAudio&) = delete;
    JackAudio& operator=(const JackAudio&) = delete;

    // Makes the client and its ports on a server that runs (a server is never started).
    // False with problem when there is none or it refuses the client.
    bool Connect(std::string& problem);

    uint32_t Open(uint32_t rate, PullRender render, void* context, std::string& problem) override;
    void Close() override;
    PulledSoundCounts Counts() const override;
    bool TakeDropout(Dropout& dropout) override;
    const char* Name() const override { return "JACK"; }
    bool SignalsUiWakes() const override { return true; }

    // Set before Open; the hook's context is passed back untouched.
    void SetMidiHook(JackMidiHook hook, void* context);
    // Queues one MIDI message for "midi_out"; dropped when the queue is full or the
    // server is away. The user-interface thread.
    void Send(const uint8_t* bytes, size_t length);

    enum class Change { None, Lost, Back };
    // The user-interface thread, every pass of the main loop: Lost once when the server has
    // gone, Back once when a server was found again and the client is playing on it; text
    // says it for the user.
    Change Watch(uint32_t nowMs, std::string& text);

    // The server's figures, once connected.
    uint32_t ServerRate() const;
    uint32_t ServerPeriod() const;
    // Frames of the server's rate that the rate converter holds back (0 at 22050 Hz).
    uint32_t ConverterDelayFrames() const;
    // What the client connected its ports to, for the log.
    const std::vector<std::string>& Notes() const;

    struct State;

private:
    std::unique_ptr<State> state;
};

}  // namespace plat
