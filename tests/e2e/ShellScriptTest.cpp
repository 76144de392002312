// The organ's shell from outside: statistics, the missing sound device, the ways a run ends,
// the help viewer, start-ups that end at once, what the command line and the script refuse
// before the program starts, and the default log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/Harness.h"

namespace {

using namespace harness;

// The Statistics command shows two boxes and writes the same texts to the log.
TEST(Statistics, BoxesAndLogShowRunningTimeFrameRateAndStreamCounters) {
    const struct {
        std::string before;
        const char* seconds;
        double fpsLow, fpsHigh;
        const char* writes;  // nullptr: any count
        const char* len;
    } cases[] = {
        {"", "0", 0.0, 0.0, "0", "0"},
        // A piano C4 sends 32 blocks, one per 100 ms frame.
        {"tap 18 179\nwait 4000\n", "4", 9.5, 10.5, "32", "2205"},
        // The two and a half seconds before the pause count, the five paused ones do not, in
        // the running time and in the frame rate alike.
        {"tap 18 179\nwait 2500\nactivate off\nwait 5000\nactivate on\n", "2", 9.5, 10.5, nullptr, "2205"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.empty() ? "right after start" : c.before);
        Sandbox box;
        const Outcome run = box.Script(c.before + "command 40014\nok\nok\n");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> boxes = run.ErrLines("box: ");
        ASSERT_EQ(boxes.size(), 2u) << run.err;
        const std::string fps = Field(boxes[0], "Frame Per Sec = ");
        EXPECT_EQ(boxes[0], "box: DebugMsg: timing and FPS stat\\n\\nTime From Start = " +
                                std::string(c.seconds) + "\\n\\nFrame Per Sec = " + fps);
        // Four characters wide, right-aligned, one decimal: " 0.0", " 9.8", "10.3".
        const auto digit = [&](size_t i) { return i < fps.size() && fps[i] >= '0' && fps[i] <= '9'; };
        EXPECT_TRUE(fps.size() == 4 && (fps[0] == ' ' || (digit(0) && fps[0] != '0')) && digit(1) &&
                    fps[2] == '.' && digit(3))
            << "frame rate text '" << fps << "'";
        EXPECT_GE(std::atof(fps.c_str()), c.fpsLow) << fps;
        EXPECT_LE(std::atof(fps.c_str()), c.fpsHigh) << fps;
        const std::string underflows = Field(boxes[1], "nSndoutUnderflow = ");
        EXPECT_TRUE(AllDigits(underflows)) << boxes[1];
        const std::string writes = c.writes ? c.writes : Field(boxes[1], "nSndoutWrite = ");
        EXPECT_TRUE(AllDigits(writes)) << boxes[1];
        EXPECT_EQ(boxes[1], "box: DebugMsg: Soundout Stat\\n\\nnSndoutUnderflow = " + underflows +
                                "\\nnSndoutWrite = " + writes + "\\nLen = " + c.len + "\\nWaitFail = 0");
        // The log holds each box's text with real line breaks, one entry after the other.
        std::string expectedLog;
        for (const std::string& b : boxes) {
            std::string text = b.substr(std::string("box: DebugMsg: ").size());
            for (size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, "\n");
            expectedLog += text + "\n";
        }
        EXPECT_EQ(ReadFile(box.Path("log.txt")), expectedLog);
    }
}

// Without a sound device the box says so once, before anything else, the recording is not
// written, and the organ still plays: its picture follows the pen and the taps, and the
// stream reports itself closed.
TEST(NoSoundDevice, ReportedOnceAndTheOrganKeepsWorking) {
    Sandbox box;
    OrganModel model;
    model.PenDown(20, 179);
    model.Frame();  // the wait
    model.PenUp(20, 179);
    model.SelectChord(9);
    model.PenDown(93, 87);
    model.PenUp(93, 87);
    model.Frame();
    // The box at start-up is modal: the organ is played once it has been closed.
    const Outcome run = box.Script(
        "ok\npen down 20 179\nwait 500\nscreenshot pressed.png control\npen up 20 179\n"
        "select chord 9\ntap 93 87\nwait 1000\nscreenshot chord.png control\n"
        "command 40014\nok\nok\n",
        {}, {"TONLARK_TEST_FAULT=sound-device"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> boxes = run.ErrLines("box: ");
    ASSERT_EQ(boxes.size(), 3u) << run.err;
    EXPECT_EQ(run.err.rfind(boxes[0] + "\n", 0), 0u) << run.err;
    const std::string code = Field(boxes[0], "Code = ");
    EXPECT_EQ(
        boxes[0],
        "box: Error: Audio output not available.\\n\\nTone Generation Feature disabled.\\n\\nCode = " + code);
    EXPECT_TRUE(AllDigits(code) && code != "0") << "the device's error code: " << code;
    EXPECT_EQ(boxes[1].rfind("box: DebugMsg: timing and FPS stat\\n\\n", 0), 0u) << boxes[1];
    EXPECT_EQ(boxes[2], "box: DebugMsg: Soundout Stat\\n\\nSndout not initialized or already closed");
    EXPECT_FALSE(box.Exists("rec.wav"));
    EXPECT_TRUE(WhiteKeyIs(ReadPng(box.Path("pressed.png")), 0, KeyPressed)) << "a silent press";
    EXPECT_TRUE(SamePicture(ReadPng(box.Path("chord.png")), model.Shown()));
}

// --no-audio asks for silence: the organ runs silent without the box, and the log says why.
TEST(NoSoundDevice, NoAudioAsksForSilenceWithoutABox) {
    Sandbox box;
    const Outcome run = box.Script("tap 20 179\nwait 500\nscreenshot pressed.png control\n", {"--no-audio"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.ErrLines("box: "), std::vector<std::string>{}) << run.err;
    EXPECT_FALSE(box.Exists("rec.wav"));
    EXPECT_NE(ReadFile(box.Path("log.txt")).find("Audio output off (--no-audio): the organ runs silent"),
              std::string::npos)
        << ReadFile(box.Path("log.txt"));
}

// However the run ends, through the exit button or by the script closing the window with a
// box or dialog still open, the program ends promptly with status 0.
TEST(Ending, ExitButtonAndClosingTheWindowEndWithZero) {
    const struct {
        std::string script;
        bool laterLinesRun;  // whether the screenshot after the ending gesture is written
        const char* what;
    } cases[] = {
        {"tap 18 179\nwait 300\nexit\nwait 500\nscreenshot after.png\n", false,
         "exit button while a note sounds"},
        {"exit\nscreenshot after.png\n", false, "exit button right after start"},
        {"key ctrl+q\nscreenshot after.png\n", false, "Ctrl+Q, as the exit button"},
        {"tap 18 179\nscreenshot after.png\n", true, "window closed while a note sounds"},
        {"command 40014\nscreenshot after.png\n", true, "window closed with a box open"},
        {"menu Help About\nscreenshot after.png\n", true, "window closed with the About box open"},
        {"activate off\nscreenshot after.png\n", true, "window closed while paused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        const Outcome run = box.Script(c.script);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(box.Exists("after.png"), c.laterLinesRun);
    }
}

// Lines that are well formed but cannot take effect are carried out as their gestures and
// change nothing here: the run goes on, and the tap at the end plays a plain piano C4.
TEST(Ending, GesturesThatMissEverythingDoNotEndTheRun) {
    Sandbox box;
    const Outcome run = box.Script(
        "ok\npen up 40 40\npen move 50 50\ntouch up 5 5\nclick 120 10\ntap 230 5\nkey enter\nkey escape\n"
        "menu Help About\nselect chord 3\nselect inversion 2\nok\nok\n"
        "tap 18 179\nwait 4500\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(HoldsSounds(ReadWav(box.Path("rec.wav")), {NoteBlocks({{0, 108, 60}})}));
}

// A bad option or a malformed script line is refused with status 2 and a message naming it,
// before the program starts: no box, no log, no recording. Paths that must not exist lie
// in a folder of the fresh sandbox that nothing makes.
TEST(Refusal, BadOptionsAndScriptLinesEndWithStatusTwoBeforeStart) {
    const struct {
        // "SCRIPT" stands for a script file holding line 3 below; in the arguments and in
        // line 3, "MISSING" for the sandbox's folder that does not exist and "state" for one
        // that does.
        std::vector<std::string> args;
        std::string line3;
        std::vector<std::string> named;  // the message must contain each of these
    } cases[] = {
        {{"--headless", "--bogus"}, "", {"unknown option '--bogus'"}},
        {{"--headless", "stray"}, "", {"stray"}},
        {{"--headless", "--script"}, "", {"'--script' needs a value"}},
        {{"--headless", "--record"}, "", {"--record"}},
        {{"--headless", "--log"}, "", {"--log"}},
        {{"--headless", "--key-range"}, "", {"'--key-range' needs a value"}},
        {{"--headless", "--key-range", "yes"}, "", {"option '--key-range' needs 'on' or 'off', not 'yes'"}},
        {{"--headless", "--script", "missing.txt"}, "", {"cannot read the script", "missing.txt"}},
        {{"--headless", "--record", "MISSING/rec.wav"},
         "",
         {"cannot write the recording", "MISSING/rec.wav"}},
        {{"--headless", "--record", "state"}, "", {"state"}},
        {{"--headless", "--log", "MISSING/log.txt"}, "", {"cannot write the log", "MISSING/log.txt"}},
        {{"--headless", "--script", "SCRIPT"},
         "screenshot MISSING/shot.png",
         {"line 3: cannot write the screenshot", "MISSING/shot.png"}},
        {{"--headless", "--script", "SCRIPT"},
         "screenshot state control",
         {"line 3: cannot write the screenshot"}},
        {{"--headless", "--script", "-"}, "screenshot \"MISSING/a shot.png\"", {"standard input: line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "frobnicate", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "key spacebar", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "tap 10", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "tap 10 20 30", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "tap ten 20", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "pen sideways 1 2", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "select chord 27", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "select chord -1", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "select inversion 3", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "select tempo 1", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "wait -5", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "wait 99999999999", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "wait 1.5", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "menu Instruments Banjo", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "menu Nowhere Piano", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "menu Help Nothing", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "menu Instruments", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "activate maybe", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "command", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "command 4x", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "ok now", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "exit 1", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "screenshot", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "screenshot a.png whole", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "screenshot a.png control extra", {"line 3"}},
        {{"--headless", "--script", "SCRIPT"}, "menu \"Instruments Piano", {"line 3"}},
        {{"--headless", "--script", "-"}, "tap 1 2 3", {"line 3"}},
        {{"--script", "SCRIPT"}, "wait 10", {"--headless"}},  // a script without --headless
    };
    for (const auto& c : cases) {
        Sandbox box;
        ASSERT_FALSE(box.Exists("missing"));
        const auto place = [&](std::string text) {
            for (const auto& [token, path] :
                 {std::pair<std::string, std::string>{"MISSING", box.Path("missing")},
                  {"state", box.Path("state")}})
                for (size_t at = text.find(token); at != std::string::npos;
                     at = text.find(token, at + path.size()))
                    text.replace(at, token.size(), path);
            return text;
        };
        const std::string script = "# a comment, then a blank line\n\n" + place(c.line3) + "\ntap 18 179\n";
        // A recording and a log that a started program would write, ahead of the case's own
        // arguments so that an option missing its value stays last.
        std::vector<std::string> args;
        auto has = [&](const char* option) {
            return std::find(c.args.begin(), c.args.end(), option) != c.args.end();
        };
        if (!has("--record")) args.insert(args.end(), {"--record", box.Path("rec.wav")});
        if (!has("--log")) args.insert(args.end(), {"--log", box.Path("log.txt")});
        for (const std::string& a : c.args)
            args.push_back(a == "SCRIPT" ? box.Write("script.txt", script) : place(a));
        const Outcome run = box.Program(args, script);
        SCOPED_TRACE(::testing::Message() << "arguments " << ::testing::PrintToString(c.args)
                                          << ", line 3: " << c.line3 << "\nstderr: " << run.err);
        EXPECT_EQ(run.status, UsageExit);
        for (const std::string& named : c.named)
            EXPECT_NE(run.err.find(place(named)), std::string::npos)
                << "the message should name " << place(named);
        EXPECT_TRUE(run.ErrLines("box: ").empty());
        EXPECT_FALSE(box.Exists("rec.wav"));
        EXPECT_FALSE(box.Exists("log.txt"));
        EXPECT_FALSE(box.Exists("state/tonlark-eo"));
    }
}

// A screenshot that cannot be written during the run (the test seam fails every write, as a
// full disk would) is reported with its line, the run goes on to the end, and the status
// says that it failed.
TEST(Ending, ScreenshotThatFailsDuringTheRunEndsWithStatusOne) {
    Sandbox box;
    const Outcome run = box.Script(
        "tap 18 179\nscreenshot first.png\nwait 3500\nscreenshot second.png control\n", {},
        {"TONLARK_TEST_FAULT=screenshot"});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err,
              "script line 2: cannot write screenshot first.png\n"
              "script line 4: cannot write screenshot second.png\n");
    EXPECT_TRUE(HoldsSounds(ReadWav(box.Path("rec.wav")), {NoteBlocks({{0, 108, 60}})}));
}

// The Help menu's documents go to the help viewer, which the headless program reports on
// standard error.
TEST(Help, MenuCommandsStartTheViewerWithTheirDocuments) {
    Sandbox box;
    const Outcome run = box.Script("menu Help Manual\nmenu Help Glossary\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "help: file:Tonlark-EO.htm#Main_Contents\nhelp: file:PianoGlossary.htm#Main_Contents\n");
}

// A help viewer that cannot be started, or cannot open the document, is not silent: a box
// says so and where the document is, and the organ goes on once it is answered.
TEST(Help, ViewerThatFailsIsReportedInABoxWithTheDocumentsPlace) {
    Sandbox box;
    const std::string manual = std::string(TONLARK_SOURCE_DIR) + "/docs/Tonlark-EO.htm";
    const std::string missing = box.Path("no-such-viewer");
    const struct {
        std::string viewer;
        std::string says;
    } cases[] = {
        {missing, "Cannot start the help viewer " + missing + " (No such file or directory)."},
        {"false", "The help viewer false could not open the document (status 1)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewer);
        const Outcome run = box.Script("menu Help Manual\nok\nmenu Help Manual\nok\n", {},
                                       {"TONLARK_TEST_HELP_VIEWER=" + c.viewer});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string line = "box: Help: " + c.says + "\\n\\nOpen it in a web browser:\\n" + manual;
        EXPECT_EQ(run.ErrLines("box: "), (std::vector<std::string>{line, line})) << run.err;
    }
    // A viewer that works shows no box.
    const Outcome run = box.Script("menu Help Manual\n", {}, {"TONLARK_TEST_HELP_VIEWER=true"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "help: file:Tonlark-EO.htm#Main_Contents\n");
}

// Another organ already running: this one opens nothing, records nothing and ends with 0,
// after emptying the log all the same.
TEST(StartUp, SecondStartOpensNothingAndEndsWithZero) {
    Sandbox box;
    box.Write("log.txt", "old entry\n");
    const Outcome run = box.Script("tap 20 179\nwait 500\n", {}, {"TONLARK_TEST_OTHER_INSTANCE=1"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(box.Exists("rec.wav"));
    EXPECT_EQ(ReadFile(box.Path("log.txt")), "");
}

// A start-up that cannot get its memory or its graphics shows its box and ends with 1, so
// that scripts and launchers see the failure.
TEST(StartUp, FailuresShowTheirBoxAndEndWithOne) {
    const struct {
        const char* fault;
        const char* box;
    } cases[] = {
        {"allocation",
         "box: Error: Cannot allocate enough memory.\\n\\nPlease quit some program and try again\\n\\nCode = 5\n"},
        {"display", "box: Error: Graphics: \\n\\nCannot allocate graphic resource.\\n\\nCode = 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Sandbox box;
        const Outcome run = box.Script("tap 20 179\nwait 500\n", {},
                                       {std::string("TONLARK_TEST_FAULT=") + c.fault});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.box);
        // No frame ran: nothing but the silence of the opened device was recorded.
        if (box.Exists("rec.wav")) {
            EXPECT_TRUE(HoldsSounds(ReadWav(box.Path("rec.wav")), {}));
        }
    }
}

TEST(CommandLine, HelpVersionAndScriptOnStandardInput) {
    Sandbox box;
    Outcome run = box.Program({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("--script FILE"), std::string::npos) << run.out;
    run = box.Program({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("tonlark-eo ", 0), 0u) << run.out;
    run = box.Program({"--headless", "--script", "-"}, "menu Help Manual\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "help: file:Tonlark-EO.htm#Main_Contents\n");
    // Without --log the log goes to the state folder, private to the user.
    struct stat st;
    ASSERT_EQ(stat(box.Path("state/tonlark-eo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(box.Path("state/tonlark-eo/Zelkora_Log.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The default log is never opened through a symbolic link planted at its place, so the
// start cannot empty another file; it says so and does not start.
TEST(DefaultLog, RefusesALinkAtItsPlace) {
    Sandbox box;
    const std::string victim = box.Write("precious.txt", "keep me\n");
    ASSERT_EQ(mkdir(box.Path("state/tonlark-eo").c_str(), 0700), 0);
    ASSERT_EQ(symlink(victim.c_str(), box.Path("state/tonlark-eo/Zelkora_Log.txt").c_str()), 0);
    const Outcome run = box.Program(
        {"--headless", "--script", box.Write("s.txt", "command 40014\nok\nok\n")});
    EXPECT_EQ(run.status, UsageExit) << run.err;
    EXPECT_EQ(run.err, "tonlark-eo: cannot write the log '" + box.Path("state/tonlark-eo/Zelkora_Log.txt") +
                           "': it is a symbolic link\n");
    EXPECT_EQ(ReadFile(victim), "keep me\n");
}

}  // namespace

// A headless run is the handheld: it neither reads the desktop's settings file nor writes
// one, whatever the file holds and whether there is one.
TEST(Settings, HeadlessNeverReadsNorWritesThem) {
    Sandbox plain("plain"), kept("kept");
    ASSERT_EQ(plain.Script("wait 100\nscreenshot shot.png\n").status, 0);
    const std::string folder = kept.Path("config/tonlark-eo");
    std::filesystem::create_directories(folder);
    const std::string text = "instrument = Drum\nmode = chord\noctave = C4\nscale = 3\n";
    kept.Write("config/tonlark-eo/settings", text);
    const Outcome run = kept.Script("wait 100\nscreenshot shot.png\n", {},
                                    {"XDG_CONFIG_HOME=" + kept.Path("config")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("settings"), std::string::npos) << run.err;
    EXPECT_TRUE(ReadPng(kept.Path("shot.png")).rgb == ReadPng(plain.Path("shot.png")).rgb);
    EXPECT_EQ(ReadFile(kept.Path("config/tonlark-eo/settings")), text);
    Sandbox none("none");
    ASSERT_EQ(none.Script("wait 100\n", {}, {"XDG_CONFIG_HOME=" + none.Path("config")}).status, 0);
    EXPECT_FALSE(none.Exists("config")) << "nothing is made";
}
