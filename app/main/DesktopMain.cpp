// tonlark-eo-desktop: the desktop organ, which tonlark-eo becomes for a run with a window:
// the SDL window, the mouse and keys, the sound card pulling the sound, and the MIDI ports.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/Entry.h"
#include "app/Organ.h"
#include "app/main/Run.h"
#include "platform/kernel/Backend.h"
#include "platform/kernel/Notice.h"
#include "platform/midi/MidiPorts.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/shell/MessageBox.h"
#include "platform/ui/Resources.h"
#include "res/Resources.h"

namespace {

void SendToPort(void* ports, const uint8_t* bytes, size_t length) {
    static_cast<plat::MidiPorts*>(ports)->Send(bytes, length);
}

// Opens the MIDI ports of the desktop run; without a MIDI system the organ runs on
// without them, saying so once.
void OpenMidiPorts(Organ& organ, const CommandLine& line, plat::MidiPorts& ports) {
    if (line.noMidi) return;
    std::string problem;
    std::vector<std::string> notes;
    const bool open = ports.Open({line.midiIn, line.midiOut}, problem, notes);
    for (const std::string& note : notes) plat::Tell("MIDI: " + note);
    if (!open) {
        plat::Tell("MIDI: " + problem + "; running without MIDI");
        return;
    }
    organ.Log().WriteLine(("MIDI: ports \"" + std::string(plat::MidiInPortName) + "\" and \"" +
                           plat::MidiOutPortName + "\" open on " + ports.SystemName()).c_str());
    organ.app.midi.SetOutput(SendToPort, &ports);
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

// The sound card's period for sound blocks of blockFrames: the largest power of two that
// fits in a block, 32 to 2048 frames (10 ms give 128 frames, 5.8 ms).
uint16_t PeriodFrames(int blockFrames) {
    uint16_t period = 32;
    while (period < 2048 && period * 2 <= blockFrames) period = static_cast<uint16_t>(period * 2);
    return period;
}

static_assert(MaxWindowScale == plat::MaxScale, "--scale accepts what the window can show");

plat::SdlOptions DesktopOptions(const Organ& organ, const CommandLine& line, const plat::FaultPlan& faults) {
    plat::SdlOptions options;
    options.scale = line.scale;
    options.noAudio = line.noAudio;
    if (!line.noAudio) options.recordPath = line.recordPath;
    options.iconId = res::IconId;
    options.faults = faults;
    options.audioChunkFrames = plat::AudioChunkFrames(organ.app.startupBlockLength);
    options.audioPeriodFrames = PeriodFrames(organ.app.startupBlockLength);
    return options;
}

// The desktop run: the SDL window, the mouse and keys, the sound card.
int RunDesktop(const CommandLine& line, const plat::FaultPlan& faults) {
    plat::RegisterResources(&res::OrganResources());
    const auto own = std::make_unique<Organ>();
    Organ& organ = *own;
    organ.app.keyRangeShown = line.keyRange < 0 ? KeyRangeDesktop : line.keyRange == 1;
    organ.app.startupBlockLength = BlockSamplesForMs(line.latencyMs > 0 ? line.latencyMs : DesktopLatencyMs);
    plat::SdlBackend backend(DesktopOptions(organ, line, faults));
    std::string error;
    if (!backend.Start(error)) {
        std::fprintf(stderr, "tonlark-eo: %s\n", error.c_str());
        return ExitFailure;
    }
    plat::SetBackend(&backend);
    plat::SetMessageBoxEcho(true);
    organ.Log().SetTestSpace(faults.logSpace);
    if (std::string refusal; !backend.ClaimRecording(refusal) ||
                             !organ.Log().Open(line.logPath.c_str(), refusal) ||
                             !(refusal = StartMidiRecording(organ.app, line, faults)).empty()) {
        plat::SetBackend(nullptr);
        return Refuse(refusal);
    }
    ApplyPlaySettings(organ.app, line);
    plat::MidiPorts ports;
    OpenMidiPorts(organ, line, ports);
    // The sound card pulls the sound: its thread renders each period as it asks for it.
    plat::SetPulledSound(backend.PulledDevice());
    const int exitCode = OrganMain(organ, &res::OrganResources(), plat::ShowMode::Show, faults);
    plat::SetPulledSound(nullptr);
    const std::string midiProblem = FinishMidi(organ.app);
    organ.app.midi.SetOutput(nullptr, nullptr);
    ports.Close();
    CloseWindowsAtExit(organ);
    backend.FinishRecording();
    const std::string recordingProblem = backend.RecordingProblem();
    plat::SetBackend(nullptr);
    return WithProblem(WithProblem(WithProblem(exitCode, midiProblem), recordingProblem), organ.Log().Problem());
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    CommandLine line;
    int exitCode = 0;
    if (!StartRun(argc, argv, line, exitCode)) return exitCode;
    if (line.listMidi) return ListMidi();
    const plat::FaultPlan faults = RunFaultPlan();
    if (line.headless) return Refuse("tonlark-eo-desktop runs the organ in a window: 'tonlark-eo --headless' runs it headless");
    if (const std::string problem = RunProblem(line); !problem.empty()) return Refuse(problem);
    return RunDesktop(line, faults);
}
