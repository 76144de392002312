#include "app/MidiRecorder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/kernel/Notice.h"
#include "platform/kernel/OutputFile.h"

using namespace tonlark;

MidiRecorder::~MidiRecorder() {
    if (fd >= 0) close(fd);
}

bool MidiRecorder::Open(const std::string& target, uint32_t nowMs, uint64_t testSpace, std::string& refusal) {
    path = target;
    std::string why;
    fd = plat::OpenOutputFile(plat::CurrentFolder, path, plat::OutputRules{}, why);
    if (fd < 0) {
        refusal = "cannot write the MIDI recording '" + path + "': " + why;
        return false;
    }
    regular = !plat::IsNullDevice(fd);
    space = testSpace;
    end = 0;
    stopped = false;
    fullSaid = false;
    problem.clear();
    startMs = updatedMs = nowMs;
    smf.Start(nowMs);
    // Whole from the start: the header, the tempo and the end of the track.
    Write(smf.Take(), false);
    return true;
}

void MidiRecorder::Add(uint32_t nowMs, const uint8_t* bytes, size_t length) {
    if (!smf.Started()) return;
    smf.Add(nowMs, bytes, length);
    if (smf.Full() && !fullSaid) {
        // Said at once; the notes sounding still end in the file, as the track does.
        fullSaid = true;
        Say("the MIDI recording '" + path +
            "' has reached the 4 GiB a MIDI file can hold; what was played after its first " +
            Duration(nowMs) + " is not recorded");
    }
    Update(nowMs);
}

void MidiRecorder::Update(uint32_t nowMs) {
    if (!smf.Started() || smf.Pending() == 0) return;
    if (stopped) {
        smf.Take();  // the file takes no more: nothing is kept for it
        return;
    }
    if (smf.Pending() < UpdateBytes && nowMs - updatedMs < UpdateMs) return;
    updatedMs = nowMs;
    Write(smf.Take(), false);
}

std::string MidiRecorder::Finish(uint32_t nowMs) {
    if (!smf.Started()) return problem;
    Write(smf.Finish(nowMs), true);
    if (fd >= 0) {
        if (close(fd) != 0 && errno != EINTR)
            Say("cannot write the MIDI recording '" + path + "': " + std::strerror(errno));
        fd = -1;
    }
    return problem;
}

bool MidiRecorder::WriteAt(uint64_t offset, const uint8_t* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        size_t n = length - done;
        const uint64_t at = offset + done;
        if (space) {
            // The test's small disk: a write past its end stops there, as on a full disk.
            if (at >= space) {
                errno = ENOSPC;
                return false;
            }
            n = static_cast<size_t>(std::min<uint64_t>(n, space - at));
        }
        const ssize_t written = pwrite(fd, data + done, n, static_cast<off_t>(at));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// The new bytes go where the provisional end was; then the end after them, then the length:
// a program killed between any two of these writes leaves a file that a reader takes up to
// an end of the track.
bool MidiRecorder::Write(const std::vector<uint8_t>& bytes, bool last) {
    if (fd < 0 || stopped) return false;
    const std::array<uint8_t, 4>& tail = SmfWriter::ProvisionalEnd;
    const uint32_t length = smf.TrackLength() + (last ? 0 : static_cast<uint32_t>(tail.size()));
    const std::array<uint8_t, 4> field = SmfWriter::LengthField(length);
    const bool ok = WriteAt(end, bytes.data(), bytes.size()) &&
                    (last || WriteAt(end + bytes.size(), tail.data(), tail.size())) &&
                    (end + bytes.size() < SmfWriter::LengthOffset + field.size() ||
                     WriteAt(SmfWriter::LengthOffset, field.data(), field.size()));
    if (!ok) {
        const int error = errno;
        // Back to the file as it last was: whole, its length already counting it.
        if (regular) {
            if (ftruncate(fd, static_cast<off_t>(end)) != 0 ||
                (end > 0 && !WriteAt(end, tail.data(), tail.size()))) {
                // Nothing more can be done about a disk that takes nothing at all.
            }
        }
        stopped = true;
        Say("cannot write the MIDI recording '" + path + "': " + std::strerror(error) +
            (end > 0 ? "; it keeps what was played in its first " + Duration(keptMs) : ""));
        return false;
    }
    end += bytes.size();
    keptMs = updatedMs;
    if (last && regular && ftruncate(fd, static_cast<off_t>(end)) != 0) {
        stopped = true;
        Say("cannot write the MIDI recording '" + path + "': " + std::strerror(errno));
    }
    return true;
}

void MidiRecorder::Say(const std::string& text) {
    if (!problem.empty()) return;
    problem = text;
    plat::Tell(problem);
}

std::string MidiRecorder::Duration(uint32_t nowMs) const {
    const uint32_t seconds = (nowMs - startMs) / 1000;
    if (seconds < 60) return std::to_string(seconds) + " s";
    if (seconds < 3600) return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
}
