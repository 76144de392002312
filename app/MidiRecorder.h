// MidiRecorder: the MIDI recording's file, written as the organ plays. The file is opened
// (under the run's exclusive lock) when the recording starts and is whole at every moment
// it has been brought up to date: what was played so far, then the end of the track. It is
// brought up to date at least once a second of the organ's clock (and whenever a good deal
// is waiting), so a killed organ leaves a readable file of all but its last second. A disk
// that stops taking the file leaves it as it last was, whole; the problem is said once.
// Runs on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "midi/SmfWriter.h"

class MidiRecorder {
public:
    // Least time between two updates of the file, and the most bytes that wait for one.
    static constexpr uint32_t UpdateMs = 1000;
    static constexpr size_t UpdateBytes = 64 * 1024;

    MidiRecorder() = default;
    MidiRecorder(const MidiRecorder&) = delete;
    MidiRecorder& operator=(const MidiRecorder&) = delete;
    ~MidiRecorder();

    // Opens (creates or empties) path and starts the file at nowMs. False with refusal, the
    // message, when it cannot be written there. testSpace > 0: the disk takes no more than
    // that many bytes of the file (the fault plan's small disk).
    bool Open(const std::string& path, uint32_t nowMs, uint64_t testSpace, std::string& refusal);
    bool Recording() const { return smf.Started(); }
    // A channel message the organ sent (see SmfWriter::Add); then Update when one is due.
    void Add(uint32_t nowMs, const uint8_t* bytes, size_t length);
    // Brings the file up to date when UpdateMs have passed since the last time or
    // UpdateBytes are waiting.
    void Update(uint32_t nowMs);
    // Ends the notes still sounding and the track at nowMs and closes the file. "" when the
    // whole recording is in it, otherwise the problem (said when it happened).
    std::string Finish(uint32_t nowMs);
    // Bytes waiting for the next update.
    size_t Pending() const { return smf.Pending(); }
    // For tests: the track's limit standing in for 4 GiB (see SmfWriter::SetTestLimit).
    void SetTestLimit(uint64_t bytes) { smf.SetTestLimit(bytes); }

private:
    // Appends what the writer made (and, unless last, the provisional end) and sets the
    // track's length; false once the file stopped taking it.
    bool Write(const std::vector<uint8_t>& bytes, bool last);
    bool WriteAt(uint64_t offset, const uint8_t* data, size_t length);
    // Says the first problem, once; it makes the recording fail.
    void Say(const std::string& text);
    std::string Duration(uint32_t nowMs) const;

    tonlark::SmfWriter smf;
    int fd = -1;
    bool regular = false;
    std::string path;
    uint64_t end = 0;        // bytes of the file written before the provisional end
    uint64_t space = 0;      // the test's disk; 0: none
    uint32_t updatedMs = 0;  // when the file was last brought up to date
    uint32_t startMs = 0;
    uint32_t keptMs = 0;   // the time up to which the file holds what was played
    bool stopped = false;  // the file takes no more
    bool fullSaid = false;
    std::string problem;
};
