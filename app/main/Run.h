// What the two executables' entry files share: the start of every run (the command line,
// --help and --version, the checks of the options and files named), the MIDI recording,
// how a run's problems become its exit status, the end of a run, and the test seams of a
// build for tests.
#pragma once

#include <cstdint>
#include <string>

#include "app/CommandLine.h"
#include "app/Entry.h"
#include "app/Organ.h"
#include "platform/kernel/Backend.h"
#include "platform/kernel/FaultPlan.h"

class OrganApp;

// Exit statuses besides 0 and start-up's (app/Entry.h).
inline constexpr int ExitFailure = 1;  // the run ended, but it did not do all it was asked
inline constexpr int ExitUsage = 2;    // the command line or a file it names is refused

// "tonlark-eo: MESSAGE" on standard error; the status of a refused command line or of a
// failed run.
int Refuse(const std::string& message);
int Failure(const std::string& message);

// The first thing a run does: a limit on the size of files makes writes past it fail, said
// as any failed write is, rather than end the organ there. Then reads the command line and
// answers --help and --version. False when the program ends here, with its status in
// exitCode.
bool StartRun(int argc, char** argv, CommandLine& line, int& exitCode);

// The problem of a run's options together and the files they name, before anything opens;
// "" when it may go on.
std::string RunProblem(const CommandLine& line);

// An output that could not be written whole makes the run a failure. Its problem was said
// on standard error and in the log when it happened.
int WithProblem(int exitCode, const std::string& problem);

// The end of a run once the organ's loop is over and its MIDI finished: the windows still
// open close, the sound recording's header is put right and its file closed, and the
// backend is let go. The run's status, made a failure by the MIDI's problem, the
// recording's or the log's.
template <class RecordingBackend>
int EndRun(Organ& organ, RecordingBackend& backend, int exitCode, const std::string& midiProblem) {
    CloseWindowsAtExit(organ);
    backend.FinishRecording();
    const std::string recordingProblem = backend.RecordingProblem();
    plat::SetBackend(nullptr);
    return WithProblem(WithProblem(WithProblem(exitCode, midiProblem), recordingProblem),
                       organ.Log().Problem());
}

// The playing settings of the command line, each the desktop organ's or the handheld's way
// unless told; set before start-up, which keeps them.
void ApplyPlaySettings(OrganApp& app, const CommandLine& line);

// The MIDI recording, started once the backend's clock runs; "" or the refusal.
std::string StartMidiRecording(OrganApp& app, const CommandLine& line, const plat::FaultPlan& faults);
// Ends every note still sounding on the MIDI output and in the recording, and closes the
// recording's file; "" when all went well, otherwise the problem (said when it happened).
std::string FinishMidi(OrganApp& app);

// The fault plan of this run: in a build for tests (TONLARK_TEST_SEAMS), read from the
// test environment (app/main/TestSeams.cpp); in any other build the plan in which nothing
// fails, whatever the environment says (app/main/NoTestSeams.cpp).
plat::FaultPlan RunFaultPlan();
