// The program: reads the command line, sets up the backend, opens the diagnostic log and
// runs the organ's entry routine. Headless runs take their input from a script.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Entry.h"
#include "app/OrganApp.h"
#include "app/Statics.h"
#include "gfx/BlitBuf.h"
#include "platform/headless/HeadlessBackend.h"
#ifdef TONLARK_HAVE_DESKTOP
#include "platform/sdl/SdlBackend.h"
#endif
#include "platform/kernel/Backend.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/Script.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "res/Resources.h"

namespace {

constexpr int ExitUsage = 2;

int Refuse(const std::string& message) {
    std::fprintf(stderr, "tonlark-eo: %s\n", message.c_str());
    return ExitUsage;
}

// The script runner's view of the headless backend.
class HeadlessScriptHost final : public plat::ScriptHost {
public:
    explicit HeadlessScriptHost(plat::HeadlessBackend& backend) : backend(backend) {}
    uint32_t Now() override { return backend.TickCount(); }
    void PushInput(const plat::RawInput& input) override { backend.PushInput(input); }
    size_t PendingInput() override { return backend.PendingInputCount(); }
    void SetNextDue(uint32_t tick) override {
        if (tick != plat::WaitForever) backend.WakeAt(tick);
    }
    bool WriteScreenshot(const std::string& file, const plat::Rect* part) override {
        if (!part) return backend.WriteScreenPng(file);
        return backend.WriteScreenPng(file, {part->left, part->top, part->Width(), part->Height()});
    }

private:
    plat::HeadlessBackend& backend;
};

// Test seam: TONLARK_TEST_FAULT=allocation or display makes start-up fail there, and
// TONLARK_TEST_OTHER_INSTANCE=1 makes the headless run find another instance, and
// TONLARK_TEST_HELP_VIEWER=PROGRAM starts PROGRAM as the help viewer, as the desktop would.
void ApplyTestSeams(plat::HeadlessOptions& options) {
    if (const char* fault = std::getenv("TONLARK_TEST_FAULT")) {
        const std::string f = fault;
        startupFaults.failAllocation = (f == "allocation");
        blitBufFailCreate = (f == "display");
    }
    if (const char* other = std::getenv("TONLARK_TEST_OTHER_INSTANCE"))
        options.otherInstanceRunning = std::string(other) == "1";
    if (const char* viewer = std::getenv("TONLARK_TEST_HELP_VIEWER"); viewer && *viewer)
        options.helpViewer = {viewer};
}

#ifdef TONLARK_HAVE_DESKTOP
static_assert(MaxWindowScale == plat::MaxScale, "--scale accepts what the window can show");

// The desktop program: the SDL window, the mouse and keys, the sound card.
int RunDesktop(const CommandLine& line) {
    plat::RegisterResources(&res::OrganResources());
    plat::SdlOptions options;
    options.scale = line.scale;
    options.noAudio = line.noAudio;
    if (!line.noAudio) options.recordPath = line.recordPath;
    options.iconId = res::IconId;
    plat::SdlBackend backend(options);
    std::string error;
    if (!backend.Start(error)) {
        std::fprintf(stderr, "tonlark-eo: %s\n", error.c_str());
        return 1;
    }
    plat::SetBackend(&backend);
    plat::SetMessageBoxEcho(true);
    if (!theDebugLog.Open(line.logPath.c_str()) && !line.logPath.empty()) {
        plat::SetBackend(nullptr);
        return Refuse("cannot write the log '" + line.logPath + "'");
    }
    const int exitCode = OrganMain(&res::OrganResources(), plat::ShowMode::Show);
    CloseWindowsAtExit();
    backend.FinishRecording();
    plat::SetBackend(nullptr);
    return exitCode;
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
#ifndef TONLARK_HAVE_DESKTOP
    if (!line.headless)
        return Refuse("only the headless mode is available in this build: use --headless");
#endif
    if (!line.headless && line.haveScript) return Refuse("option '--script' needs --headless");
    if (!line.recordPath.empty() && !PathIsWritable(line.recordPath))
        return Refuse("cannot write the recording '" + line.recordPath + "'");
    if (!line.logPath.empty() && !PathIsWritable(line.logPath))
        return Refuse("cannot write the log '" + line.logPath + "'");
#ifdef TONLARK_HAVE_DESKTOP
    if (!line.headless) return RunDesktop(line);
#endif

    plat::RegisterResources(&res::OrganResources());
    plat::Script script;
    if (line.haveScript) {
        std::string text;
        if (!ReadScriptText(line.scriptPath, text))
            return Refuse("cannot read the script '" + line.scriptPath + "'");
        std::optional<plat::Script> parsed = plat::ParseScript(text, error);
        if (!parsed) return Refuse((line.scriptPath == "-" ? "standard input" : line.scriptPath) + ": " + error);
        script = std::move(*parsed);
    }

    plat::HeadlessOptions options;
    options.audio = line.noAudio ? plat::AudioDevice::Missing : plat::AudioDevice::Present;
    if (!line.noAudio) options.recordPath = line.recordPath;
    ApplyTestSeams(options);
    plat::HeadlessBackend backend(options);
    plat::SetBackend(&backend);
    plat::SetMessageBoxEcho(true);

    // The log is emptied at every start, before the entry routine, also when another
    // instance is found.
    if (!theDebugLog.Open(line.logPath.c_str()) && !line.logPath.empty()) {
        plat::SetBackend(nullptr);
        return Refuse("cannot write the log '" + line.logPath + "'");
    }

    HeadlessScriptHost host(backend);
    plat::ScriptRunner runner(std::move(script), host);
    runner.Start();
    const int exitCode = OrganMain(&res::OrganResources(), plat::ShowMode::Show);
    runner.Stop();
    CloseWindowsAtExit();
    backend.FinishRecording();
    plat::SetBackend(nullptr);
    return exitCode;
}
