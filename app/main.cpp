// The program: reads the command line, sets up the backend, opens the diagnostic log and
// runs the organ's entry routine. Headless runs take their input from a script.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/CommandLine.h"
#include "app/Entry.h"
#include "app/ScriptTargets.h"
#include "app/OrganApp.h"
#include "app/Statics.h"
#include "gfx/display/BlitBuf.h"
#include "platform/headless/HeadlessBackend.h"
#ifdef TONLARK_HAVE_DESKTOP
#include "platform/sdl/SdlBackend.h"
#endif
#include "platform/kernel/Backend.h"
#include "platform/kernel/Clock.h"
#ifdef TONLARK_HAVE_DESKTOP
#include "platform/midi/MidiPorts.h"
#endif
#include "platform/kernel/OutputFile.h"
#include "platform/kernel/WavWriter.h"
#include "platform/shell/MessageBox.h"
#include "platform/headless/Script.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "res/Resources.h"

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitFailure = 1;  // the run ended, but it did not do all it was asked

int Refuse(const std::string& message) {
    std::fprintf(stderr, "tonlark-eo: %s\n", message.c_str());
    return ExitUsage;
}

[[maybe_unused]] int Failure(const std::string& message) {
    std::fprintf(stderr, "tonlark-eo: %s\n", message.c_str());
    return ExitFailure;
}

// A recording that could not be written whole makes the run a failure. Its problem was
// said on standard error when it happened; the log gets it too.
int WithRecording(int exitCode, const std::string& problem) {
    if (problem.empty()) return exitCode;
    theDebugLog.WriteLine(problem.c_str());
    return exitCode != 0 ? exitCode : ExitFailure;
}

// The MIDI recording, started once the backend's clock runs.
void StartMidiRecording(const CommandLine& line) {
    if (!line.recordMidiPath.empty()) theApp.midi.StartRecording(plat::GetTickCount());
}

// Ends every note still sounding on the MIDI output and in the recording, and writes the
// recording's file; "" when all went well, otherwise the problem (said on standard error).
std::string FinishMidi(const CommandLine& line, const plat::FaultPlan& faults) {
    const uint32_t now = plat::GetTickCount();
    theApp.midi.EndAll(now);
    if (line.recordMidiPath.empty()) return "";
    const std::vector<uint8_t> file = theApp.midi.FinishRecording(now);
    std::string why;
    const int fd = plat::OpenOutputFile(plat::CurrentFolder, line.recordMidiPath, plat::OutputRules{}, why);
    bool written = fd >= 0;
    if (written) {
        if (ftruncate(fd, 0) != 0 && !plat::IsNullDevice(fd)) {
            why = std::strerror(errno);
            written = false;
        }
        // The recording's test seam gives the MIDI file the same small disk.
        const size_t room = faults.recordSpace > 0 ? static_cast<size_t>(faults.recordSpace) : file.size();
        size_t done = 0;
        while (written && done < file.size()) {
            if (done >= room) {
                why = std::strerror(ENOSPC);
                written = false;
                break;
            }
            const ssize_t n = write(fd, file.data() + done, std::min(file.size(), room) - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                why = std::strerror(n < 0 ? errno : ENOSPC);
                written = false;
            } else {
                done += static_cast<size_t>(n);
            }
        }
        if (close(fd) != 0 && written) {
            why = std::strerror(errno);
            written = false;
        }
    }
    if (written) return "";
    const std::string problem = "cannot write the MIDI recording '" + line.recordMidiPath + "': " + why;
    std::fprintf(stderr, "tonlark-eo: %s\n", problem.c_str());
    return problem;
}

#ifdef TONLARK_HAVE_DESKTOP
void SendToPort(void* ports, const uint8_t* bytes, size_t length) {
    static_cast<plat::MidiPorts*>(ports)->Send(bytes, length);
}

