#pragma once
// Writes what a wave-out device plays to a PCM WAV file, through a buffer of its own. The
// header is written at open with no data and its sizes are put right each time the buffer
// goes to the disk (every second or so of sound), by UpdateHeader and by Close, so a file
// closed at any point (or dropped with the writer) is a valid WAV, and one left by a killed
// program holds everything up to the last time the buffer went to the disk. When
// the disk refuses a write, the file is cut back to the whole frames that reached it and
// the header says so; at the size limit of a WAV file the sound stops being appended. The
// first such problem is reported once, when it happens; the writer then writes no more.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/kernel/WaveOut.h"

namespace plat {

class WavWriter {
public:
    // Receives the text of the first problem, once, on the thread that met it.
    using ProblemReport = std::function<void(const std::string& text)>;

    // Reports on standard error, as "tonlark-eo: " and the text.
    WavWriter();
    explicit WavWriter(ProblemReport report);
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter() { Close(); }

    // Takes path for a recording to come, before its format is known: opens (or creates) it
    // under the run's exclusive lock but leaves what it holds until Open. False with why when
    // it cannot be written (another program writing it is one reason). A claim that Open
    // never takes is let go at Close, and a file it created is removed then.
    bool Claim(const std::string& path, std::string& why);
    // Creates (or empties) path and writes the header for format; false if it cannot: the
    // open never waits, and only a regular file or the null device is taken. The file is
    // the claimed one when path was claimed.
    bool Open(const std::string& path, const PcmFormat& format);
    // Appends sample bytes as the device played them; false once writing has stopped.
    bool Append(const void* data, size_t bytes);
    // Writes what is buffered and the current sizes into the header.
    bool UpdateHeader();
    // UpdateHeader, then closes; true if every write succeeded and nothing was cut off.
    // Harmless when not open.
    bool Close();

    bool IsOpen() const { return fd >= 0; }
    // True once the file could not be created, a write to it failed, or the sound outgrew
    // what a WAV file holds; stays true.
    bool Failed() const { return !problem.empty(); }
    // What went wrong, as reported; "" while nothing did.
    const std::string& Problem() const { return problem; }
    // True while open and sound in the format played has the file's layout (channels, rate
    // and sample size), so that its bytes can be appended as they are.
    bool Takes(const PcmFormat& played) const;

    // The most data bytes a WAV file holds: its sizes are 32-bit.
    static constexpr uint64_t WavDataLimit = 0xFFFFFFFFull - 36;

    // Test seams (the fault plan's), for the next Open: a disk that takes no more than
    // spaceBytes of the file (its writes beyond fail as a full disk does), and a lower data
    // limit standing in for WavDataLimit. 0 leaves either as it is.
    void SetTestLimits(uint64_t spaceBytes, uint64_t dataLimit);

private:
    bool Flush();
    bool WriteAt(uint64_t offset, const unsigned char* data, size_t bytes, size_t& written);
    bool WriteHeader();
    void DiskFailed(int error);
    void Report(const std::string& text);
    std::string Duration(uint64_t bytes) const;

    ProblemReport report;
    int fd = -1;
    int claimedFd = -1;         // Claim's, until Open takes it
    bool claimCreated = false;  // the claim made the file
    std::string claimedPath;
    std::string path;
    PcmFormat format;
    bool regularFile = false;
    uint64_t dataLimit = WavDataLimit;  // whole frames
    uint64_t testSpace = 0;             // SetTestLimits's, taken at Open
    uint64_t testDataLimit = 0;
    uint64_t space = 0;         // bytes of file a test's disk takes; 0: no limit
    uint64_t dataBytes = 0;     // accepted: on disk and in the buffer
    uint64_t writtenBytes = 0;  // of those, on disk
    std::unique_ptr<unsigned char[]> buffer;
    size_t buffered = 0;
    bool stopped = false;  // nothing more is appended
    std::string problem;
};

}  // namespace plat
