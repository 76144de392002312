// The script of the headless mode: parsing a whole script before the program starts, and
// running it as input to the program, one command at a time, from the per-peek hook.
//
// A script is one command a line; blank lines and lines whose first non-blank character is
// '#' are ignored; words are separated by blanks, and a word holding blanks is written in
// double quotes. ParseScript refuses every malformed line with a message naming its line
// number and the problem, so a bad script never starts the program.
//
// Running: the script keeps its own clock, which starts when the program first looks at its
// message queue and moves on by each `wait` (no other command takes script time). A step
// of a command (a tap is a down and an up) is delivered at the first look at the queue that
// finds the program idle, with everything given before handled, at or after the script's
// clock. While sound plays the program looks once a block, at the block's boundary, so a
// command lands on the first boundary at or after its time and the rounding does not add up
// over a script. A screenshot and the closing at the end wait for one frame after the last
// input, so that they show its picture. Gestures go in as raw input at screen points
// through the backend's input queue, never as calls of window procedures.
#pragma once

#include "platform/kernel/Backend.h"
#include "platform/ui/Window.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class ScriptOp : std::uint8_t {
    Wait,        // number = milliseconds
    Pen,         // phase, x, y: the stylus on the drawing control, in its own pixels
    Tap,         // x, y: pen down, then pen up at the same point
    Touch,       // phase, x, y: the stylus anywhere on the screen
    Click,       // x, y: touch down, then touch up
    Key,         // key
    Menu,        // button, item: the menu bar button's pop-up and its item, by their texts
    Select,      // list, number: an entry of the chord or inversion list
    Ok,          // the OK or Done button of the box or dialog in front
    Command,     // number: MsgCommand to the main window
    Activate,    // on: false = another window takes the front, true = the program gets it back
    Exit,        // the menu bar's exit button
    Screenshot,  // file, control: the screen, or only the drawing control's part, as PNG
    Wheel,       // number: mouse wheel notches at the stylus's last point, > 0 up
    Press,       // keyCode, position, repeat: a key goes down (and stays down)
    Release,     // keyCode, position: the key comes up
    Midi,        // midi: bytes for the MIDI input, as a MIDI port delivers them
    MidiFlood,   // number: that many note-on and note-off pairs at once, as a runaway device
};

enum class StylusPhase : std::uint8_t { Down, Move, Up };
enum class ScriptKey : std::uint8_t { Down, Enter, Escape, CtrlA, CtrlQ };
enum class ScriptList : std::uint8_t { Chord, Inversion };

struct ScriptCommand {
    int line = 0;               // 1-based line of the script
    ScriptOp op = ScriptOp::Wait;
    StylusPhase phase = StylusPhase::Down;
    ScriptKey key = ScriptKey::Down;
    ScriptList list = ScriptList::Chord;
    bool on = false;            // Activate
    bool control = false;       // Screenshot of the drawing control only
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t number = 0;    // Wait, Select, Command, Wheel
    std::wstring button;        // Menu
    std::wstring item;          // Menu
    std::string file;           // Screenshot
    std::uint16_t keyCode = 0;  // Press, Release: the key's code (0 for punctuation)
    std::uint16_t position = 0; // Press, Release: its physical position (0 for the arrows)
    bool repeat = false;        // Press: the key's auto-repeat while it is held
    std::vector<std::uint8_t> midi;  // Midi: the bytes
};

struct Script {
    std::vector<ScriptCommand> commands;
};

// What a script acts on. The defaults are the organ's; tests point them at their own.
struct ScriptTargets {
    std::uint16_t menuBarId = 102;                   // menu bar data of `menu` (validation)
    const wchar_t* drawingControlClass = L"GlimraControl";
    std::int32_t chordListId = 1006;                 // combo boxes of `select`
    std::int32_t inversionListId = 1008;
    std::uint16_t exitCommand = 101;                 // the tool button of `exit`
    std::int32_t chordEntries = 27;                  // valid `select chord` N: 0..26
    std::int32_t inversionEntries = 3;               // valid `select inversion` N: 0..2
};

// Most bytes of one `midi` command, and most messages of one `midi-flood`.
inline constexpr std::size_t MaxScriptMidiBytes = 64;
inline constexpr std::int32_t MaxScriptMidiFlood = 1000000;

// Longest `wait` accepted, in milliseconds (one hour of program time).
inline constexpr std::int32_t MaxScriptWait = 3600000;
// Most notches one `wheel` command turns.
inline constexpr std::int32_t MaxScriptWheelNotches = 100;

// Parses a whole script. Menu buttons and items are checked against the registered
// resources (RegisterResources must have run): the button must be a visible button of the
// menu bar data targets.menuBarId, the item an item of its pop-up. On the first malformed
// line returns nothing and sets error to "line N: PROBLEM".
std::optional<Script> ParseScript(std::string_view text, std::string& error,
                                  const ScriptTargets& targets = {});

// Splits one line into words (quotes removed). False, with the problem in error, for an
// unterminated quote or a quote inside a word.
bool SplitScriptWords(std::string_view line, std::vector<std::string>& words, std::string& error);

// What the runner needs of the headless backend: its virtual clock and its input queue.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // The virtual tick count.
    virtual std::uint32_t Now() = 0;
    // Appends raw input for the next poll.
    virtual void PushInput(const RawInput& input) = 0;
    // The runner's next command falls due at tick (no command due: WaitForever), so that an
    // idle wait moves virtual time on to it and no further.
    virtual void SetNextDue(std::uint32_t tick) = 0;
    // Raw input pushed but not yet polled.
    virtual std::size_t PendingInput() = 0;
    // Writes the screen (part null) or that screen rectangle of it as PNG; false on failure.
    virtual bool WriteScreenshot(const std::string& file, const Rect* part) = 0;
    // Hands MIDI bytes to the program's MIDI input (the MIDI inbox); false when they did
    // not fit and were dropped.
    virtual bool PushMidi(const std::uint8_t* bytes, std::size_t length);
};

class HeadlessBackend;

// Runs a parsed script through the per-peek hook (SetPeekHook). Start installs the hook; each
// peek then gives the runner a chance to deliver its next step. When the script is done an
// open box is answered with OK and the main window is sent MsgClose, so the program ends
// through its quit message. Problems at run time (a screenshot that cannot be written)
// are reported on standard error and counted (Failures); they never end the run early.
class ScriptRunner {
public:
    ScriptRunner(Script script, ScriptHost& host, ScriptTargets targets = {});
    // Runs on the headless backend's clock, input queue and screen.
    ScriptRunner(Script script, HeadlessBackend& backend, ScriptTargets targets = {});
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    void Start();
    // Removes the hook (also done by the destructor).
    void Stop();
    // True once every command and the closing steps were delivered.
    bool Finished() const;
    // Screenshots that could not be written.
    int Failures() const { return failures; }

    // The per-peek step; public for tests that drive the runner without the hook.
    void OnPeek();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    int failures = 0;
};

}  // namespace plat
