// The headless script: the parser's refusals and accepted forms, and a short script run
// against a tiny test window through the per-peek hook, with gestures as raw input.
#include "tests/platform/ShellTestSupport.h"

#include "platform/kernel/Clock.h"
#include "platform/script/Script.h"
#include "platform/script/HeadlessScriptHost.h"

#include <cstdlib>
#include <filesystem>

using namespace shelltest;

namespace {

ScriptTargets TestTargets() {
    ScriptTargets t;
    t.menuBarId = TestMenuBar;
    t.drawingControlClass = CanvasClass;
    t.chordListId = ListId;
    t.inversionListId = SmallListId;
    t.exitCommand = ExitCommand;
    t.chordEntries = 27;
    t.inversionEntries = 3;
    t.drawingControlOrigin = {0, 78};
    return t;
}

class ScriptParseTest : public ShellTest {};

TEST_F(ScriptParseTest, MalformedLinesAreRefusedWithTheirNumberAndProblem) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"foo", "line 1: unknown command 'foo'"},
        {"\n# note\nwait", "line 3: 'wait' needs MS"},
        {"wait -5", "line 1: '-5' is out of range (0 to 3600000)"},
        {"wait 99999999", "line 1: '99999999' is out of range (0 to 3600000)"},
        {"wait 1e3", "line 1: '1e3' is not a number"},
        {"wait 99999999999999", "line 1: '99999999999999' is not a number"},
        {"wait 10 20", "line 1: extra word '20' after 'wait'"},
        {"pen sideways 1 2", "line 1: unknown stylus action 'sideways' (down, move or up)"},
        {"pen down 1", "line 1: 'pen' needs down|move|up X Y"},
        {"touch down 240 0", "line 1: '240' is out of range (0 to 239)"},
        {"touch up 0 320", "line 1: '320' is out of range (0 to 319)"},
        // pen and tap points are the drawing control's pixels, checked against the screen
        {"pen down 10 300",
         "line 1: '300' is out of range (-78 to 241: the screen, in the drawing control's pixels)"},
        {"pen up 0 242", "line 1: '242' is out of range (-78 to 241"},
        {"pen move 0 -79", "line 1: '-79' is out of range (-78 to 241"},
        {"tap 240 0", "line 1: '240' is out of range (0 to 239"},
        {"tap -1 0", "line 1: '-1' is out of range (0 to 239"},
        {"tap 1", "line 1: 'tap' needs X Y"},
        {"click 1 x", "line 1: 'x' is not a number"},
        {"key spacebar", "line 1: unknown key 'spacebar' (ctrl+ or alt+ before a to z"},
        {"key ctrl+", "line 1: unknown key 'ctrl+'"},
        {"key shift+a", "line 1: unknown key 'shift+a'"},
        {"key comma",
         "line 1: key 'comma' has no key code of its own; 'press' and 'release' play it by its place"},
        {"key", "line 1: 'key' needs"},
        {"menu Sounds Flute", "line 1: menu 'Sounds' has no item 'Flute'"},
        {"menu Sounds \"\"", "line 1: menu 'Sounds' has no item ''"},
        {"menu Tools Piano", "line 1: the menu bar has no button 'Tools' (it has 'Sounds', 'Help')"},
        {"menu Secret Time", "line 1: menu button 'Secret' is hidden"},
        {"menu Help", "line 1: 'menu' needs BUTTON ITEM"},
        {"menu Help About More", "line 1: extra word 'More'"},
        {"select chord 27", "line 1: '27' is out of range (0 to 26)"},
        {"select inversion 3", "line 1: '3' is out of range (0 to 2)"},
        {"select inversion -1", "line 1: '-1' is out of range (0 to 2)"},
        {"select scale 1", "line 1: unknown list 'scale'"},
        {"ok now", "line 1: extra word 'now' after 'ok' (usage: ok)"},
        {"exit 0", "line 1: extra word '0' after 'exit'"},
        {"activate maybe", "line 1: unknown activation 'maybe'"},
        {"command 70000", "line 1: '70000' is out of range (0 to 65535)"},
        {"screenshot", "line 1: 'screenshot' needs FILE"},
        {"screenshot a.png whole", "line 1: unknown screenshot part 'whole'"},
        {"screenshot a.png control more",
         "line 1: extra word 'more' after 'screenshot' (usage: screenshot FILE [control])"},
        {"screenshot \"\"", "line 1: 'screenshot' needs a file name"},
        {"menu \"Sounds Piano", "line 1: unterminated quote"},
        {"tap 1 2\"x\"", "line 1: a quote inside a word"},
        {"menu \"Help\"About x", "line 1: a closing quote must end its word"},
        {"wait 1\r\ntap 1 2\r\nbogus\r\n", "line 3: unknown command 'bogus'"},
        // Echoed words: control characters and bytes that are not UTF-8 as escapes, C1
        // controls too, other characters as they are; long words cut.
        {"key \x1b[31mred\x7f", "line 1: unknown key '\\x1B[31mred\\x7F'"},
        {"key a b\rc", "line 1: extra word 'b\\rc' after 'key'"},
        {"key \"a\tb\rc\"", "line 1: unknown key 'a\\tb\\rc'"},
        {"key \xc2\x85\xff\xe9", "line 1: unknown key '\\xC2\\x85\\xFF\\xE9'"},
        {"key \xc3\xa9\xe2\x99\xaf", "line 1: unknown key '\xc3\xa9\xe2\x99\xaf' ("},
        {"key \xed\xa0\x80", "line 1: unknown key '\\xED\\xA0\\x80'"},
        {"wait 12345678901234567890123456789012345678901234567890",
         "line 1: '1234567890123456789012345678901234567890...' is not a number"},
        // A byte-order mark only opens a script; it is no part of a later line.
        {"wait 1\n\xef\xbb\xbfwait 1", "line 2: unknown command '\xef\xbb\xbfwait'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseScript(c.script, error, TestTargets()).has_value()) << c.script;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "script: " << c.script << "\nerror: " << error;
    }
}