// Opens the MIDI ports of the desktop run; without a MIDI system the organ runs on
// without them, saying so once.
void OpenMidiPorts(const CommandLine& line, plat::MidiPorts& ports) {
    if (line.noMidi) return;
    std::string problem;
    std::vector<std::string> notes;
    const bool open = ports.Open({line.midiIn, line.midiOut}, problem, notes);
    for (const std::string& note : notes) {
        std::fprintf(stderr, "tonlark-eo: MIDI: %s\n", note.c_str());
        theDebugLog.WriteLine(("MIDI: " + note).c_str());
    }
    if (!open) {
        const std::string text = "MIDI: " + problem + "; running without MIDI";
        std::fprintf(stderr, "tonlark-eo: %s\n", text.c_str());
        theDebugLog.WriteLine(text.c_str());
        return;
    }
    theDebugLog.WriteLine(("MIDI: ports \"" + std::string(plat::MidiInPortName) + "\" and \"" +
                           plat::MidiOutPortName + "\" open on " + ports.SystemName()).c_str());
    theApp.midi.SetOutput(SendToPort, &ports);
}

// --list-midi: the ports of the MIDI system, or why there is none.
int ListMidi() {
    std::vector<std::string> inputs, outputs;
    std::string problem;
    if (!plat::ListMidiPorts(inputs, outputs, problem)) {
        std::fprintf(stderr, "tonlark-eo: MIDI: %s\n", problem.c_str());
        return ExitFailure;
    }
    std::printf("MIDI inputs (for --midi-in):\n");
    for (const std::string& name : inputs) std::printf("  %s\n", name.c_str());
    if (inputs.empty()) std::printf("  (none)\n");
    std::printf("MIDI outputs (for --midi-out):\n");
    for (const std::string& name : outputs) std::printf("  %s\n", name.c_str());
    if (outputs.empty()) std::printf("  (none)\n");
    return 0;
}
#endif

// A whole number of bytes from a test seam's value; 0 when it is absent or not one.
uint64_t SeamBytes(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return *end == '\0' ? value : 0;
}

// The program's one fault plan, from its test environment: TONLARK_TEST_FAULT=allocation,
// display or screenshot makes start-up's buffers, the display or every screenshot fail;
// TONLARK_TEST_OTHER_INSTANCE=1 makes the headless run find another instance;
// TONLARK_TEST_RECORD_SPACE and TONLARK_TEST_WAV_LIMIT (bytes) give the recording a disk that
// fills at that size and a lower limit in place of the 4 GiB a WAV file holds;
// TONLARK_TEST_LOSE_AUDIO_MS makes the desktop's sound device vanish that long after it
// opens, TONLARK_LATENCY_LOG names the desktop's log of click-to-first-sound times, and
// TONLARK_TEST_HELP_VIEWER=PROGRAM makes the headless run start PROGRAM as its help viewer.
plat::FaultPlan FaultPlanFromEnvironment() {
    plat::FaultPlan plan;
    if (const char* fault = std::getenv("TONLARK_TEST_FAULT")) {
        const std::string f = fault;
        plan.failAllocation = f == "allocation";
        plan.failDisplay = f == "display";
        plan.failScreenshots = f == "screenshot";
    }
    if (const char* other = std::getenv("TONLARK_TEST_OTHER_INSTANCE")) plan.otherInstance = std::string(other) == "1";
    plan.recordSpace = SeamBytes("TONLARK_TEST_RECORD_SPACE");
    plan.wavLimit = SeamBytes("TONLARK_TEST_WAV_LIMIT");
    if (const char* ms = std::getenv("TONLARK_TEST_LOSE_AUDIO_MS"); ms && *ms) plan.loseAudioAfterMs = std::strtoll(ms, nullptr, 10);
    if (const char* path = std::getenv("TONLARK_LATENCY_LOG")) plan.latencyLog = path;
    if (const char* viewer = std::getenv("TONLARK_TEST_HELP_VIEWER")) plan.helpViewer = viewer;
    return plan;
}

