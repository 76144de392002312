// The script of the headless mode: parsing a whole script before the program starts, and
// running it as input to the program, one command at a time, from the per-peek hook.
//
// A script is one command a line; blank lines and lines whose first non-blank character is
// '#' are ignored; words are separated by blanks, and a word holding blanks is written in
// double quotes. Lines may end in LF or CR LF, and a UTF-8 byte-order mark may open the
// script. The parser refuses every malformed line with a message naming its line number and
// the problem, so a bad script never starts the program; it takes the script a piece at a
// time, so that a script read from a stream is never held whole in memory, and keeps the
// commands packed (a few bytes each) until the runner takes them one by one.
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
#include <unordered_map>
#include <vector>

namespace plat {

enum class ScriptOp : std::uint8_t {
    Wait,        // number = milliseconds
    Pen,         // phase, x, y: the stylus in the drawing control's pixels, anywhere on the screen
    Tap,         // x, y: pen down, then pen up at the same point (as Pen)
    Touch,       // phase, x, y: the stylus anywhere on the screen
    Click,       // x, y: touch down, then touch up
    Key,         // keyCode, modifiers: a key press for the window system (no place, no release)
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
    // A new op goes here, last, and ScriptOpCount below follows it.
};
// The number of ops (the runner has a step for each, in this order).
inline constexpr std::size_t ScriptOpCount = static_cast<std::size_t>(ScriptOp::MidiFlood) + 1;

enum class StylusPhase : std::uint8_t { Down, Move, Up };
enum class ScriptList : std::uint8_t { Chord, Inversion };

// One command as the runner sees it.
struct ScriptCommand {
    int line = 0;  // 1-based line of the script
    ScriptOp op = ScriptOp::Wait;
    StylusPhase phase = StylusPhase::Down;
    ScriptList list = ScriptList::Chord;
    bool on = false;       // Activate
    bool control = false;  // Screenshot of the drawing control only
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t number = 0;         // Wait, Select, Command, Wheel
    std::wstring button;             // Menu
    std::wstring item;               // Menu
    std::string file;                // Screenshot
    std::uint16_t keyCode = 0;       // Key, Press, Release: the key's code (0 for punctuation)
    std::uint16_t modifiers = 0;     // Key: ModifierControl, ModifierAlt
    std::uint16_t position = 0;      // Press, Release: its physical position (0 for the arrows)
    bool repeat = false;             // Press: the key's auto-repeat while it is held
    std::vector<std::uint8_t> midi;  // Midi: the bytes

    bool operator==(const ScriptCommand&) const = default;
};

// A parsed script: its commands packed in order, each text once.
class Script {
public:
    // Where reading stands: start with a default cursor.
    struct Cursor {
        std::size_t offset = 0;
        std::int32_t line = 0;
    };

    // Appends a command (lines must not go backwards).
    void Append(const ScriptCommand& command);
    // The number of commands.
    std::size_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    // Decodes the command at cursor into command and moves the cursor past it; false at the end.
    bool Read(Cursor& cursor, ScriptCommand& command) const;
    // Every command, decoded (for tests and tools; the runner reads one at a time).
    std::vector<ScriptCommand> Commands() const;
    // Bytes held by the packed commands and their texts.
    std::size_t HeldBytes() const;
    // Gives back the room that appending left over (the parser does, at the end).
    void Compact();

private:
    std::uint32_t Text(const std::string& text);

    std::vector<std::uint8_t> packed;
    std::vector<std::string> texts;  // menu texts and file names, once each
    std::unordered_map<std::string, std::uint32_t> textIndex;
    std::size_t count = 0;
    std::int32_t lastLine = 0;
};

// What a script acts on: the program hands the runner its own (a test, its own).
struct ScriptTargets {
    std::uint16_t menuBarId = 0;               // menu bar data of `menu` (validation)
    const wchar_t* drawingControlClass = L"";  // the window `pen` and `tap` point into
    std::int32_t chordListId = 0;              // combo boxes of `select`
    std::int32_t inversionListId = 0;
    std::uint16_t exitCommand = 0;      // the tool button of `exit`
    std::int32_t chordEntries = 0;      // valid `select chord` N: 0..chordEntries - 1
    std::int32_t inversionEntries = 0;  // valid `select inversion` N likewise
    Point drawingControlOrigin{0, 0};   // screen point of `pen` and `tap` (0, 0)
};

// Most bytes of one `midi` command, and most messages of one `midi-flood`.
inline constexpr std::size_t MaxScriptMidiBytes = 64;
inline constexpr std::int32_t MaxScriptMidiFlood = 1000000;

// Longest `wait` accepted, in milliseconds (one hour of program time).
inline constexpr std::int32_t MaxScriptWait = 3600000;
// Most notches one `wheel` command turns.
inline constexpr std::int32_t MaxScriptWheelNotches = 100;

// Largest script accepted, in bytes, and longest line (without its line end).
inline constexpr std::size_t MaxScriptBytes = std::size_t{64} << 20;
inline constexpr std::size_t MaxScriptLineBytes = 8192;
// Characters of a word that a message shows; a longer word is cut with "...".
inline constexpr std::size_t MaxEchoedChars = 40;

// Parses a script given a piece at a time (pieces may split lines anywhere). Menu buttons
// and items are checked against the registered resources (RegisterResources must have run):
// the button must be a visible button of the menu bar data targets.menuBarId, the item an
// item of its pop-up. `pen` and `tap` points are in the drawing control's pixels and must
// lie on the screen. Refuses the first malformed line ("line N: PROBLEM"), a NUL byte, a line
// longer than MaxScriptLineBytes and a script larger than MaxScriptBytes.
class ScriptParser {
public:
    explicit ScriptParser(const ScriptTargets& targets);
    // Takes the next piece; false once the script is refused (Error says why), after which
    // every further piece is ignored.
    bool Feed(std::string_view bytes);
    // Ends the script (a last line may lack its line end). Nothing when it was refused.
    std::optional<Script> Finish();
    const std::string& Error() const { return error; }

private:
    bool Line(std::string_view line);
    bool Refuse(const std::string& problem);

    ScriptTargets targets;
    Script script;
    std::string partial;             // the line read so far, without its end
    std::vector<std::string> words;  // kept between lines for their storage
    std::size_t total = 0;
    std::int32_t lineNumber = 0;
    bool refused = false;
    std::string error;
};

// Parses a whole script held in memory; on refusal returns nothing with the reason in error.
std::optional<Script> ParseScript(std::string_view text, std::string& error, const ScriptTargets& targets);

// A word as a message shows it: in single quotes, control characters and bytes that are not
// UTF-8 written as escapes (\t, \r, \n, \xHH), cut after MaxEchoedChars characters.
std::string EchoWord(std::string_view word);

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
    // Why the last WriteScreenshot that failed could not write its file; "" when unknown.
    virtual std::string ScreenshotProblem() { return ""; }
    // Hands MIDI bytes to the program's MIDI input (the MIDI inbox); false when they did
    // not fit and were dropped.
    virtual bool PushMidi(const std::uint8_t* bytes, std::size_t length);
};

// Runs a parsed script through the per-peek hook (SetPeekHook). Start installs the hook; each
// peek then gives the runner a chance to deliver its next step. When the script is done an
// open box is answered with OK and the main window is sent MsgClose, so the program ends
// through its quit message. Problems at run time (a screenshot that cannot be written)
// are reported on standard error and counted (Failures); they never end the run early.
class ScriptRunner {
public:
    ScriptRunner(Script script, ScriptHost& host, ScriptTargets targets);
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