TEST_F(ScriptParseTest, AcceptedFormsGiveTheirCommands) {
    const char* text =
        "# a comment, then a blank line\n"
        "\n"
        "   # an indented comment\n"
        "menu Sounds \"Church Organ\"\r\n"
        "\tpen  move   3 4\n"
        "key Ctrl+A\n"
        "select inversion 2\n"
        "activate off\n"
        "screenshot \"out dir/shot.png\" control\n"
        "wait 0";
    std::string error;
    const std::optional<Script> script = ParseScript(text, error, TestTargets());
    ASSERT_TRUE(script.has_value()) << error;
    ASSERT_EQ(script->Size(), 7u);
    const std::vector<ScriptCommand> c = script->Commands();
    EXPECT_EQ(c[0].op, ScriptOp::Menu);
    EXPECT_EQ(c[0].line, 4);
    EXPECT_EQ(c[0].item, L"Church Organ");
    EXPECT_EQ(c[1].op, ScriptOp::Pen);
    EXPECT_EQ(c[1].phase, StylusPhase::Move);
    EXPECT_EQ(c[1].x, 3);
    EXPECT_EQ(c[1].y, 4);
    EXPECT_EQ(c[2].keyCode, 'A');
    EXPECT_EQ(c[2].modifiers, ModifierControl);
    EXPECT_EQ(c[3].list, ScriptList::Inversion);
    EXPECT_EQ(c[3].number, 2);
    EXPECT_FALSE(c[4].on);
    EXPECT_EQ(c[5].file, "out dir/shot.png");
    EXPECT_TRUE(c[5].control);
    EXPECT_EQ(c[6].number, 0);
    EXPECT_EQ(c[6].line, 10);
    EXPECT_TRUE(ParseScript("", error, TestTargets()).has_value());
}

