// The program's command line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The sound block's length in milliseconds that --latency accepts, and the defaults: the
// handheld's 100 ms headless (its recordings stay the handheld's), a low one on the desktop.
inline constexpr int MinLatencyMs = 5;
inline constexpr int MaxLatencyMs = 100;
inline constexpr int HeadlessLatencyMs = 100;
inline constexpr int DesktopLatencyMs = 10;

// Largest --scale accepted (the desktop backend's own limit).
inline constexpr int MaxWindowScale = 12;

// The voices that --polyphony accepts, and the defaults: the handheld's eight headless.
inline constexpr int MinPolyphony = 8;
inline constexpr int MaxPolyphony = 64;
inline constexpr int HeadlessPolyphony = 8;
inline constexpr int DesktopPolyphony = 32;

struct CommandLine {
    bool headless = false;
    bool noAudio = false;
    bool help = false;
    bool version = false;
    bool haveScript = false;
    std::string scriptPath;  // "-" for standard input
    std::string recordPath;
    std::string logPath;
    int scale = 0;               // desktop window's whole scale factor; 0: the largest that fits
    int latencyMs = 0;           // length of one sound block in ms (--latency); 0: the default
    std::string recordMidiPath;  // --record-midi: the Standard MIDI File of what was played
    std::string midiIn;          // --midi-in: connect the input to the port holding this
    std::string midiOut;         // --midi-out: connect the output likewise
    bool listMidi = false;       // --list-midi: list the ports and exit
    bool noMidi = false;         // --no-midi: open no MIDI ports
    // --audio: where the desktop's sound goes. Auto: a JACK server when one runs, else
    // the sound card through SDL. None is --no-audio.
    enum class Audio { Auto, Sdl, Jack, None };
    Audio audio = Audio::Auto;
    bool noConnect = false;   // --no-connect: leave the JACK output port unconnected
    bool noSettings = false;  // --no-settings: neither read nor keep the settings file
    // Desktop differences, each -1 until an option says: the run's default then holds.
    int keyRange = -1;     // --key-range on|off: mark the keys the computer keyboard reaches
    int sustain = -1;      // --sustain held|handheld: 1 held notes keep their level, 0 they fade
    int voiceChoice = -1;  // --voice-choice quietest|handheld: 1 the quietest voice, 0 the longest-running
    int polyphony = 0;     // --polyphony: the synthesiser's voices; 0 until said (the *Polyphony above)
    int midiChannel = 0;   // --midi-channel: 1 to 16, of everything sent; 0 until said (1)
};

// The desktop organ's differences from the handheld: what each is when no option says, for
// the desktop window and for a headless run.
inline constexpr bool KeyRangeDesktop = true;
inline constexpr bool KeyRangeHeadless = false;
inline constexpr bool SustainDesktop = true;
inline constexpr bool SustainHeadless = false;
inline constexpr bool QuietestVoiceDesktop = true;
inline constexpr bool QuietestVoiceHeadless = false;

// Parses the arguments after the program name. On a bad option returns false with the
// message in error.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error);

// The arguments after the program's name (none when the vector is empty).
std::vector<std::string> ArgumentsAfterName(int argc, char** argv);

// Reads the script at path ("-": standard input) a piece at a time, handing each piece to
// take, until its end or until take returns false; never holds more than one piece. False
// when it cannot be read (missing, unreadable, a folder, closed, a failing read), with
// "cannot read the script 'PATH' (REASON)" or "... from standard input (REASON)" in error:
// a read error is never taken for the end of the script.
bool ReadScriptStream(const std::string& path, const std::function<bool(std::string_view)>& take,
                      std::string& error);

// The usage text of --help.
const char* UsageText();

// Checks the files named on the command line before anything is opened: the log and the
// recording must be places a file can be written (a regular file or the null device, or a
// missing file in a folder one may write to), and no two of the script, the log and the
// recording may be the same file, however they are spelt. "" when all is well, otherwise
// the message. Creates, opens and empties nothing.
std::string OutputsProblem(const CommandLine& line);

// Checks a screenshot the script will write, as OutputsProblem checks the other outputs: it
// must be a place a file can be written and no symbolic link, and it may not be the script,
// the log or a recording. "" when all is well, otherwise why, e.g. "it is a symbolic link".
std::string ScreenshotProblem(const CommandLine& line, const std::string& file);
