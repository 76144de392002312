// A small, strict reader of Standard MIDI Files for the tests: it checks the whole file
// (header, one track whose length is exact, every event complete, the end of the track
// last) and gives the events with their absolute times in ticks.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct SmfEvent {
    uint32_t tick = 0;
    std::vector<uint8_t> bytes;  // a channel message, or FF type data... for a meta event
};

struct SmfFile {
    int format = -1;
    int tracks = 0;
    int division = 0;
    std::vector<SmfEvent> events;
};

// "" when bytes are a valid file, else what is wrong.
inline std::string ReadSmf(const std::vector<uint8_t>& f, SmfFile& out) {
    auto be = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | f[at + i];
        return v;
    };
    if (f.size() < 22 || std::string(f.begin(), f.begin() + 4) != "MThd" || be(4, 4) != 6) return "no header";
    out.format = static_cast<int>(be(8, 2));
    out.tracks = static_cast<int>(be(10, 2));
    out.division = static_cast<int>(be(12, 2));
    if (std::string(f.begin() + 14, f.begin() + 18) != "MTrk") return "no track";
    const size_t length = be(18, 4);
    if (22 + length != f.size()) return "track length " + std::to_string(length) + " does not match the file";
    size_t at = 22;
    uint32_t tick = 0;
    uint8_t running = 0;
    bool ended = false;
    while (at < f.size()) {
        if (ended) return "events after the end of the track";
        uint32_t delta = 0;
        for (int i = 0;; ++i) {
            if (at >= f.size() || i == 4) return "bad delta time";
            const uint8_t b = f[at++];
            delta = (delta << 7) | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        tick += delta;
        if (at >= f.size()) return "event cut off";
        SmfEvent e;
        e.tick = tick;
        uint8_t status = f[at];
        if (status == 0xFF) {
            if (at + 2 >= f.size()) return "meta event cut off";
            const size_t n = f[at + 2];
            if (at + 3 + n > f.size()) return "meta event cut off";
            e.bytes.assign(f.begin() + at, f.begin() + at + 3 + n);
            ended = f[at + 1] == 0x2F;
            at += 3 + n;
        } else if (status == 0xF0 || status == 0xF7) {
            return "exclusive events are not expected";
        } else {
            if (status & 0x80) {
                running = status;
                ++at;
            } else if (!running) {
                return "data without a status";
            }
            const int n = (running & 0xF0) == 0xC0 || (running & 0xF0) == 0xD0 ? 1 : 2;
            if (at + n > f.size()) return "channel message cut off";
            e.bytes.push_back(running);
            for (int i = 0; i < n; ++i) {
                if (f[at] & 0x80) return "a status byte inside a message";
                e.bytes.push_back(f[at++]);
            }
        }
        out.events.push_back(e);
    }
    if (!ended) return "no end of track";
    return "";
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