// key [ctrl+|alt+]NAME: the key's code and the modifiers, in either case and order.
TEST_F(ScriptParseTest, KeyTakesAKeyWithItsModifiers) {
    const struct {
        const char* word;
        std::uint16_t code, modifiers;
    } cases[] = {
        {"down", KeyDownArrow, 0},
        {"enter", KeyEnter, 0},
        {"escape", KeyEscape, 0},
        {"ctrl+q", 'Q', ModifierControl},
        {"Alt+I", 'I', ModifierAlt},
        {"f10", KeyF10, 0},
        {"ctrl+0", '0', ModifierControl},
        {"ctrl+up", KeyUpArrow, ModifierControl},
        {"alt+ctrl+left", KeyLeftArrow, ModifierControl | ModifierAlt},
        {"space", KeySpace, 0},
        {"tab", KeyTab, 0},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::optional<Script> script = ParseScript(std::string("key ") + c.word, error, TestTargets());
        ASSERT_TRUE(script.has_value()) << c.word << ": " << error;
        const ScriptCommand command = script->Commands().at(0);
        EXPECT_EQ(command.keyCode, c.code) << c.word;
        EXPECT_EQ(command.modifiers, c.modifiers) << c.word;
        EXPECT_EQ(command.position, 0) << c.word;
    }
}

// wheel up|down [COUNT]: the notches, positive up, one when no count is given.
TEST_F(ScriptParseTest, WheelTakesADirectionAndACount) {
    const struct {
        const char* line;
        int notches;        // when accepted
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"wheel up", 1, nullptr},
        {"wheel down", -1, nullptr},
        {"wheel down 3", -3, nullptr},
        {"wheel up 100", 100, nullptr},
        {"wheel", 0, "line 1: 'wheel' needs up|down [COUNT]"},
        {"wheel left", 0, "line 1: unknown wheel direction 'left' (up or down)"},
        {"wheel up 0", 0, "line 1: '0' is out of range (1 to 100)"},
        {"wheel down 101", 0, "line 1: '101' is out of range (1 to 100)"},
        {"wheel up -2", 0, "line 1: '-2' is out of range (1 to 100)"},
        {"wheel up two", 0, "line 1: 'two' is not a number"},
        {"wheel up 1 2", 0, "line 1: extra word '2' after 'wheel'"},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::optional<Script> script = ParseScript(c.line, error, TestTargets());
        if (!c.error) {
            ASSERT_TRUE(script.has_value()) << c.line << ": " << error;
            ASSERT_EQ(script->Size(), 1u);
            EXPECT_EQ(script->Commands()[0].op, ScriptOp::Wheel) << c.line;
            EXPECT_EQ(script->Commands()[0].number, c.notches) << c.line;
        } else {
            EXPECT_FALSE(script.has_value()) << c.line;
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << "script: " << c.line << "\nerror: " << error;
        }
    }
}

