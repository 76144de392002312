// SmfWriter: a Standard MIDI File of what the organ played, format 0, one track, made as it
// is played. Time runs in milliseconds: 1000 ticks a quarter note at 60 beats a minute, so
// one tick is one millisecond of the organ's clock. It follows the notes it is given, so
// that Finish can end every note still sounding before the end of the track: the file is
// complete and valid whenever the organ ends in order. A note-off ends its key however many
// note-ons started it, as a receiver takes it. Pure code; the caller writes the bytes.
//
// The bytes can be taken as they come (Take) and appended to the file: the file is then
// whole at any moment once the caller has put ProvisionalEnd after what it took and
// LengthField(TrackLength() + ProvisionalEnd's size) at LengthOffset; the next bytes taken
// go where ProvisionalEnd was. Bytes never taken stay until Finish, which gives them all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tonlark {

class SmfWriter {
public:
    // Most bytes the track takes: its length is a 32-bit field. Events beyond it are dropped
    // (Full), but the ends of sounding notes, so that the file still ends in order; the room
    // left below 4 GiB holds the ends of every note that can be on (8 bytes each at most).
    static constexpr uint64_t TrackLimit = 0xFFFFFFFFull - (16ull * 128 * 255 * 8 + 64);
    // Where in the file the track's length is, and the end of a track at no time.
    static constexpr size_t LengthOffset = 18;
    static constexpr std::array<uint8_t, 4> ProvisionalEnd{0x00, 0xFF, 0x2F, 0x00};
    static std::array<uint8_t, 4> LengthField(uint32_t length);

    // Starts a file at time nowMs: its header and the tempo of one tick a millisecond.
    void Start(uint32_t nowMs);
    // A channel message (status and its data bytes, 1 to 3 bytes in all) at time nowMs;
    // earlier times than the last event's count as the same time. Anything that is not one
    // complete channel message is ignored.
    void Add(uint32_t nowMs, const uint8_t* bytes, size_t length);
    // The file's bytes made since the last Take (the header first), which the caller appends
    // to the file.
    std::vector<uint8_t> Take();
    // Note-offs for every note still on and the end of the track: the rest of the file.
    // When nothing was taken that is the whole file, its length filled in; otherwise the
    // caller puts LengthField(TrackLength()) at LengthOffset.
    std::vector<uint8_t> Finish(uint32_t nowMs);

    // Bytes of the track so far (the header's length field counts them).
    uint32_t TrackLength() const { return static_cast<uint32_t>(trackBytes); }
    // Bytes made and not yet taken.
    size_t Pending() const { return pending.size(); }
    bool Started() const { return started; }
    bool Full() const { return full; }
    // A lower limit standing in for TrackLimit, for tests; 0 keeps TrackLimit.
    void SetTestLimit(uint64_t bytes) { testLimit = bytes; }

private:
    void Delta(uint32_t nowMs);
    void Put(const uint8_t* bytes, size_t length);

    std::vector<uint8_t> pending;
    uint64_t trackBytes = 0;
    uint64_t testLimit = 0;
    bool taken = false;
    uint32_t lastMs = 0;
    bool started = false;
    bool full = false;
    bool sounding[16][128] = {};  // started and not yet ended, per channel and key
};

}  // namespace tonlark
