// tonlark-eo-desktop: the desktop organ, which tonlark-eo becomes for a run with a window:
// the SDL window, the mouse and keys, the sound card pulling the sound, and the MIDI ports.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/Diagnostics.h"
#include "app/Entry.h"
#include "app/KeptSettings.h"
#include "app/Organ.h"
#include "app/Settings.h"
#include "app/main/Run.h"
#include "platform/kernel/Backend.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Notice.h"
#include "platform/jack/JackAudio.h"
#include "platform/kernel/System.h"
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
                           plat::MidiOutPortName + "\" open on " + ports.SystemName())
                              .c_str());
    organ.app.midi.SetOutput(SendToPort, &ports);
}

void SendToJack(void* jack, const uint8_t* bytes, size_t length) {
    static_cast<plat::JackAudio*>(jack)->Send(bytes, length);
}

// The JACK client, when the sound goes through one: --audio jack, or by default when a
// server runs. Null for the sound card.
std::unique_ptr<plat::JackAudio> ConnectJack(const CommandLine& line) {
    if (line.noAudio || line.audio == CommandLine::Audio::Sdl) return nullptr;
    auto jack = std::make_unique<plat::JackAudio>(
        plat::JackAudioOptions{!line.noConnect, !line.noMidi, line.midiIn, line.midiOut});
    std::string problem;
    if (jack->Connect(problem)) return jack;
    // Asked for by name, the JACK client stays the sound device: the start-up reports
    // that it cannot play, and the organ runs silent.
    if (line.audio == CommandLine::Audio::Jack) {
        plat::Tell("JACK: " + problem);
        return jack;
    }
    return nullptr;
}

// What the log says of the JACK client once it plays.
void SayJackOpened(Organ& organ, plat::JackAudio& jack) {
    const uint32_t rate = jack.ServerRate(), period = jack.ServerPeriod();
    char line[240];
    std::snprintf(line, sizeof line,
                  "JACK: client \"%s\" playing at %u Hz, %u frames a period (%.1f ms); the 22050 Hz voice "
                  "converted with a delay of %u frames (%.2f ms)",
                  plat::JackClientName, rate, period, rate ? period * 1000.0 / rate : 0.0,
                  jack.ConverterDelayFrames(), rate ? jack.ConverterDelayFrames() * 1000.0 / rate : 0.0);
    organ.Log().WriteLine(line);
    for (const std::string& note : jack.Notes()) organ.Log().WriteLine(("JACK: " + note).c_str());
}

struct JackWatch {
    Organ* organ = nullptr;
    plat::JackAudio* jack = nullptr;
    bool saidOpen = false;
};

