/*
 * Records PCM sound into a WAV file through a 64 KiB buffer. Append fills the buffer, and each
 * full buffer goes to the disk in Flush, followed by a rewritten header, so the file stays
 * readable while it grows. Two counts drive this: dataBytes is the sound accepted, writtenBytes
 * the part of it on the disk, and they agree after a successful flush. The first failure sets
 * stopped, after which no more sound is taken, and is reported once; Close writes what is left and
 * tells whether the whole recording went well.
 */
#include "platform/kernel/WavWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/kernel/Notice.h"
#include "platform/kernel/OutputFile.h"

namespace plat {

namespace {

constexpr uint32_t HeaderBytes = 44;
constexpr size_t BufferBytes = size_t{1} << 16;

// The low byte goes first, as WAV requires, and p moves past what was written; Put32 of 0x12345678
// thus yields 78 56 34 12.
void Put16(unsigned char*& p, uint32_t v) {
    *p++ = static_cast<unsigned char>(v);
    *p++ = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char*& p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p, v >> 16);
}

void PutTag(unsigned char*& p, const char* tag) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<unsigned char>(tag[i]);
}

void ReportOnStandardError(const std::string& text) { Tell(text); }

}  // namespace

WavWriter::WavWriter() : report(ReportOnStandardError) {}

WavWriter::WavWriter(ProblemReport report) : report(std::move(report)) {}

void WavWriter::SetTestLimits(uint64_t spaceBytes, uint64_t dataLimitBytes) {
    testSpace = spaceBytes;
    testDataLimit = dataLimitBytes;
}

// Opens the target ahead of the recording and keeps the descriptor; Open takes it over when given
// the same path text. Any recording still open is finished first.
bool WavWriter::Claim(const std::string& target, std::string& why) {
    Close();
    OutputRules rules;
    rules.empty = false;
    claimedFd = OpenOutputFile(CurrentFolder, target, rules, why, &claimCreated);
    claimedPath = target;
    return claimedFd >= 0;
}

bool WavWriter::Open(const std::string& target, const PcmFormat& pcm) {
    int claimed = -1;
    if (claimedFd >= 0 && target == claimedPath) {
        claimed = claimedFd;
        // The descriptor is taken out of the member before Close runs, which would otherwise close
        // it and might remove the file. A claim on a different path is left there and given up by
        // Close.
        claimedFd = -1;
    }
    Close();
    path = target;
    format = pcm;
    dataBytes = 0;
    writtenBytes = 0;
    buffered = 0;
    stopped = false;
    problem.clear();
    space = testSpace;
    const uint64_t seamLimit = testDataLimit;
    const uint64_t frame = format.blockAlign ? format.blockAlign : 1;
    const uint64_t limit = seamLimit && seamLimit < WavDataLimit ? seamLimit : WavDataLimit;
    // Rounded down to whole frames so that a full recording never ends inside one: a limit of 1001
    // bytes with 4-byte frames becomes 1000.
    dataLimit = limit / frame * frame;

    std::string why;
    fd = claimed;
    // A claimed file may still hold earlier content, which is dropped only now. The null device
    // cannot be truncated, so it is left out.
    if (fd >= 0 && !IsNullDevice(fd) && ftruncate(fd, 0) != 0) {
        why = std::strerror(errno);
        close(fd);
        fd = -1;
    } else if (fd < 0) {
        fd = OpenOutputFile(CurrentFolder, path, OutputRules{}, why);
    }
    if (fd < 0) {
        stopped = true;
        Report("cannot write the recording '" + path + "': " + why);
        return false;
    }
    regularFile = !IsNullDevice(fd);
    if (!buffer) buffer = std::make_unique<unsigned char[]>(BufferBytes);
    if (!WriteHeader()) {
        // errno is saved first because the ftruncate below may overwrite it. The descriptor stays
        // open for Close to release.
        const int error = errno;
        stopped = true;
        if (regularFile && ftruncate(fd, 0) != 0) {
            // Nothing more can be done about a file that takes not even its header.
        }
        Report("cannot write the recording '" + path + "': " + std::strerror(error));
        return false;
    }
    return true;
}

bool WavWriter::Takes(const PcmFormat& played) const {
    return fd >= 0 && played.channels == format.channels &&
           played.samplesPerSecond == format.samplesPerSecond && played.bitsPerSample == format.bitsPerSample;
}

bool WavWriter::Append(const void* data, size_t bytes) {
    if (fd < 0 || stopped) return false;
    // Cannot wrap around, since dataBytes never passes dataLimit. With 100 bytes of room and 160
    // offered, the first 100 are kept, the limit is reported and the call returns false.
    const uint64_t room = dataLimit - dataBytes;
    const bool outgrown = bytes > room;
    size_t left = outgrown ? static_cast<size_t>(room) : bytes;
    const auto* from = static_cast<const unsigned char*>(data);
    while (left > 0) {
        const size_t n = std::min(left, BufferBytes - buffered);
        std::memcpy(buffer.get() + buffered, from, n);
        buffered += n;
        dataBytes += n;
        from += n;
        left -= n;
        if (buffered == BufferBytes && !Flush()) return false;
    }
    if (outgrown) {
        // Said at once, and the file made whole at once: nothing more goes into it.
        if (Flush()) WriteHeader();
        // A flush that failed has already stopped the recording and reported the disk's error, so
        // the limit is not reported on top of it.
        if (!stopped) {
            stopped = true;
            Report("the recording '" + path + "' has reached the 4 GiB a WAV file can hold; " +
                   "the sound after its first " + Duration(dataBytes) + " is not recorded");
        }
        return false;
    }
    return true;
}