// Bytes that are no script text, and scripts or lines beyond the limits, are refused where
// they come, also when the script arrives in pieces.
// The MIDI commands: each gives the bytes a port would deliver, packed and read back whole;
// `midi` takes 1 to MaxScriptMidiBytes hexadecimal bytes.
TEST_F(ScriptParseTest, MidiCommandsGiveTheirBytes) {
    std::string all;
    for (std::size_t i = 0; i < MaxScriptMidiBytes; ++i) all += " f8";
    const std::string text =
        "noteon 60 0\nnoteoff 127\ncontroller 64 127\nprogram 0\nmidi 90 3C 64 40 64\n"
        "midi-flood 1000000\nmidi" +
        all + "\nmidi 0 F\n";
    std::string error;
    const std::optional<Script> script = ParseScript(text, error, TestTargets());
    ASSERT_TRUE(script.has_value()) << error;
    const std::vector<ScriptCommand> c = script->Commands();
    ASSERT_EQ(c.size(), 8u);
    using Bytes = std::vector<std::uint8_t>;
    EXPECT_EQ(c[0].midi, (Bytes{0x90, 60, 0}));
    EXPECT_EQ(c[1].midi, (Bytes{0x80, 127, 0}));
    EXPECT_EQ(c[2].midi, (Bytes{0xB0, 64, 127}));
    EXPECT_EQ(c[3].midi, (Bytes{0xC0, 0}));
    EXPECT_EQ(c[4].midi, (Bytes{0x90, 0x3C, 0x64, 0x40, 0x64}));
    EXPECT_EQ(c[5].op, ScriptOp::MidiFlood);
    EXPECT_EQ(c[5].number, 1000000);
    EXPECT_EQ(c[6].midi, Bytes(MaxScriptMidiBytes, 0xF8));
    EXPECT_EQ(c[7].midi, (Bytes{0x00, 0x0F}));
    EXPECT_EQ(c[7].line, 8);

    const struct {
        std::string line;
        std::string problem;
    } refused[] = {
        {"midi" + all + " 00", "extra word '00' after 'midi' (usage: midi BYTE...)"},
        {"midi", "'midi' needs BYTE..."},
        {"midi 100", "'100' is not a byte in hexadecimal (00 to FF)"},
        {"midi -1", "'-1' is not a byte in hexadecimal (00 to FF)"},
        {"midi 0x", "'0x' is not a byte in hexadecimal (00 to FF)"},
        {"noteon 60 128", "'128' is out of range (0 to 127)"},
        {"noteoff", "'noteoff' needs NOTE"},
        {"controller 64", "'controller' needs NUMBER VALUE"},
        {"program 1 2", "extra word '2' after 'program' (usage: program NUMBER)"},
        {"midi-flood 1000001", "'1000001' is out of range (1 to 1000000)"},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(ParseScript(r.line, error, TestTargets()).has_value()) << r.line;
        EXPECT_EQ(error, "line 1: " + r.problem);
    }
}

TEST_F(ScriptParseTest, NulBytesAndOversizedInputAreRefused) {
    struct Case {
        std::string script;
        const char* error;
    };
    const std::string longest(MaxScriptLineBytes - 5, '1');
    const Case cases[] = {
        {std::string("wait 1\nscreenshot a.png\0x\n", 26), "line 2: a NUL byte at column 17"},
        {std::string("# note \0\n", 10), "line 1: a NUL byte at column 8"},
        {std::string(100, '\0'), "line 1: a NUL byte at column 1"},
        {"wait 1\n" + std::string(MaxScriptLineBytes + 1, 'a') + "\n", "line 2: longer than 8192 bytes"},
        {"#" + std::string(MaxScriptLineBytes - 1, 'a') + "\r\n" + std::string(MaxScriptLineBytes + 1, '#') +
             "\r\n",
         "line 2: longer than 8192 bytes"},
        {std::string(MaxScriptLineBytes + 2, ' '), "line 1: longer than 8192 bytes"},
        {"wait " + longest + "\n", "line 1: '1111111111111111111111111111111111111111...' is not a number"},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {c.script.size(), std::size_t{1}, std::size_t{7}}) {
            ScriptParser parser(TestTargets());
            for (std::size_t at = 0;
                 at < c.script.size() && parser.Feed(std::string_view(c.script).substr(at, piece));
                 at += piece) {
            }
            EXPECT_FALSE(parser.Finish().has_value());
            EXPECT_EQ(parser.Error().rfind(c.error, 0), 0u)
                << "pieces of " << piece << "\nerror: " << parser.Error();
        }
    }

    // The whole script's size: a script of long comment lines passes its limit.
    ScriptParser parser(TestTargets());
    const std::string comments = [] {
        std::string block;
        while (block.size() < (1 << 20)) block += "#" + std::string(1000, 'x') + "\n";
        return block;
    }();
    std::size_t fed = 0;
    while (parser.Feed(comments)) fed += comments.size();
    EXPECT_LE(fed, MaxScriptBytes);
    EXPECT_GT(fed + comments.size(), MaxScriptBytes);
    EXPECT_EQ(parser.Error(), "the script is larger than 64 MiB");
    EXPECT_FALSE(parser.Feed("wait 1\n")) << "a refused parser takes nothing more";
    EXPECT_FALSE(parser.Finish().has_value());
}

