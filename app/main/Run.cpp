// The start and the end of a run, shared by both executables.
#include "app/main/Run.h"

#include <csignal>
#include <cstdio>

#include "app/OrganApp.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Notice.h"

using namespace tonlark;

// Turns the command line into either a run to go on with or an exit status, and carries a run's
// MIDI from its start to its end. Both mains call StartRun first, then RunProblem, and go on only
// when neither objects. ApplyPlaySettings follows once the outputs are claimed, and FinishMidi
// comes after OrganMain returns. Problems travel as strings, where empty means none.
int Refuse(const std::string& message) {
    std::fprintf(stderr, "tonlark-eo: %s\n", message.c_str());
    return ExitUsage;
}

int Failure(const std::string& message) {
    plat::Tell(message);
    return ExitFailure;
}

bool StartRun(int argc, char** argv, CommandLine& line, int& exitCode) {
    // With the signal ignored, a write past the file size limit returns an error instead of
    // killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string error;
    exitCode = 0;
    if (!ParseCommandLine(ArgumentsAfterName(argc, argv), line, error)) {
        exitCode = Refuse(error + " (try --help)");
        return false;
    }
    // Help and version also return false, but exitCode stays 0, so the caller ends successfully.
    if (line.help) {
        std::fputs(UsageText(), stdout);
        return false;
    }
    if (line.version) {
        std::printf("tonlark-eo %s\n", TONLARK_VERSION);
        return false;
    }
    if (line.headless && (!line.midiIn.empty() || !line.midiOut.empty())) {
        exitCode = Refuse(
            "options '--midi-in' and '--midi-out' need the desktop run: a headless run takes its MIDI from the script");
        return false;
    }
    if (line.headless &&
        (line.audio == CommandLine::Audio::Sdl || line.audio == CommandLine::Audio::Jack || line.noConnect)) {
        exitCode = Refuse(
            "options '--audio sdl', '--audio jack' and '--no-connect' need the desktop run: a headless run plays into its virtual sound device");
        return false;
    }
    return true;
}

std::string RunProblem(const CommandLine& line) {
    if (!line.headless && line.haveScript) return "option '--script' needs --headless";
    return OutputsProblem(line);
}

// An earlier failure keeps its status; a problem only turns 0 into ExitFailure.
int WithProblem(int exitCode, const std::string& problem) {
    if (problem.empty()) return exitCode;
    return exitCode != 0 ? exitCode : ExitFailure;
}

void ApplyPlaySettings(OrganApp& app, const CommandLine& line) {
    const bool desktop = !line.headless;
    // A negative option was not given and takes the mode's default; 1 means on and 0 means off.
    const auto chosen = [&](int option, bool desktopWay, bool headlessWay) {
        return option < 0 ? (desktop ? desktopWay : headlessWay) : option == 1;
    };
    app.pressHold = chosen(line.sustain, SustainDesktop, SustainHeadless) ? NoteHold::Sustains
                                                                          : NoteHold::Decays;
    app.synth.SetPolyphony(line.polyphony > 0 ? line.polyphony
                           : desktop          ? DesktopPolyphony
                                              : HeadlessPolyphony);
    app.synth.SetVoiceChoice(chosen(line.voiceChoice, QuietestVoiceDesktop, QuietestVoiceHeadless)
                                 ? VoiceChoice::Quietest
                                 : VoiceChoice::Longest);
    // Channels count from 1 on the command line and from 0 here: 10 becomes 9, and an unset 0
    // stays 0.
    app.midi.SetOutChannel(static_cast<uint8_t>(line.midiChannel > 0 ? line.midiChannel - 1 : 0));
}
static_assert(MinPolyphony == VoiceCount && MaxPolyphony == MaxVoiceCount,
              "--polyphony takes what the synthesiser has");

std::string StartMidiRecording(OrganApp& app, const CommandLine& line, const plat::FaultPlan& faults) {
    std::string refusal;
    if (!line.recordMidiPath.empty())
        app.midi.StartRecording(line.recordMidiPath, plat::GetTickCount(), faults.recordSpace, refusal);
    return refusal;
}

// One clock reading serves both calls. The desktop run calls this before it clears the MIDI
// output, so EndAll still has the port to send to.
std::string FinishMidi(OrganApp& app) {
    const uint32_t now = plat::GetTickCount();
    app.midi.EndAll(now);
    return app.midi.FinishRecording(now);
}
