// Fuzz target of a whole headless run in this process: the input is a script; one the parser
// accepts runs the organ from start-up to its end, as the program does. Screenshots go to the
// null device and the log too; scripts that wait longer than a few seconds of program time in
// all are skipped, so that each run stays short.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/Entry.h"
#include "app/main/ScriptTargets.h"
#include "app/Organ.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/kernel/Backend.h"
#include "platform/shell/MessageBox.h"
#include "platform/script/Script.h"
#include "platform/script/HeadlessScriptHost.h"
#include "platform/ui/Resources.h"
#include "res/Resources.h"

namespace {

constexpr std::int64_t MaxWaitMs = 2000;
constexpr std::size_t MaxCommands = 200;

// The script as it will run: screenshots redirected; nothing when it would run too long.
std::optional<plat::Script> Runnable(const plat::Script& parsed) {
    if (parsed.Size() > MaxCommands) return std::nullopt;
    plat::Script script;
    std::int64_t waited = 0;
    for (plat::ScriptCommand c : parsed.Commands()) {
        if (c.op == plat::ScriptOp::Wait && (waited += c.number) > MaxWaitMs) return std::nullopt;
        if (c.op == plat::ScriptOp::Screenshot) c.file = "/dev/null";
        script.Append(c);
    }
    return script;
}

// Whole runs made, told at the end (most inputs the fuzzer makes are scripts it refuses).
std::size_t wholeRuns = 0;
void TellRuns() { std::fprintf(stderr, "HeadlessRunFuzz: %zu whole runs\n", wholeRuns); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = (plat::RegisterResources(&res::OrganResources()), std::atexit(TellRuns),
                                    true);
    (void)registered;
    std::string error;
    const std::optional<plat::Script> parsed = plat::ParseScript(
        std::string_view(reinterpret_cast<const char*>(data), size), error, OrganScriptTargets());
    if (!parsed) return 0;
    std::optional<plat::Script> script = Runnable(*parsed);
    if (!script) return 0;

    ++wholeRuns;
    plat::HeadlessOptions options;
    plat::HeadlessBackend backend(options);
    plat::SetBackend(&backend);
    plat::SetMessageBoxEcho(false);
    const auto organ = std::make_unique<Organ>();
    std::string refusal;
    organ->Log().Open("/dev/null", refusal);
    plat::HeadlessScriptHost scriptHost(backend);
    plat::ScriptRunner runner(std::move(*script), scriptHost, OrganScriptTargets());
    runner.Start();
    OrganMain(*organ, &res::OrganResources(), plat::ShowMode::Show);
    runner.Stop();
    CloseWindowsAtExit(*organ);
    backend.FinishRecording();
    plat::SetBackend(nullptr);
    return 0;
}
