#pragma once
// Writes what a wave-out device plays to a PCM WAV file through a buffered stream. The
// header is written at open with no data and its sizes are put right by UpdateHeader and
// Close, so a file closed at any point (or dropped with the writer) is a valid WAV.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/kernel/WaveOut.h"

namespace plat {

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter() { Close(); }

    // Creates (or empties) path and writes the header for format; false if it cannot.
    bool Open(const std::string& path, const PcmFormat& format);
    // Appends sample bytes as the device played them; false once writing has failed.
    bool Append(const void* data, size_t bytes);
    // Writes the current sizes into the header and flushes the stream.
    bool UpdateHeader();
    // UpdateHeader, then closes; true if every write succeeded. Harmless when not open.
    bool Close();

    bool IsOpen() const { return file != nullptr; }
    // True once the file could not be created or a write to it failed; stays true.
    bool Failed() const { return failed; }
    // True while open and sound in the format played has the file's layout (channels, rate
    // and sample size), so that its bytes can be appended as they are.
    bool Takes(const PcmFormat& played) const;

private:
    std::FILE* file = nullptr;
    PcmFormat format;
    uint32_t dataBytes = 0;
    bool failed = false;
};

}  // namespace plat