// The packed form gives back every command as parsed, whatever the pieces the text came in,
// and holds no more than the text.
TEST_F(ScriptParseTest, PiecesAndPackingKeepEveryCommand) {
    const std::string text =
        "\xef\xbb\xbfwait 3600000\r\n"
        "pen down 0 -78\n"
        "pen move 239 241\r\n"
        "tap 100 -30\n"
        "\n# gap\n\n"
        "touch up 239 319\n"
        "click 0 0\n"
        "key escape\n"
        "menu Sounds \"Church Organ\"\n"
        "menu Sounds \"Church Organ\"\n"
        "select chord 26\n"
        "select inversion 1\n"
        "ok\n"
        "exit\n"
        "command 65535\n"
        "activate on\n"
        "screenshot \"caf\xc3\xa9 shot.png\" control\n"
        "screenshot caf\xc3\xa9.png\n"
        "screenshot \"caf\xc3\xa9 shot.png\"";
    std::string error;
    const std::optional<Script> whole = ParseScript(text, error, TestTargets());
    ASSERT_TRUE(whole.has_value()) << error;
    const std::vector<ScriptCommand> commands = whole->Commands();
    ASSERT_EQ(commands.size(), 18u);
    EXPECT_EQ(whole->Size(), 18u);
    EXPECT_EQ(commands[0].number, 3600000);
    EXPECT_EQ(commands[1].y, -78);
    EXPECT_EQ(commands[2].x, 239);
    EXPECT_EQ(commands[3].y, -30);
    EXPECT_EQ(commands[4].line, 8);
    EXPECT_EQ(commands[4].op, ScriptOp::Touch);
    EXPECT_EQ(commands[4].phase, StylusPhase::Up);
    EXPECT_EQ(commands[8].item, L"Church Organ");
    EXPECT_EQ(commands[12].op, ScriptOp::Exit);
    EXPECT_EQ(commands[13].number, 65535);
    EXPECT_TRUE(commands[14].on);
    EXPECT_EQ(commands[15].file, "caf\xc3\xa9 shot.png");
    EXPECT_TRUE(commands[15].control);
    EXPECT_EQ(commands[17].file, commands[15].file);
    EXPECT_FALSE(commands[17].control);
    EXPECT_EQ(commands[17].line, 21);

    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{64}}) {
        ScriptParser parser(TestTargets());
        for (std::size_t at = 0; at < text.size(); at += piece)
            ASSERT_TRUE(parser.Feed(std::string_view(text).substr(at, piece)));
        const std::optional<Script> pieces = parser.Finish();
        ASSERT_TRUE(pieces.has_value()) << parser.Error();
        EXPECT_EQ(pieces->Commands(), commands) << "pieces of " << piece;
    }

    // A long script of short lines is held in no more bytes than its text.
    std::string many;
    for (int i = 0; i < 100000; ++i) many += i % 2 ? "wait 0\n" : "ok\n";
    const std::optional<Script> packed = ParseScript(many, error, TestTargets());
    ASSERT_TRUE(packed.has_value()) << error;
    EXPECT_EQ(packed->Size(), 100000u);
    EXPECT_LE(packed->HeldBytes(), many.size());
}

// ---- running ----------------------------------------------------------------------------

// A host that notes what the runner gives it, look by look, on a clock the test moves.
class NotingHost final : public ScriptHost {
public:
    std::uint32_t now = 5000;
    int look = 0;                     // the look (OnPeek) being run
    std::vector<std::string> events;  // "LOOK what"
    std::uint32_t Now() override { return now; }
    void PushInput(const RawInput& input) override {
        const char* what = input.kind == RawInputKind::StylusDown     ? "down"
                           : input.kind == RawInputKind::StylusUp     ? "up"
                           : input.kind == RawInputKind::CloseRequest ? "close"
                                                                      : "input";
        Note(what + (input.kind == RawInputKind::CloseRequest ? "" : " " + std::to_string(input.x)));
    }
    void SetNextDue(std::uint32_t tick) override { Note("due " + std::to_string(tick)); }
    std::size_t PendingInput() override { return 0; }
    bool WriteScreenshot(const std::string& file, const Rect*) override {
        Note("shot " + file);
        return true;
    }
    void Note(const std::string& what) { events.push_back(std::to_string(look) + " " + what); }
};

