/*
 * Builds the bytes of a one-track MIDI file in memory while notes arrive. Start lays down the
 * header and tempo, Add appends checked messages, and Finish ends what still sounds and closes the
 * track. Track events go through Delta and then Put, so that the time since the last event
 * precedes its bytes and both are counted in trackBytes. Nothing is accepted before Start or after
 * Finish.
 */
#include "midi/SmfWriter.h"

#include "midi/MidiParser.h"

#include <algorithm>

namespace tonlark {

namespace {

constexpr uint16_t TicksPerQuarter = 1000;
constexpr uint32_t MicrosecondsPerQuarter = 1000000;  // 60 beats a minute

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::array<uint8_t, 4> SmfWriter::LengthField(uint32_t length) {
    return {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
            static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
}

// Also restarts a writer already in use, dropping untaken bytes and the notes it held as sounding.
void SmfWriter::Start(uint32_t nowMs) {
    pending.clear();
    trackBytes = 0;
    taken = false;
    full = false;
    started = true;
    lastMs = nowMs;
    for (auto& channel : sounding)
        for (bool& n : channel) n = false;
    // A delta of 0, then the set-tempo event with its three-byte value: 1000000 is 0x0F4240,
    // stored as 0F 42 40.
    const uint8_t tempo[] = {0x00,
                             0xFF,
                             0x51,
                             0x03,
                             static_cast<uint8_t>(MicrosecondsPerQuarter >> 16),
                             static_cast<uint8_t>(MicrosecondsPerQuarter >> 8),
                             static_cast<uint8_t>(MicrosecondsPerQuarter)};
    const uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    // Inserted directly, not through Put, because the track's length counts only what follows the
    // length field. 14 header bytes and the 4 of the tag put that field at offset 18.
    pending.insert(pending.end(), header, header + sizeof header);
    PutBigEndian(pending, TicksPerQuarter, 2);
    const uint8_t trackTag[] = {'M', 'T', 'r', 'k'};
    pending.insert(pending.end(), trackTag, trackTag + sizeof trackTag);
    PutBigEndian(pending, 0, 4);  // the length, filled in as the track grows
    Put(tempo, sizeof tempo);
}

// Writes the time since the last written event. 200 ms (0xC8) splits into 0x48 and 1, and goes out
// as 81 48, the high bit marking that another byte follows.
void SmfWriter::Delta(uint32_t nowMs) {
    // The organ's clock wraps modulo 2^32; a time before the last event counts as no time.
    const auto elapsed = static_cast<int32_t>(nowMs - lastMs);
    uint32_t delta = elapsed > 0 ? static_cast<uint32_t>(elapsed) : 0;
    if (elapsed > 0) lastMs = nowMs;
    // Variable-length quantity: seven bits a byte, most significant first.
    uint8_t bytes[5];
    int n = 0;
    do {
        bytes[n++] = static_cast<uint8_t>(delta & 0x7F);
        delta >>= 7;
    } while (delta != 0 && n < 5);
    for (int i = n - 1; i >= 0; --i) pending.push_back(static_cast<uint8_t>(bytes[i] | (i > 0 ? 0x80 : 0)));
    trackBytes += static_cast<uint64_t>(n);
}

void SmfWriter::Put(const uint8_t* bytes, size_t length) {
    pending.insert(pending.end(), bytes, bytes + length);
    trackBytes += length;
}

std::vector<uint8_t> SmfWriter::Take() {
    if (!pending.empty()) taken = true;
    std::vector<uint8_t> bytes;
    bytes.swap(pending);
    return bytes;
}

void SmfWriter::Add(uint32_t nowMs, const uint8_t* bytes, size_t length) {
    if (!started || length == 0 || bytes[0] < 0x80 || bytes[0] >= 0xF0) return;
    // The exact length makes the reads of bytes[1] and bytes[2] below valid.
    if (static_cast<int32_t>(length) != 1 + MidiDataLength(bytes[0])) return;
    for (size_t i = 1; i < length; ++i)
        if (bytes[i] >= 0x80) return;
    const uint8_t kind = bytes[0] & 0xF0;
    const uint8_t channel = bytes[0] & 0x0F;
    const bool on = kind == 0x90 && bytes[2] != 0;
    const bool off = kind == 0x80 || (kind == 0x90 && bytes[2] == 0);
    // An ending note's off always gets in, so that Full never leaves a note hanging.
    // An event takes at most 8 bytes: a delta of 5 and a message of 3.
    const uint64_t limit = testLimit > 0 && testLimit < TrackLimit ? testLimit : TrackLimit;
    if (trackBytes + 8 > limit && !(off && sounding[channel][bytes[1]])) {
        full = true;
        return;
    }
    if (on) sounding[channel][bytes[1]] = true;
    if (off) {
        // Returning before Delta leaves lastMs alone, so the time passes on to the next event
        // written.
        if (!sounding[channel][bytes[1]]) return;  // nothing to end
        sounding[channel][bytes[1]] = false;
    }
    Delta(nowMs);
    Put(bytes, length);
}

std::vector<uint8_t> SmfWriter::Finish(uint32_t nowMs) {
    if (!started) return {};
    for (uint8_t channel = 0; channel < 16; ++channel)
        for (uint8_t note = 0; note < 128; ++note)
            if (sounding[channel][note]) {
                const uint8_t off[] = {static_cast<uint8_t>(0x80 | channel), note, 0};
                sounding[channel][note] = false;
                // Only the first event here can carry time; Delta moves lastMs to nowMs, so the
                // others get 0.
                Delta(nowMs);
                Put(off, sizeof off);
            }
    Delta(nowMs);
    const uint8_t end[] = {0xFF, 0x2F, 0x00};
    Put(end, sizeof end);
    // Only while nothing was taken does pending begin at the file's first byte, so that
    // LengthOffset can index it.
    if (!taken) {
        const std::array<uint8_t, 4> length = LengthField(TrackLength());
        std::copy(length.begin(), length.end(), pending.begin() + LengthOffset);
    }
    started = false;
    std::vector<uint8_t> rest;
    rest.swap(pending);
    return rest;
}

}  // namespace tonlark
