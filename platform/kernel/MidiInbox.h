#pragma once
// The MIDI inbox: the bounded hand-over of MIDI bytes from whatever receives them (the MIDI
// port's own thread on the desktop, the script headless) to the user-interface thread,
// which takes them between frames. A single-producer, single-consumer ring without locks:
// one thread at a time pushes, the user-interface thread takes. A message that does not
// fit is dropped whole and counted, so a flood costs the organ nothing but the count. The
// start of a note is dropped once the inbox is three quarters full, so that the ends of the
// notes taken in still find room and no note is left hanging by a flood.

#include <cstddef>
#include <cstdint>

namespace plat {

// Bytes the inbox holds: some 1300 three-byte messages, more than a 100 ms frame of the
// fastest playing.
inline constexpr size_t MidiInboxCapacity = 4096;

// Appends one message's bytes (up to the capacity), or drops them all and counts one
// message dropped; false when dropped. Either way the user-interface thread is asked to
// look (UiWake.h). The producer's thread.
bool MidiInboxPush(const uint8_t* bytes, size_t length);
// Takes up to max waiting bytes in arrival order into out; returns how many. The
// user-interface thread.
size_t MidiInboxTake(uint8_t* out, size_t max);
// Bytes waiting. Any thread.
size_t MidiInboxPending();
// Messages dropped since the start (or the last reset). Any thread.
uint64_t MidiInboxDropped();
// Empties the inbox and its count; only while no producer runs (tests, start-up).
void MidiInboxReset();

// The bytes of (a piece of) a stream that the parser needs, into out (at most length
// bytes): all but the data bytes of a system exclusive message, which the parser skips; its
// start byte and every status byte after it stay, so that the parser gives the same
// messages from the result as from the whole (a producer uses it to spare the inbox a long
// exclusive message). exclusiveData says whether such data is being read; it carries over
// from one piece to the next (start it false: a parser inside an exclusive message skips
// the data bytes that then stay). Returns how many bytes.
size_t MidiWithoutExclusiveData(const uint8_t* bytes, size_t length, uint8_t* out, bool& exclusiveData);

}  // namespace plat
