// SmfWriter: a Standard MIDI File of what the organ played, format 0, one track, kept in
// memory until Finish. Time runs in milliseconds: 1000 ticks a quarter note at 60 beats a
// minute, so one tick is one millisecond of the organ's clock. It follows the notes it is
// given, so that Finish can end every note still sounding before the end of the track:
// the file is complete and valid whenever the organ ends in order. A note-off ends its key
// however many note-ons started it, as a receiver takes it. Pure code; the caller
// writes the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SmfWriter {
public:
    // Most bytes the track takes; events beyond it are dropped (Full) and the file still
    // ends in order. About four hours of dense playing.
    static constexpr size_t TrackLimit = 64u << 20;

    // Starts a track at time nowMs: the tempo of one tick a millisecond.
    void Start(uint32_t nowMs);
    // A channel message (status and its data bytes, 1 to 3 bytes in all) at time nowMs;
    // earlier times than the last event's count as the same time. Anything that is not one
    // complete channel message is ignored.
    void Add(uint32_t nowMs, const uint8_t* bytes, size_t length);
    // Note-offs for every note still on, the end of the track, and the whole file.
    std::vector<uint8_t> Finish(uint32_t nowMs);

    bool Started() const { return started; }
    bool Full() const { return full; }

private:
    void Delta(uint32_t nowMs);
    void Put(const uint8_t* bytes, size_t length);

    std::vector<uint8_t> track;
    uint32_t lastMs = 0;
    bool started = false;
    bool full = false;
    bool sounding[16][128] = {};  // started and not yet ended, per channel and key
};