class ScriptTimeTest : public ShellTest {};

// Every look that finds the program idle delivers the next step, so a tap's down and up and
// the commands between two waits go one look after the other. A screenshot, and the closing,
// first let one look go idle (a frame runs there), and a wait ends at the first look at or
// after the script's clock, which the waits move on from its origin, not from the look that
// ended the previous wait.
TEST_F(ScriptTimeTest, EachIdleLookDeliversAStepAtTheScriptsTime) {
    std::string error;
    std::optional<Script> script = ParseScript(
        "tap 1 2\ntap 3 4\nscreenshot a.png\nscreenshot b.png\nwait 150\ntap 5 6\nwait 150\ntap 7 8\n", error,
        TestTargets());
    ASSERT_TRUE(script.has_value()) << error;
    NotingHost host;
    ScriptRunner runner(std::move(*script), host, TestTargets());
    // The looks of a program that runs one 100 ms block per frame.
    const std::uint32_t lookTimes[] = {5000, 5000, 5000, 5000, 5000, 5000, 5000, 5100, 5200,
                                       5200, 5200, 5300, 5300, 5300, 5300, 5300, 5300};
    for (const std::uint32_t t : lookTimes) {
        host.now = t;
        ++host.look;
        runner.OnPeek();
    }
    const std::vector<std::string> expected = {
        "1 down 1", "2 up 1", "3 down 3", "4 up 3",
        // look 5 goes idle for the frame; look 6 takes both screenshots and reaches the wait
        "6 shot a.png", "6 shot b.png", "6 due 5150", "9 down 5", "10 up 5",
        "11 due 5300",  // the second wait ends at 5300, not 5350
        "12 down 7", "13 up 7",
        "15 close",  // look 14 goes idle for the frame
    };
    EXPECT_EQ(host.events, expected);
    EXPECT_TRUE(runner.Finished());
}

struct Log {
    std::vector<std::pair<std::uint32_t, MsgParam2>> canvas;  // stylus messages and points
    std::vector<std::uint32_t> canvasDownTicks;
    std::vector<std::uint16_t> mainCommands;
    std::vector<std::pair<std::uint16_t, std::int32_t>> chosen;  // combo id and its selection
    std::vector<std::pair<MsgParam1, std::size_t>> activations;  // state, canvas messages so far
    std::vector<MsgParam1> keys;
    int boxesAnswered = 0;
};
Log log;  // NOLINT

MsgResult ScriptMainProc(Window* w, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    switch (msg) {
    case MsgCommand:
        log.mainCommands.push_back(LowWord(p1));
        if (LowWord(p1) == 4242 || LowWord(p1) == 4243) {
            if (MessageBox(w, L"Hello\nthere", L"Note", 0) == IdOk) ++log.boxesAnswered;
        }
        return 0;
    case MsgActivate:
        log.activations.emplace_back(p1 & 0xFFFF, log.canvas.size());
        break;
    case MsgKeyDown:
        log.keys.push_back(p1);
        return 0;
    case MsgDestroy:
        PostQuit(0);
        return 0;
    default:
        break;
    }
    return DefaultWindowProc(w, msg, p1, p2);
}

MsgResult CanvasProc(Window* w, std::uint32_t msg, MsgParam1 p1, MsgParam2 p2) {
    if (msg == MsgStylusDown || msg == MsgStylusMove || msg == MsgStylusUp) {
        log.canvas.emplace_back(msg, p2);
        if (msg == MsgStylusDown) log.canvasDownTicks.push_back(GetTickCount());
        return 0;
    }
    if (msg == MsgKeyDown) {
        log.keys.push_back(p1);
        return 0;
    }
    if (msg == MsgPaint) {
        PaintInfo paint;
        FillRect(BeginPaint(w, paint), GetClientRect(w), MakeColor(255, 255, 255));
        EndPaint(w, paint);
        return 0;
    }
    return DefaultWindowProc(w, msg, p1, p2);
}

