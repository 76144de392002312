// The command line: options and their checks, before anything starts.
#include "app/CommandLine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel/OutputFile.h"

namespace {

// A whole number from low to high, or false with the message in error.
bool WholeNumber(const std::string& option, const std::string& text, int low, int high, const char* unit,
                 int& out, std::string& error) {
    // The three-character cap keeps std::stoi from overflowing, and since only digits pass, a
    // sign, a space or a decimal point is refused. Leading zeros are accepted within the cap:
    // "010" is 10, but "0010" is refused for its length.
    const bool digits = !text.empty() && text.size() <= 3 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    const int n = digits ? std::stoi(text) : 0;
    // The digits test stands beside the range test because n is 0 for unreadable text, and 0 would
    // pass if a caller's range included it. On refusal out keeps its earlier value.
    if (!digits || n < low || n > high) {
        // unit is placed straight after "number", so it carries its own leading space or is empty.
        // With --latency 3 the message reads: option '--latency' needs a whole number of
        // milliseconds from 5 to 100, not '3'.
        error = "option '" + option + "' needs a whole number" + unit + " from " + std::to_string(low) +
                " to " + std::to_string(high) + ", not '" + text + "'";
        return false;
    }
    out = n;
    return true;
}

// One of a setting's two names: desktop for the desktop organ's way (1), "handheld" for the
// handheld's (0).
bool DesktopOrHandheld(const std::string& option, const std::string& text, const char* desktop, int& out,
                       std::string& error) {
    // The comparison is exact, case included. Text that matches neither name leaves out untouched,
    // so a setting not yet given stays at -1.
    if (text == desktop) {
        out = 1;
    } else if (text == "handheld") {
        out = 0;
    } else {
        error = "option '" + option + "' needs '" + desktop + "' or 'handheld', not '" + text + "'";
        return false;
    }
    return true;
}

// The options that take no value: true when a is one, which it then sets.
bool FlagOption(const std::string& a, CommandLine& line) {
    // Each branch only raises a flag, so repeating an option changes nothing. --help and --version
    // do not end the parsing either: a bad option after them still makes the whole command line
    // fail.
    if (a == "--headless") {
        line.headless = true;
    } else if (a == "--no-audio") {
        line.noAudio = true;
    } else if (a == "--help" || a == "-h") {
        line.help = true;
    } else if (a == "--version") {
        line.version = true;
    } else if (a == "--list-midi") {
        line.listMidi = true;
    } else if (a == "--no-midi") {
        line.noMidi = true;
    } else if (a == "--no-connect") {
        line.noConnect = true;
    } else if (a == "--no-settings") {
        line.noSettings = true;
    } else {
        return false;
    }
    return true;
}

// The options whose value is a file or a port name, taken as it is: where it goes, or
// nothing when a is not one of them.
std::string* TextOption(const std::string& a, CommandLine& line) {
    // The pointer leads into line itself, so the caller's write through it sets the field
    // directly. A repeated option overwrites the earlier text, so the last one wins. Paths are not
    // examined here; OutputsProblem does that for the three output files.
    if (a == "--record") return &line.recordPath;
    if (a == "--record-midi") return &line.recordMidiPath;
    if (a == "--midi-in") return &line.midiIn;
    if (a == "--midi-out") return &line.midiOut;
    if (a == "--log") return &line.logPath;
    return nullptr;
}

// An option whose value is checked: sets it from text, or returns false with the message
// in error.
using CheckedValue = bool (*)(const std::string& option, const std::string& text, CommandLine& line,
                              std::string& error);

// The option's name is left unnamed because the function serves a single table row and its message
// spells the name out.
bool AudioValue(const std::string&, const std::string& text, CommandLine& line, std::string& error) {
    if (text == "sdl") {
        line.audio = CommandLine::Audio::Sdl;
    } else if (text == "jack") {
        line.audio = CommandLine::Audio::Jack;
    } else if (text == "none") {
        // This value sets two fields: it also raises the flag that --no-audio sets, so code that
        // looks only at noAudio sees both spellings.
        line.audio = CommandLine::Audio::None;
        line.noAudio = true;
    } else {
        error = "option '--audio' needs sdl, jack or none, not '" + text + "'";
        return false;
    }
    return true;
}

bool KeyRangeValue(const std::string&, const std::string& text, CommandLine& line, std::string& error) {
    if (text != "on" && text != "off") {
        error = "option '--key-range' needs 'on' or 'off', not '" + text + "'";
        return false;
    }
    // The field is an int rather than a bool because -1 is kept for "no option said"; from here on
    // it holds 1 or 0 and the run's default no longer applies.
    line.keyRange = text == "on" ? 1 : 0;
    return true;
}

// At most two digits: "012" is refused, as is anything from 13 up.
bool ScaleValue(const std::string&, const std::string& text, CommandLine& line, std::string& error) {
    // Empty text would pass this test and make std::stoi throw, so the caller must hand over at
    // least one character. ParseCommandLine does, as its value step refuses an empty argument.
    const bool digits = text.size() <= 2 && text.find_first_not_of("0123456789") == std::string::npos;
    const int scale = digits ? std::stoi(text) : 0;
    // Unreadable text has become 0, which lies below 1, so this one test refuses both kinds of bad
    // value. "12" passes, "13" is above MaxWindowScale, and "2x" arrives as 0.
    if (scale < 1 || scale > MaxWindowScale) {
        error = "option '--scale' needs a whole number from 1 to " + std::to_string(MaxWindowScale) +
                ", not '" + text + "'";
        return false;
    }
    line.scale = scale;
    return true;
}

// A new checked option needs a row here and no change to the parsing loop. The lambdas bind a
// shared checker to a range, a unit and a field; they must capture nothing, or they would not
// convert to the plain function pointer of CheckedValue.
const struct {
    const char* name;
    CheckedValue check;
} CheckedOptions[] = {
    {"--audio", AudioValue},
    {"--key-range", KeyRangeValue},
    {"--scale", ScaleValue},
    {"--latency",
     [](const std::string& a, const std::string& text, CommandLine& line, std::string& error) {
         return WholeNumber(a, text, MinLatencyMs, MaxLatencyMs, " of milliseconds", line.latencyMs, error);
     }},
    {"--polyphony",
     [](const std::string& a, const std::string& text, CommandLine& line, std::string& error) {
         return WholeNumber(a, text, MinPolyphony, MaxPolyphony, " of voices", line.polyphony, error);
     }},
    {"--midi-channel",
     [](const std::string& a, const std::string& text, CommandLine& line, std::string& error) {
         return WholeNumber(a, text, 1, 16, "", line.midiChannel, error);
     }},
    {"--sustain", [](const std::string& a, const std::string& text, CommandLine& line,
                     std::string& error) { return DesktopOrHandheld(a, text, "held", line.sustain, error); }},
    {"--voice-choice",
     [](const std::string& a, const std::string& text, CommandLine& line, std::string& error) {
         return DesktopOrHandheld(a, text, "quietest", line.voiceChoice, error);
     }},
};

// Returns a null pointer when no row has the name, which ParseCommandLine takes as its cue to
// report an unknown option.
CheckedValue CheckedOption(const std::string& a) {
    for (const auto& option : CheckedOptions) {
        if (a == option.name) return option.check;
    }
    return nullptr;
}

}  // namespace

