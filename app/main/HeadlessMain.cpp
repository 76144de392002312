// tonlark-eo: the program that a user starts. It runs the organ headless (a virtual clock,
// a script for its input, screenshots and a WAV recording), and hands a run with a window,
// and --list-midi, to the desktop program, which it becomes in its own place, so that
// headless runs, --help and --version never load the desktop's libraries.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/Entry.h"
#include "app/Organ.h"
#include "app/main/Run.h"
#include "app/main/ScriptTargets.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/kernel/Backend.h"
#include "platform/kernel/OutputFile.h"
#include "platform/script/HeadlessScriptHost.h"
#include "platform/script/Script.h"
#include "platform/shell/MessageBox.h"
#include "platform/ui/Resources.h"
#include "res/Resources.h"

namespace {

// The desktop program's name and its folder relative to this program's once installed;
// empty in a build without the desktop.
constexpr char DesktopProgram[] = TONLARK_DESKTOP_PROGRAM;
constexpr char DesktopInstalledDir[] = TONLARK_DESKTOP_INSTALLED_DIR;
constexpr bool HaveDesktop = DesktopProgram[0] != '\0';

// The desktop program, as the files say where it is: beside this program in the build
// tree, or where an install puts it relative to this program's folder. Found through this
// process's own file, never through the search path.
std::string DesktopProgramPath() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return DesktopProgram;
    std::string folder(self, static_cast<size_t>(n));
    folder.erase(folder.rfind('/') + 1);
    const std::string installed = folder + DesktopInstalledDir + "/" + DesktopProgram;
    for (const std::string& candidate : {folder + DesktopProgram, installed}) {
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return installed;
}

// Becomes the desktop program with the same arguments; returns only when it cannot.
int StartDesktopProgram(char** argv) {
    const std::string program = DesktopProgramPath();
    execv(program.c_str(), argv);
    return Failure("cannot start the desktop program '" + program + "': " + std::strerror(errno));
}

// Reads and parses the script a piece at a time (the parser stops the reading at the first
// refusal). A screenshot that could never be written is refused before the start, as the
// recording and the log are. "" with the script in script, or the refusal.
std::string ReadScript(const CommandLine& line, plat::Script& script) {
    if (!line.haveScript) return "";
    std::string error;
    plat::ScriptParser parser(OrganScriptTargets());
    if (!ReadScriptStream(
            line.scriptPath, [&](std::string_view piece) { return parser.Feed(piece); }, error))
        return error;
    std::optional<plat::Script> parsed = parser.Finish();
    const std::string scriptName = line.scriptPath == "-" ? "standard input" : line.scriptPath;
    if (!parsed) return scriptName + ": " + parser.Error();
    plat::Script::Cursor cursor;
    for (plat::ScriptCommand command; parsed->Read(cursor, command);) {
        if (command.op != plat::ScriptOp::Screenshot) continue;
        const std::string problem = ScreenshotProblem(line, command.file);
        if (!problem.empty())
            return scriptName + ": line " + std::to_string(command.line) + ": cannot write the screenshot '" +
                   command.file + "': " + problem;
    }
    script = std::move(*parsed);
    return "";
}

// The headless run: the organ on the headless backend, its input from the script.
int RunHeadless(const CommandLine& line, const plat::FaultPlan& faults) {
    plat::RegisterResources(&res::OrganResources());
    const auto own = std::make_unique<Organ>();
    Organ& organ = *own;
    plat::Script script;
    if (const std::string refusal = ReadScript(line, script); !refusal.empty()) return Refuse(refusal);

    plat::HeadlessOptions options;
    const bool noDevice = line.noAudio || faults.noSoundDevice;
    options.audio = noDevice ? plat::AudioDevice::Missing : plat::AudioDevice::Present;
    if (!noDevice) options.recordPath = line.recordPath;
    organ.app.silenceAsked = line.noAudio;
    options.faults = faults;
    organ.app.startupBlockLength = BlockSamplesForMs(line.latencyMs > 0 ? line.latencyMs : HeadlessLatencyMs);
    organ.app.keyRangeShown = line.keyRange < 0 ? KeyRangeHeadless : line.keyRange == 1;
    plat::HeadlessBackend backend(options);
    plat::SetBackend(&backend);
    plat::SetMessageBoxEcho(true);

    // The log is emptied at every start, before the entry routine, also when another
    // instance is found. Every output is taken for the whole run before it starts: another
    // program writing one of them refuses the run.
    organ.Log().SetTestSpace(faults.logSpace);
    if (std::string refusal; !backend.ClaimRecording(refusal) ||
                             !organ.Log().Open(line.logPath.c_str(), refusal) ||
                             !(refusal = StartMidiRecording(organ.app, line, faults)).empty()) {
        plat::SetBackend(nullptr);
        return Refuse(refusal);
    }

    ApplyPlaySettings(organ.app, line);
    plat::HeadlessScriptHost scriptHost(backend);
    plat::ScriptRunner runner(std::move(script), scriptHost, OrganScriptTargets());
    runner.Start();
    int exitCode = OrganMain(organ, &res::OrganResources(), plat::ShowMode::Show, faults);
    runner.Stop();
    const std::string midiProblem = FinishMidi(organ.app);
    // Each screenshot that failed during the run was reported as it happened; the run still
    // went on, but it did not do what the script asked.
    if (exitCode == 0 && runner.Failures() > 0) exitCode = ExitFailure;
    return EndRun(organ, backend, exitCode, midiProblem);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    int exitCode = 0;
    if (!StartRun(argc, argv, line, exitCode)) return exitCode;
    // The MIDI system's ports are the desktop program's, as its libraries are.
    if (line.listMidi) {
        return HaveDesktop ? StartDesktopProgram(argv)
                           : Failure("this build has no MIDI ports: it was built without the desktop");
    }
    const plat::FaultPlan faults = RunFaultPlan();
    if (!line.headless && !HaveDesktop)
        return Refuse("only the headless mode is available in this build: use --headless");
    if (const std::string problem = RunProblem(line); !problem.empty()) return Refuse(problem);
    if (!line.headless) return StartDesktopProgram(argv);
    return RunHeadless(line, faults);
}
