#pragma once
// The organ's MIDI ports on the system's MIDI: an input port "Tonlark-EO" and an output
// port "Tonlark-EO out", through RtMidi on the ALSA sequencer when the machine has one and
// as JACK clients of our own (JackMidi.h) otherwise. What the input receives goes to the
// MIDI inbox (MidiInbox.h) on RtMidi's or JACK's own thread; Send runs on the
// user-interface thread. The only code that includes RtMidi.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

inline constexpr const char* MidiInPortName = "Tonlark-EO";
inline constexpr const char* MidiOutPortName = "Tonlark-EO out";

struct MidiPortOptions {
    std::string inMatch;   // connect the input to the first port whose name holds this
    std::string outMatch;  // connect the output likewise; "" leaves either open to others
};

class MidiPorts {
public:
    MidiPorts();
    ~MidiPorts();
    MidiPorts(const MidiPorts&) = delete;
    MidiPorts& operator=(const MidiPorts&) = delete;

    // Opens both ports. False with problem when there is no MIDI system (no sequencer
    // device, no JACK server) or a port cannot be made; a --midi-in or --midi-out name that
    // matches no port (the organ's own ports never match) leaves that port open
    // unconnected and says so in notes.
    bool Open(const MidiPortOptions& options, std::string& problem, std::vector<std::string>& notes);
    void Close();
    bool IsOpen() const;
    // Sends one message on the output port; nothing when it is not open.
    void Send(const uint8_t* bytes, size_t length);
    // The name of the MIDI system in use ("ALSA sequencer" or "JACK").
    std::string SystemName() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

// The ports others offer, inputs (sources the organ can take from) and outputs (what it
// can play into), for --list-midi. False with problem when there is no MIDI system.
bool ListMidiPorts(std::vector<std::string>& inputs, std::vector<std::string>& outputs, std::string& problem);

}  // namespace plat