// Every pass of the main loop: a JACK server that went away is said once, in a box and in
// the log, and one that came back is said too.
void WatchJack(void* context) {
    auto& watch = *static_cast<JackWatch*>(context);
    plat::JackAudio& jack = *watch.jack;
    Organ& organ = *watch.organ;
    if (!watch.saidOpen && organ.app.pulledDevice == &jack) {
        watch.saidOpen = true;
        SayJackOpened(organ, jack);
    }
    std::string text;
    switch (jack.Watch(plat::GetTickCount(), text)) {
    case plat::JackAudio::Change::Lost:
        plat::Tell("JACK: " + text);
        organ.app.diagnostics.ShowMessage("JACK", text.c_str());
        break;
    case plat::JackAudio::Change::Back:
        plat::Tell("JACK: " + text);
        SayJackOpened(organ, jack);
        break;
    case plat::JackAudio::Change::None:
        break;
    }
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

// The kept settings of a desktop run, read before anything starts: the command line wins,
// and the file's values fill in what it left open. Each problem is one line on standard
// error (and in the log once it opens).
struct KeptRun {
    bool keep = false;       // the settings are read and written (no --no-settings)
    std::string folder;      // where the file is
    OrganSettings settings;  // read, then the organ's state when it ends
    std::vector<std::string> warnings;
    bool ended = false;  // the organ ran and its state was taken
};

KeptRun ReadKeptSettings(CommandLine& line) {
    KeptRun kept;
    kept.keep = !line.noSettings;
    if (!kept.keep) return kept;
    kept.folder = plat::ConfigDirectoryPath();
    if (kept.folder.empty()) {
        kept.warnings.push_back("settings: no home folder to keep them in; they are not kept");
        kept.keep = false;
    } else {
        LoadSettings(kept.folder, kept.settings, kept.warnings);
        for (std::string& w : kept.warnings) w = "settings: " + w;
    }
    for (const std::string& w : kept.warnings) std::fprintf(stderr, "tonlark-eo: %s\n", w.c_str());
    if (!kept.keep) return kept;
    // What the command line gave stands; what it left open comes from the file.
    if (line.scale == 0) line.scale = kept.settings.scale;
    if (line.latencyMs == 0) line.latencyMs = kept.settings.latencyMs;
    if (line.polyphony == 0) line.polyphony = kept.settings.polyphony;
    if (line.midiIn.empty()) line.midiIn = kept.settings.midiIn;
    if (line.midiOut.empty()) line.midiOut = kept.settings.midiOut;
    // The run's values are kept as they are in force.
    kept.settings.scale = line.scale;
    kept.settings.latencyMs = line.latencyMs;
    kept.settings.polyphony = line.polyphony;
    kept.settings.midiIn = line.midiIn;
    kept.settings.midiOut = line.midiOut;
    return kept;
}

// Writes the organ's state back when it ran; a failure is said and the run goes on ending.
void WriteKeptSettings(Organ& organ, const KeptRun& kept) {
    if (!kept.keep || !kept.ended) return;
    std::string why;
    const std::string folder = plat::ConfigDirectory();
    if (folder.empty()) {
        why = "cannot make the folder '" + kept.folder + "'";
    } else if (SaveSettings(folder, kept.settings, why)) {
        return;
    }
    const std::string text = "settings: " + why + "; they are not kept";
    std::fprintf(stderr, "tonlark-eo: %s\n", text.c_str());
    organ.Log().WriteLine(text.c_str());
}

// With kept settings, the organ takes them once it started and gives its state back before
// it ends.
OrganLifetime KeptLifetime(Organ& organ, KeptRun& kept, const plat::SdlBackend& backend) {
    OrganLifetime lifetime;
    if (!kept.keep) return lifetime;
    lifetime.started = [&organ, &kept] { RestoreSettings(organ, kept.settings); };
    lifetime.ending = [&organ, &kept, &backend] {
        // A window resized to another scale keeps that scale.
        if (backend.ShownScale() != backend.Scale()) kept.settings.scale = backend.ShownScale();
        kept.settings = CurrentSettings(organ, kept.settings);
        kept.ended = true;
    };
    return lifetime;
}

// The sound device pulls the sound: its thread renders each period as it asks for it. A
// JACK client (jack, when there is one) has MIDI ports of its own; with the sound card they
// are the system's (ports). watch keeps an eye on the JACK server from the main loop.
void ConnectSoundAndMidi(Organ& organ, const CommandLine& line, plat::SdlBackend& backend,
                         plat::JackAudio* jack, plat::MidiPorts& ports, JackWatch& watch) {
    watch.organ = &organ;
    if (!jack) {
        OpenMidiPorts(organ, line, ports);
        plat::SetPulledSound(backend.PulledDevice());
        return;
    }
    if (!line.noMidi) {
        organ.app.midi.SetOutput(SendToJack, jack);
        // MIDI notes sound in the JACK period that brings them.
        jack->SetMidiHook(InCycleMidi::HearThunk, &organ.app.DeviceMidi());
        organ.app.inCycle = &organ.app.DeviceMidi();
    }
    plat::SetPulledSound(jack);
    watch.jack = jack;
    SetMainLoopHook(organ, WatchJack, &watch);
}

// The desktop run: the SDL window, the mouse and keys, the sound card.
int RunDesktop(const CommandLine& given, const plat::FaultPlan& faults) {
    CommandLine line = given;
    KeptRun kept = ReadKeptSettings(line);
    plat::RegisterResources(&res::OrganResources());
    const auto own = std::make_unique<Organ>();
    Organ& organ = *own;
    organ.app.keyRangeShown = line.keyRange < 0 ? KeyRangeDesktop : line.keyRange == 1;
    organ.app.silenceAsked = line.noAudio;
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
    for (const std::string& w : kept.warnings) organ.Log().WriteLine(w.c_str());
    ApplyPlaySettings(organ.app, line);
    std::unique_ptr<plat::JackAudio> jack = ConnectJack(line);
    plat::MidiPorts ports;
    JackWatch watch;
    ConnectSoundAndMidi(organ, line, backend, jack.get(), ports, watch);
    // Without its display the organ ends at once, with status 1; what it made is kept.
    backend.SetDisplayLostHandler([&](const std::string& message) {
        organ.Log().WriteLine(message.c_str());
        // A recording's problem went into the log when it was told.
        FinishMidi(organ.app);
        organ.app.midi.SetOutput(nullptr, nullptr);
        ports.Close();
        organ.Log().Close();
    });
    const int exitCode = OrganMain(organ, &res::OrganResources(), plat::ShowMode::Show, faults,
                                   KeptLifetime(organ, kept, backend));
    SetMainLoopHook(organ, nullptr, nullptr);
    WriteKeptSettings(organ, kept);
    plat::SetPulledSound(nullptr);
    const std::string midiProblem = FinishMidi(organ.app);
    organ.app.midi.SetOutput(nullptr, nullptr);
    ports.Close();
    organ.app.inCycle = nullptr;
    jack.reset();
    return EndRun(organ, backend, exitCode, midiProblem);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    int exitCode = 0;
    if (!StartRun(argc, argv, line, exitCode)) return exitCode;
    if (line.listMidi) return ListMidi();
    const plat::FaultPlan faults = RunFaultPlan();
    if (line.headless)
        return Refuse(
            "tonlark-eo-desktop runs the organ in a window: 'tonlark-eo --headless' runs it headless");
    if (const std::string problem = RunProblem(line); !problem.empty()) return Refuse(problem);
    return RunDesktop(line, faults);
}