bool PanelProc(Window* panel, std::uint32_t msg, MsgParam1 p1, MsgParam2) {
    if (msg == MsgCommand && HighWord(p1) == ComboSelectionChosen) {
        log.chosen.emplace_back(LowWord(p1), ComboGetSelection(GetDialogItem(panel, LowWord(p1))));
    }
    return msg == MsgCommand || msg == MsgInitDialog;
}

class ScriptRunTest : public ShellTest {
protected:
    Window* main = nullptr;
    Window* panel = nullptr;
    void SetUp() override {
        ShellTest::SetUp();
        log = Log{};
        UnregisterWindowClass(CanvasClass);
        ASSERT_TRUE(RegisterWindowClass({CanvasClass, CanvasProc, 0, 0, NoColor}));
        ASSERT_TRUE(RegisterWindowClass({L"ScriptMain", ScriptMainProc, 0, 0, NoColor}));
        main = CreateWindow(L"ScriptMain", L"Test", StyleVisible, 0, DefaultPosition, DefaultPosition,
                            DefaultPosition, DefaultPosition, nullptr);
        ASSERT_NE(main, nullptr);
        ASSERT_NE(MenuBarOf(main), nullptr);
        panel = CreateDialogFromTemplate(PanelDialog, main, PanelProc);
        ASSERT_NE(panel, nullptr);
        ShowWindow(panel, ShowMode::Show);
        for (int i = 0; i < 27; ++i)
            ComboAddItem(GetDialogItem(panel, ListId), (L"Chord " + std::to_wstring(i)).c_str());
        for (const wchar_t* s : {L"Root", L"1st", L"2nd"}) ComboAddItem(GetDialogItem(panel, SmallListId), s);
    }

    // The program's main loop, bounded; returns the number of passes, or -1 if no quit came.
    int RunUntilQuit() {
        for (int pass = 1; pass < 20000; ++pass) {
            Message m;
            bool quit = false;
            while (PeekMessage(m)) {
                quit = quit || m.id == MsgQuit;
                TranslateMessage(m);
                DispatchMessage(m);
            }
            if (quit) return pass;
        }
        return -1;
    }
};