// Arguments apply from left to right on top of what line already holds, and parsing stops at the
// first bad one. After a failure line keeps the settings made before it, so a caller should use it
// only when the result is true. Combinations of options are not judged here.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves i onto it, so the loop's own step then
        // passes it by. The text is taken whatever it looks like: after --log, "--headless" is a
        // file name. The reference a stays bound to the option, so later messages still name it.
        auto value = [&](std::string& out) {
            // An empty argument counts as a missing one. The path fields rely on this, since an
            // empty string there means that the option was not given.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "option '" + a + "' needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (FlagOption(a, line)) continue;
        if (a == "--script") {
            // Unlike the other options, a second script is an error instead of a replacement. The
            // flag is raised only once the path has been stored, so haveScript implies a path that
            // is not empty.
            if (line.haveScript) {
                error = "option '--script' given twice";
                return false;
            }
            if (!value(line.scriptPath)) return false;
            line.haveScript = true;
        } else if (std::string* out = TextOption(a, line)) {
            if (!value(*out)) return false;
        } else if (const CheckedValue check = CheckedOption(a)) {
            std::string text;
            // The order matters: the check runs only on a value that was really there, and
            // whichever of the two fails has already filled in error.
            if (!value(text) || !check(a, text, line, error)) return false;
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    return true;
}

// The usage text of --help.
const char Usage[] =
    "Usage: tonlark-eo [OPTIONS]\n"
    "A pocket electronic organ with a chord finder. It opens a window and plays\n"
    "through the sound card unless --headless is given.\n"
    "\n"
    "Options:\n"
    "  --headless         run without a window or sound card, from a script\n"
    "  --script FILE      the script of the headless run ('-' for standard input)\n"
    "  --record FILE.wav  write everything the sound device played (16-bit mono, 22050 Hz)\n"
    "  --record-midi FILE.mid\n"
    "                     write what the organ played as a Standard MIDI File\n"
    "                     (format 0, one track, one tick a millisecond)\n"
    "  --midi-in NAME     connect the MIDI input port \"Tonlark-EO\" to the first\n"
    "                     port whose name holds NAME (desktop only)\n"
    "  --midi-out NAME    connect the MIDI output port \"Tonlark-EO out\" likewise\n"
    "                     (desktop only)\n"
    "  --list-midi        list the MIDI ports the organ can connect to and exit\n"
    "  --no-midi          open no MIDI ports (desktop; headless never opens them)\n"
    "  --log FILE         write the diagnostic log to FILE instead of\n"
    "                     $XDG_STATE_HOME/tonlark-eo/Zelkora_Log.txt\n"
    "  --no-audio         run silent, without a sound device (no box: the log says so)\n"
    "  --audio WHERE      where the desktop's sound goes: 'jack' (a JACK client\n"
    "                     \"Tonlark-EO\" with the audio port \"out\" and the MIDI\n"
    "                     ports \"midi_in\" and \"midi_out\", in place of the MIDI\n"
    "                     ports above), 'sdl' (the sound card), or 'none' (as\n"
    "                     --no-audio); default: JACK when a JACK server runs\n"
    "  --no-connect       leave the JACK port \"out\" unconnected (by default it is\n"
    "                     connected to the system's playback ports)"
    "\n"
    "  --scale N          show the window N times the handheld's 240 x 320 pixels\n"
    "                     (default: the largest that fits the display; one that\n"
    "                     does not fit is lowered to the largest that does)\n"
    "  --latency MS       length of one sound block, 5 to 100 ms (default: 10 on the\n"
    "                     desktop, the handheld's 100 with --headless); on the\n"
    "                     desktop the sound card's period is the largest power of\n"
    "                     two of frames a block holds (10 ms: 128 frames, 5.8 ms);\n"
    "                     a JACK server keeps its own period\n"
    "  --no-settings      start from the defaults and keep nothing: the desktop\n"
    "                     window otherwise restores and keeps its settings in\n"
    "                     $XDG_CONFIG_HOME/tonlark-eo/settings (headless never does)\n"
    "  --help             show this text and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Playing (the defaults are the desktop organ's in the window, the handheld's\n"
    "with --headless):\n"
    "  --sustain held|handheld\n"
    "                     held (desktop): a note held down by a key, a MIDI note or\n"
    "                     the sustain pedal keeps its level on the organ, accordion,\n"
    "                     harmonica, violin, saxophone, flute and whistle until it is\n"
    "                     let go, then takes the instrument's release; handheld: it\n"
    "                     fades as the handheld's notes do. The stylus's notes always\n"
    "                     fade as the handheld's\n"
    "  --polyphony N      voices, 8 to 64 (desktop: 32, handheld: 8)\n"
    "  --voice-choice quietest|handheld\n"
    "                     the voice a note takes when every voice is busy: quietest\n"
    "                     (desktop): a released note's first, then the quietest,\n"
    "                     never the lowest held note while another will do;\n"
    "                     handheld: the longest-running\n"
    "  --midi-channel N   MIDI channel 1 to 16 of everything the organ sends (default 1)\n"
    "  --key-range on|off on (desktop): a green bar under the keys marks those the\n"
    "                     computer keyboard reaches; off: the handheld's picture\n"
    "\n"
    "Keys (desktop window): the computer keyboard plays the organ by key position.\n"
    "  Z X C V B N M , . /   white keys from C (S D G H J L ; the black keys)\n"
    "  Q W E R T Y U I O P [ ]   white keys an octave higher (2 3 5 6 7 9 0 =)\n"
    "  Left, Right           move that range an octave down, up (Z is C2, C3 or C4)\n"
    "  A, ' (apostrophe)     softer, louder: the keys' velocity, shown in the caption\n"
    "  Space                 the sustain pedal, while it is held\n"
    "  A note sounds while its key is held. Down arrow: silence every note.\n"
    "  Alt+I or F10, Alt+H   open the Instruments or the Help menu; in an open menu or\n"
    "                        list Up, Down, Return and Escape, in a menu Left, Right\n"
    "  Ctrl+1 ... Ctrl+0     the ten instruments, as the menu lists them\n"
    "  Ctrl+Down, Ctrl+Up    the next, previous chord type\n"
    "  Ctrl+Right, Ctrl+Left the next, previous inversion\n"
    "  Ctrl+A: About; Ctrl+Q: quit.\n"
    "\n"
    "A bad option or script line, or a screenshot, log or recording that cannot be\n"
    "written there (two that are one file, a screenshot at a symbolic link, or a file\n"
    "another program is writing), ends the program with status 2 before it starts.\n"
    "A failed start-up, a screenshot that fails during the run, a display that goes\n"
    "away (the recordings are kept), or a recording or log that could not be written\n"
    "whole, ends it with status 1.\n";

const char* UsageText() { return Usage; }

namespace {

// Pairs the words for a message with the file's identity, so that files can be compared by what
// they are and not by how their paths are spelt.
struct NamedFile {
    std::string name;
    plat::FileIdentity id;
};

// The script and the outputs of the command line, each with the name a message gives it.
std::vector<NamedFile> NamedOutputs(const CommandLine& line) {
    std::vector<NamedFile> files;
    if (line.haveScript) {
        // For "-" the identity comes from descriptor 0, not from a file of that name. Standard
        // input redirected from a file can thus be matched against an output that names the same
        // file.
        const bool standardInput = line.scriptPath == "-";
        files.push_back(
            {standardInput ? "the script (standard input)" : "the script '" + line.scriptPath + "'",
             standardInput ? plat::IdentifyOpenFile(0) : plat::IdentifyPath(line.scriptPath)});
    }
    // An empty path means the option was not given, so it adds no entry. The order of the entries
    // decides which file a message names first.
    if (!line.logPath.empty())
        files.push_back({"the log '" + line.logPath + "'", plat::IdentifyPath(line.logPath)});
    if (!line.recordPath.empty())
        files.push_back({"the recording '" + line.recordPath + "'", plat::IdentifyPath(line.recordPath)});
    if (!line.recordMidiPath.empty())
        files.push_back(
            {"the MIDI recording '" + line.recordMidiPath + "'", plat::IdentifyPath(line.recordMidiPath)});
    return files;
}

}  // namespace

// Works in two passes: first each output's place is judged by itself, then the files are compared
// with one another. The first problem found is the one returned.
std::string OutputsProblem(const CommandLine& line) {
    struct Named {
        const char* what;
        const std::string& path;
    };
    // The script is absent because it is read, not written; it joins in the comparison below. The
    // entries refer to the strings inside line and are used only within this call.
    const Named outputs[] = {
        {"recording", line.recordPath}, {"log", line.logPath}, {"MIDI recording", line.recordMidiPath}};
    for (const Named& output : outputs) {
        if (output.path.empty()) continue;
        const std::string problem = plat::OutputPlaceProblem(output.path);
        if (!problem.empty())
            return std::string("cannot write the ") + output.what + " '" + output.path + "': " + problem;
    }
    // Writing one of them would empty or overwrite another.
    const std::vector<NamedFile> files = NamedOutputs(line);
    // Starting j after i compares each pair once and no file with itself. With a script, a log and
    // both recordings that makes six comparisons.
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (plat::SameFile(files[i].id, files[j].id))
                return files[i].name + " and " + files[j].name + " are the same file";
    return "";
}

std::string ScreenshotProblem(const CommandLine& line, const std::string& file) {
    // Passing false sets this apart from the call in OutputsProblem, which leaves that argument at
    // its default. The reason is returned without the screenshot's name, so the caller has to add
    // it.
    if (std::string problem = plat::OutputPlaceProblem(file, false); !problem.empty()) return problem;
    const plat::FileIdentity shot = plat::IdentifyPath(file);
    // The comparison covers the script, the log and the recordings, but not other screenshots,
    // which line does not hold.
    for (const NamedFile& other : NamedOutputs(line))
        if (plat::SameFile(shot, other.id)) return "it is the same file as " + other.name;
    return "";
}

std::vector<std::string> ArgumentsAfterName(int argc, char** argv) {
    // With argc at 0 the range below would begin past its end, so that case must leave early. With
    // argc at 1 there is simply nothing after the name.
    if (argc < 2) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool ReadScriptStream(const std::string& path, const std::function<bool(std::string_view)>& take,
                      std::string& error) {
    const bool standardInput = path == "-";
    // Takes the error number as an argument instead of reading errno, because a close may come
    // between the failed read and the message.
    auto fail = [&](int code) {
        error = std::string("cannot read the script ") +
                (standardInput ? "from standard input" : "'" + path + "'") + " (" + std::strerror(code) + ")";
        return false;
    };
    const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    // One buffer serves every read, so the view given to take is good only during that call. A
    // piece can end in the middle of a line, and take must keep whatever it needs for the next
    // one.
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    int code = 0;
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        // A signal interrupted the read before any data arrived, so nothing is lost by asking
        // again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // A folder reads with EISDIR, a closed standard input with EBADF.
            ok = false;
            // Saved at once, since the close below may change errno.
            code = errno;
            break;
        }
        // The end of the script and a refusal by take both leave ok true. A caller that needs to
        // tell them apart must note the refusal inside take, which is not called with an empty
        // piece.
        if (got == 0 || !take(std::string_view(buffer.data(), static_cast<size_t>(got)))) break;
    }
    // Standard input was not opened here, so it is left open.
    if (!standardInput) close(fd);
    return ok || fail(code);
}
