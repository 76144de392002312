// The start and the end of a run, shared by both executables.
#include "app/main/Run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/Statics.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/OutputFile.h"

namespace {

// Writes file whole at path; "" when it was, otherwise why not. The recording's test seam
// gives it the same small disk as the sound recording (faults.recordSpace).
std::string WriteWholeFile(const std::string& path, const std::vector<uint8_t>& file,
                           const plat::FaultPlan& faults) {
    std::string why;
    const int fd = plat::OpenOutputFile(plat::CurrentFolder, path, plat::OutputRules{}, why);
    if (fd < 0) return why;
    if (ftruncate(fd, 0) != 0 && !plat::IsNullDevice(fd)) why = std::strerror(errno);
    const size_t room = faults.recordSpace > 0 ? static_cast<size_t>(faults.recordSpace) : file.size();
    size_t done = 0;
    while (why.empty() && done < file.size()) {
        if (done >= room) {
            why = std::strerror(ENOSPC);
            break;
        }
        const ssize_t n = write(fd, file.data() + done, std::min(file.size(), room) - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = std::strerror(n < 0 ? errno : ENOSPC);
        } else {
            done += static_cast<size_t>(n);
        }
    }
    if (close(fd) != 0 && why.empty()) why = std::strerror(errno);
    return why;
}

}  // namespace

int Refuse(const std::string& message) {
    std::fprintf(stderr, "tonlark-eo: %s\n", message.c_str());
    return ExitUsage;
}

int Failure(const std::string& message) {
    std::fprintf(stderr, "tonlark-eo: %s\n", message.c_str());
    return ExitFailure;
}

bool StartRun(int argc, char** argv, CommandLine& line, int& exitCode) {
    std::string error;
    exitCode = 0;
    if (!ParseCommandLine(ArgumentsAfterName(argc, argv), line, error)) {
        exitCode = Refuse(error + " (try --help)");
        return false;
    }
    if (line.help) {
        std::fputs(UsageText(), stdout);
        return false;
    }
    if (line.version) {
        std::printf("tonlark-eo %s\n", TONLARK_VERSION);
        return false;
    }
    if (line.headless && (!line.midiIn.empty() || !line.midiOut.empty())) {
        exitCode = Refuse("options '--midi-in' and '--midi-out' need the desktop run: a headless run takes its MIDI from the script");
        return false;
    }
    return true;
}

std::string RunProblem(const CommandLine& line) {
    if (!line.headless && line.haveScript) return "option '--script' needs --headless";
    return OutputsProblem(line);
}

int WithRecording(int exitCode, const std::string& problem) {
    if (problem.empty()) return exitCode;
    theDebugLog.WriteLine(problem.c_str());
    return exitCode != 0 ? exitCode : ExitFailure;
}

void StartMidiRecording(const CommandLine& line) {
    if (!line.recordMidiPath.empty()) theApp.midi.StartRecording(plat::GetTickCount());
}

std::string FinishMidi(const CommandLine& line, const plat::FaultPlan& faults) {
    const uint32_t now = plat::GetTickCount();
    theApp.midi.EndAll(now);
    if (line.recordMidiPath.empty()) return "";
    const std::string why = WriteWholeFile(line.recordMidiPath, theApp.midi.FinishRecording(now), faults);
    if (why.empty()) return "";
    const std::string problem = "cannot write the MIDI recording '" + line.recordMidiPath + "': " + why;
    std::fprintf(stderr, "tonlark-eo: %s\n", problem.c_str());
    return problem;
}