TEST_F(ScriptRunTest, ShortScriptDrivesTheWindowsAsAUserWould) {
    const std::string dir = std::string(TONLARK_BINARY_DIR) + "/script-test";
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir + "/box.png");
    std::filesystem::remove(dir + "/canvas.png");
    const std::string text =
        "pen down 10 20\n"
        "pen move 30 20\n"
        "pen up 30 20\n"
        "select chord 24\n"
        "select inversion 2\n"
        "menu Sounds \"Church Organ\"\n"
        "command 4242\n"
        "screenshot " +
        dir +
        "/box.png\n"
        "menu Help About\n"  // a box covers the screen: the bar takes no tap
        "ok\n"
        "ok\n"  // no box: a tap at the OK's place, and the run goes on
        "wait 500\n"
        "tap 5 6\n"
        "key down\n"
        "activate off\n"
        "activate on\n"
        "screenshot " +
        dir +
        "/canvas.png control\n"
        "exit\n"
        "command 4243\n";  // left open: the end of the script answers it
    std::string error;
    std::optional<Script> script = ParseScript(text, error, TestTargets());
    ASSERT_TRUE(script.has_value()) << error;
    HeadlessScriptHost scriptHost(backend);
    ScriptRunner runner(std::move(*script), scriptHost, TestTargets());
    runner.Start();
    ASSERT_GT(RunUntilQuit(), 0) << "the script ends the program through its quit message";
    EXPECT_TRUE(runner.Finished());
    EXPECT_EQ(runner.Failures(), 0);

    // Pen commands reach the drawing control in its own pixels, taps as a down and an up.
    const std::vector<std::pair<std::uint32_t, MsgParam2>> canvas = {{MsgStylusDown, PackPoint(10, 20)},
                                                                     {MsgStylusMove, PackPoint(30, 20)},
                                                                     {MsgStylusUp, PackPoint(30, 20)},
                                                                     {MsgStylusDown, PackPoint(5, 6)},
                                                                     {MsgStylusUp, PackPoint(5, 6)}};
    EXPECT_EQ(log.canvas, canvas);
    ASSERT_EQ(log.canvasDownTicks.size(), 2u);
    EXPECT_GE(log.canvasDownTicks[1] - log.canvasDownTicks[0], 500u);
    EXPECT_LT(log.canvasDownTicks[1] - log.canvasDownTicks[0], 1500u);

    // Both lists were chosen from (the chord list scrolled to its 25th entry).
    const std::vector<std::pair<std::uint16_t, std::int32_t>> chosen = {{ListId, 24}, {SmallListId, 2}};
    EXPECT_EQ(log.chosen, chosen);

    // The menu item, the commands and the exit button reached the main window, the About
    // of the covered menu did not; both boxes were answered.
    EXPECT_EQ(log.mainCommands, (std::vector<std::uint16_t>{1002, 4242, ExitCommand, 4243}));
    EXPECT_EQ(log.boxesAnswered, 2);
    EXPECT_EQ(std::count(log.keys.begin(), log.keys.end(), KeyDownArrow), 1);
    std::vector<MsgParam1> afterTap;  // after the last tap: activate off, on, then the last box's
    for (const auto& [state, canvasSoFar] : log.activations)
        if (canvasSoFar == canvas.size()) afterTap.push_back(state);
    ASSERT_GE(afterTap.size(), 2u);
    EXPECT_EQ(afterTap[0], ActivateInactive);
    EXPECT_EQ(afterTap[1], ActivateActive);

    EXPECT_TRUE(std::filesystem::exists(dir + "/box.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/canvas.png"));
}

// A slide from the drawing control up onto the panel stays with the control (its stylus
// capture) at the screen point the script names, never clamped into the control; a tap above
// the control lands on what is there.
TEST_F(ScriptRunTest, PointsAboveTheControlReachTheirScreenPoint) {
    std::string error;
    std::optional<Script> script = ParseScript(
        "pen down 100 10\npen move 100 -30\npen up 100 -78\ntap 200 -30\n", error, TestTargets());
    ASSERT_TRUE(script.has_value()) << error;
    HeadlessScriptHost scriptHost(backend);
    ScriptRunner runner(std::move(*script), scriptHost, TestTargets());
    runner.Start();
    ASSERT_GT(RunUntilQuit(), 0);
    const std::vector<std::pair<std::uint32_t, MsgParam2>> canvas = {{MsgStylusDown, PackPoint(100, 10)},
                                                                     {MsgStylusMove, PackPoint(100, -30)},
                                                                     {MsgStylusUp, PackPoint(100, -78)}};
    EXPECT_EQ(log.canvas, canvas);
}

TEST_F(ScriptRunTest, UnwritableScreenshotIsReportedAndTheRunGoesOn) {
    std::string error;
    std::string folder = ::testing::TempDir() + "script_fresh_XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    std::optional<Script> script = ParseScript("screenshot " + folder + "/missing/x.png\ncommand 7\n", error,
                                               TestTargets());
    ASSERT_TRUE(script.has_value()) << error;
    HeadlessScriptHost scriptHost(backend);
    ScriptRunner runner(std::move(*script), scriptHost, TestTargets());
    runner.Start();
    ASSERT_GT(RunUntilQuit(), 0);
    EXPECT_EQ(runner.Failures(), 1);
    EXPECT_EQ(log.mainCommands, (std::vector<std::uint16_t>{7}));
}

}  // namespace