#ifdef TONLARK_DESKTOP_PROGRAM
// The desktop program, as the files say where it is: beside this program in the build
// tree, or where an install puts it relative to this program's folder. Found through this
// process's own file, never through the search path.
std::string DesktopProgramPath() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return TONLARK_DESKTOP_PROGRAM;
    std::string folder(self, static_cast<size_t>(n));
    folder.erase(folder.rfind('/') + 1);
    for (const std::string& candidate :
         {folder + TONLARK_DESKTOP_PROGRAM,
          folder + TONLARK_DESKTOP_INSTALLED_DIR "/" TONLARK_DESKTOP_PROGRAM}) {
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return folder + TONLARK_DESKTOP_INSTALLED_DIR "/" TONLARK_DESKTOP_PROGRAM;
}

// Becomes the desktop program with the same arguments; returns only when it cannot.
int StartDesktopProgram(char** argv) {
    const std::string program = DesktopProgramPath();
    execv(program.c_str(), argv);
    return Failure("cannot start the desktop program '" + program + "': " + std::strerror(errno));
}
#endif

#ifdef TONLARK_HAVE_DESKTOP
static_assert(MaxWindowScale == plat::MaxScale, "--scale accepts what the window can show");

// The desktop program: the SDL window, the mouse and keys, the sound card.
int RunDesktop(const CommandLine& line, const plat::FaultPlan& faults) {
    plat::RegisterResources(&res::OrganResources());
    plat::SdlOptions options;
    options.scale = line.scale;
    options.noAudio = line.noAudio;
    if (!line.noAudio) options.recordPath = line.recordPath;
    options.iconId = res::IconId;
    options.faults = faults;
    const int latencyMs = line.latencyMs > 0 ? line.latencyMs : DesktopLatencyMs;
    theApp.startupBlockLength = BlockSamplesForMs(latencyMs);
    options.audioChunkFrames = plat::AudioChunkFrames(theApp.startupBlockLength);
    plat::SdlBackend backend(options);
    std::string error;
    if (!backend.Start(error)) {
        std::fprintf(stderr, "tonlark-eo: %s\n", error.c_str());
        return 1;
    }
    plat::SetBackend(&backend);
    plat::SetMessageBoxEcho(true);
    if (std::string refusal; !theDebugLog.Open(line.logPath.c_str(), refusal)) {
        plat::SetBackend(nullptr);
        return Refuse(refusal);
    }
    plat::MidiPorts ports;
    OpenMidiPorts(line, ports);
    StartMidiRecording(line);
    // Without its display the organ ends at once, with status 1; what it made is kept.
    backend.SetDisplayLostHandler([&](const std::string& message) {
        theDebugLog.WriteLine(message.c_str());
        const std::string midiProblem = FinishMidi(line, faults);
        if (!midiProblem.empty()) theDebugLog.WriteLine(midiProblem.c_str());
        if (const std::string problem = backend.RecordingProblem(); !problem.empty())
            theDebugLog.WriteLine(problem.c_str());
        theApp.midi.SetOutput(nullptr, nullptr);
        ports.Close();
        theDebugLog.Close();
    });
    const int exitCode = OrganMain(&res::OrganResources(), plat::ShowMode::Show, faults);
    const std::string midiProblem = FinishMidi(line, faults);
    theApp.midi.SetOutput(nullptr, nullptr);
    ports.Close();
    CloseWindowsAtExit();
    backend.FinishRecording();
    const std::string recordingProblem = backend.RecordingProblem();
    plat::SetBackend(nullptr);
    return WithRecording(WithRecording(exitCode, midiProblem), recordingProblem);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(ArgumentsAfterName(argc, argv), line, error))
        return Refuse(error + " (try --help)");
    if (line.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("tonlark-eo %s\n", TONLARK_VERSION);
        return 0;
    }
    if (line.headless && (!line.midiIn.empty() || !line.midiOut.empty()))
        return Refuse("options '--midi-in' and '--midi-out' need the desktop run: a headless run takes its MIDI from the script");
    // The MIDI system's ports are the desktop program's, as its libraries are.
