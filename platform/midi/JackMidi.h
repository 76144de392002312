#pragma once
// The organ's MIDI ports straight on a JACK server: a client "Tonlark-EO" with the input
// port "Tonlark-EO", a client "Tonlark-EO out" with the output port "Tonlark-EO out". The
// input's process callback hands each event to the MIDI inbox, for the parser that reads
// every input: the data of a system exclusive message stays behind (the organ uses none of
// it), its start byte and every status byte after it go on, so that a status byte ends an
// exclusive message whether or not its end byte ever comes. Send queues a message for the
// output's process callback. Internal to the MIDI ports.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class JackMidi {
public:
    JackMidi();
    ~JackMidi();
    JackMidi(const JackMidi&) = delete;
    JackMidi& operator=(const JackMidi&) = delete;

    // Makes both ports and connects each to the first port of the other side, not the
    // organ's own, whose name holds its match ("" connects nothing). False with problem
    // when a client or a port cannot be made; a match that finds no port goes into notes.
    bool Open(const std::string& inMatch, const std::string& outMatch, std::string& problem,
              std::vector<std::string>& notes);
    void Close();
    // Queues one message for the output; dropped when the queue is full or nothing is open.
    void Send(const uint8_t* bytes, size_t length);

    struct State;

private:
    std::unique_ptr<State> state;
};

}  // namespace plat