// Repeats pwrite until everything is out, as one call may take only a part. On failure errno holds
// the reason and written still counts the bytes that got through, which Flush relies on.
bool WavWriter::WriteAt(uint64_t offset, const unsigned char* data, size_t bytes, size_t& written) {
    written = 0;
    while (written < bytes) {
        size_t n = bytes - written;
        const uint64_t at = offset + written;
        if (space) {
            // The test's small disk: a write past its end stops there, as on a full disk.
            if (at >= space) {
                errno = ENOSPC;
                return false;
            }
            // With space at 100, a 44-byte write at 90 is cut to 10 bytes; the next round starts
            // at 100 and fails with ENOSPC.
            n = static_cast<size_t>(std::min<uint64_t>(n, space - at));
        }
        const ssize_t done = pwrite(fd, data + written, n, static_cast<off_t>(at));
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (done == 0) {
            // A write of nothing sets no errno, so one is supplied; going round again could loop
            // forever.
            errno = EIO;
            return false;
        }
        written += static_cast<size_t>(done);
    }
    return true;
}

bool WavWriter::Flush() {
    if (fd < 0 || stopped) return false;
    size_t written = 0;
    const bool ok = WriteAt(HeaderBytes + writtenBytes, buffer.get(), buffered, written);
    // Added even after a failure, because DiskFailed works out from it how much sound to keep.
    writtenBytes += written;
    buffered = 0;
    if (!ok) {
        DiskFailed(errno);
        return false;
    }
    // The header follows the data on the disk, so that a program killed now leaves a file
    // that holds what it says.
    if (written > 0 && !WriteHeader()) {
        DiskFailed(errno);
        return false;
    }
    return true;
}

// The disk took only part of the data: keep the whole frames that reached it and make the
// header say exactly that. The header's own bytes are on the disk already, so writing it
// again needs no room the disk does not have.
void WavWriter::DiskFailed(int error) {
    stopped = true;
    const uint64_t frame = format.blockAlign ? format.blockAlign : 1;
    // With 4-byte frames and 1002 bytes written, 1000 are kept and the file is cut to 1044 bytes,
    // header included.
    const uint64_t kept = writtenBytes / frame * frame;
    if (regularFile && ftruncate(fd, static_cast<off_t>(HeaderBytes + kept)) != 0) {
        // The header below still counts only the kept frames; a reader stops there.
    }
    dataBytes = writtenBytes = kept;
    buffered = 0;
    WriteHeader();
    Report("cannot write the recording '" + path + "': " + std::strerror(error) + "; it keeps the first " +
           Duration(kept) + " of sound");
}

bool WavWriter::WriteHeader() {
    unsigned char header[HeaderBytes];
    unsigned char* p = header;
    const auto data = static_cast<uint32_t>(dataBytes);  // at most dataLimit, which fits
    PutTag(p, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes: 1000 bytes of sound give 1036.
    Put32(p, HeaderBytes - 8 + data);
    PutTag(p, "WAVE");
    PutTag(p, "fmt ");
    Put32(p, 16);
    Put16(p, format.formatTag);
    Put16(p, format.channels);
    Put32(p, format.samplesPerSecond);
    Put32(p, format.averageBytesPerSecond);
    Put16(p, format.blockAlign);
    Put16(p, format.bitsPerSample);
    PutTag(p, "data");
    Put32(p, data);
    size_t written = 0;
    return WriteAt(0, header, HeaderBytes, written);
}

bool WavWriter::UpdateHeader() {
    if (fd < 0) return false;
    // Flush rewrites the header only when it had data to write, and reports its own failures; the
    // extra WriteHeader covers an empty buffer.
    if (!stopped && Flush() && !WriteHeader()) {
        const int error = errno;
        stopped = true;
        Report("cannot write the recording '" + path + "': " + std::strerror(error));
    }
    return problem.empty();
}

bool WavWriter::Close() {
    if (claimedFd >= 0) {
        // Claimed for a recording that never began: as if it had never been asked for.
        if (claimCreated) RemoveIfUnused(claimedPath, claimedFd);
        close(claimedFd);
        claimedFd = -1;
    }
    if (fd < 0) return problem.empty();
    UpdateHeader();
    // After EINTR Linux has already released the descriptor, so it counts as closed and is not
    // closed again.
    if (close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        Report("cannot write the recording '" + path + "': " + std::strerror(error));
    }
    fd = -1;
    stopped = true;
    return problem.empty();
}

void WavWriter::Report(const std::string& text) {
    // Only the first problem of a recording is kept and passed on; later ones would mostly be its
    // consequences. Open clears it.
    if (!problem.empty()) return;
    problem = text;
    if (report) report(problem);
}

std::string WavWriter::Duration(uint64_t bytes) const {
    const uint64_t rate = format.averageBytesPerSecond ? format.averageBytesPerSecond : 1;
    // Counted in tenths of a second, rounded down. At 44100 bytes a second, 5512500 bytes are 1250
    // tenths, shown as "2 min 5 s"; below 600 tenths the form is "59.9 s", from 36000 on hours and
    // minutes.
    const uint64_t tenths = bytes * 10 / rate;
    char text[64];
    if (tenths < 600) {
        std::snprintf(text, sizeof text, "%u.%u s", static_cast<unsigned>(tenths / 10),
                      static_cast<unsigned>(tenths % 10));
    } else if (tenths < 36000) {
        std::snprintf(text, sizeof text, "%u min %u s", static_cast<unsigned>(tenths / 600),
                      static_cast<unsigned>(tenths / 10 % 60));
    } else {
        std::snprintf(text, sizeof text, "%u h %u min", static_cast<unsigned>(tenths / 36000),
                      static_cast<unsigned>(tenths / 600 % 60));
    }
    return text;
}

}  // namespace plat