#ifdef TONLARK_HAVE_DESKTOP
    if (line.listMidi) return ListMidi();
#elif defined(TONLARK_DESKTOP_PROGRAM)
    if (line.listMidi) return StartDesktopProgram(argv);
#else
    if (line.listMidi) return Failure("this build has no MIDI ports: it was built without the desktop");
#endif
    const plat::FaultPlan faults = FaultPlanFromEnvironment();
#if !defined(TONLARK_HAVE_DESKTOP) && !defined(TONLARK_DESKTOP_PROGRAM)
    if (!line.headless)
        return Refuse("only the headless mode is available in this build: use --headless");
#endif
    if (!line.headless && line.haveScript) return Refuse("option '--script' needs --headless");
    if (const std::string problem = OutputsProblem(line); !problem.empty()) return Refuse(problem);
#ifdef TONLARK_HAVE_DESKTOP
    if (!line.headless) return RunDesktop(line, faults);
#elif defined(TONLARK_DESKTOP_PROGRAM)
    if (!line.headless) return StartDesktopProgram(argv);
#endif

    plat::RegisterResources(&res::OrganResources());
    plat::Script script;
    if (line.haveScript) {
        // Read and parsed a piece at a time: the parser stops the reading at the first refusal.
        plat::ScriptParser parser(OrganScriptTargets());
        if (!ReadScriptStream(line.scriptPath, [&](std::string_view piece) { return parser.Feed(piece); }, error))
            return Refuse(error);
        std::optional<plat::Script> parsed = parser.Finish();
        const std::string scriptName = line.scriptPath == "-" ? "standard input" : line.scriptPath;
        if (!parsed) return Refuse(scriptName + ": " + parser.Error());
        // A screenshot that could never be written is refused before the start, as the
        // recording and the log are.
        plat::Script::Cursor cursor;
        for (plat::ScriptCommand command; parsed->Read(cursor, command);) {
            if (command.op != plat::ScriptOp::Screenshot) continue;
            const std::string problem = plat::OutputPlaceProblem(command.file);
            if (!problem.empty())
                return Refuse(scriptName + ": line " + std::to_string(command.line) +
                              ": cannot write the screenshot '" + command.file + "': " + problem);
        }
        script = std::move(*parsed);
    }

    plat::HeadlessOptions options;
    options.audio = line.noAudio ? plat::AudioDevice::Missing : plat::AudioDevice::Present;
    if (!line.noAudio) options.recordPath = line.recordPath;
    options.faults = faults;
    theApp.startupBlockLength = BlockSamplesForMs(line.latencyMs > 0 ? line.latencyMs : HeadlessLatencyMs);
    plat::HeadlessBackend backend(options);
    plat::SetBackend(&backend);
    plat::SetMessageBoxEcho(true);

    // The log is emptied at every start, before the entry routine, also when another
    // instance is found.
    if (std::string refusal; !theDebugLog.Open(line.logPath.c_str(), refusal)) {
        plat::SetBackend(nullptr);
        return Refuse(refusal);
    }

    plat::ScriptRunner runner(std::move(script), backend, OrganScriptTargets());
    runner.Start();
    StartMidiRecording(line);
    int exitCode = OrganMain(&res::OrganResources(), plat::ShowMode::Show, faults);
    runner.Stop();
    const std::string midiProblem = FinishMidi(line, faults);
    CloseWindowsAtExit();
    backend.FinishRecording();
    const std::string recordingProblem = backend.RecordingProblem();
    plat::SetBackend(nullptr);
    // Each screenshot that failed during the run was reported as it happened; the run still
    // went on, but it did not do what the script asked.
    if (exitCode == 0 && runner.Failures() > 0) exitCode = ExitFailure;
    return WithRecording(WithRecording(exitCode, midiProblem), recordingProblem);
}
