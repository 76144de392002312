// The organ as a whole, run headless from scripts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"

namespace {

using namespace e2e;

// Drawing-control pixels of the keyboard (surface coordinates).
constexpr int KeyRow1Top = 165;   // white-key interior of row 1: y 165 to 193
constexpr int KeyBoxWidth = 12;   // x 15 + 15e to 26 + 15e
constexpr uint16_t White = 0xFFFF;
constexpr uint16_t Grey = 0xAD55;
constexpr uint16_t Blue = 0x333F;

int WhiteKeyX(int column) { return 15 + 15 * column; }

// Every pixel of white key `column` of row 1 has colour c in the control's screenshot.
void ExpectWhiteKey(const Picture& p, int column, uint16_t c, const std::string& what) {
    ASSERT_EQ(p.width, 240);
    ASSERT_EQ(p.height, 209);
    int wrong = 0;
    for (int y = KeyRow1Top; y < KeyRow1Top + 29; ++y)
        for (int x = WhiteKeyX(column); x < WhiteKeyX(column) + KeyBoxWidth; ++x)
            wrong += p.At(x, y) != Rgb(c);
    EXPECT_EQ(wrong, 0) << what << ": key column " << column << " pixel (" << WhiteKeyX(column)
                        << ", " << KeyRow1Top << ") is " << std::hex << p.At(WhiteKeyX(column), KeyRow1Top);
}

std::vector<int16_t> Piano60() {
    return RenderBlocks([](Synth& s) { s.NoteOn(0, 108, 60, 3000, 440.0f); });
}

TEST(OrganE2e, TapSoundsTheSynthesisersExactBlocksThenHoldsTheLastSample) {
    Workspace w;
    const RunResult r = w.RunScript("wait 250\ntap 20 179\nwait 4500\n", {"--record", w.Path("out.wav")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto wav = ReadWav(w.Path("out.wav"));
    const auto note = Piano60();
    EXPECT_EQ(note.size(), 32u * BlockLength);  // the piano note sounds for 32 blocks
    const int first = ExpectBlocksThenHeld(wav, note);
    // The first block is heard after the buffer playing at the tap and the one queued
    // behind it.
    EXPECT_GE(first, 2);
    EXPECT_LE(first, 5);
}

TEST(OrganE2e, ChordsSoundInEveryInversion) {
    const struct {
        int inversion;
        std::vector<std::vector<int>> notes;  // note, loudness in NoteOn order
    } cases[] = {
        {0, {{60, 98}, {64, 96}, {67, 95}}},
        {1, {{72, 92}, {64, 96}, {67, 95}}},
        {2, {{72, 92}, {76, 90}, {67, 95}}},
    };
    for (const auto& c : cases) {
        Workspace w;
        const std::string script = "select chord 0\nselect inversion " + std::to_string(c.inversion) +
                                   "\ntap 20 179\nwait 4000\nscreenshot " + w.Path("chord.png") + " control\n";
        const RunResult r = w.RunScript(script, {"--record", w.Path("out.wav")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const auto blocks = RenderBlocks([&](Synth& s) {
            for (const auto& n : c.notes)
                s.NoteOn(0, static_cast<int8_t>(n[1]), static_cast<int8_t>(n[0]), 3000, 440.0f);
        });
        SCOPED_TRACE("inversion " + std::to_string(c.inversion));
        ExpectBlocksThenHeld(ReadWav(w.Path("out.wav")), blocks);
        // The marked keys: C E G in root position; E G and the next C when inverted.
        const Picture p = ReadPng(w.Path("chord.png"));
        ExpectWhiteKey(p, c.inversion >= 1 ? 7 : 0, Blue, "root");
        ExpectWhiteKey(p, c.inversion >= 2 ? 9 : 2, Blue, "third");
        ExpectWhiteKey(p, 4, Blue, "fifth");
        ExpectWhiteKey(p, 1, White, "D");
        if (c.inversion >= 1) ExpectWhiteKey(p, 0, White, "the unraised C");
    }
}

TEST(OrganE2e, InstrumentChoiceReachesTheNextNote) {
    Workspace w;
    const RunResult r = w.RunScript("menu Instruments Guitar\ntap 20 179\nwait 4000\n",
                                    {"--record", w.Path("out.wav")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ExpectBlocksThenHeld(ReadWav(w.Path("out.wav")),
                         RenderBlocks([](Synth& s) { s.NoteOn(26, 108, 60, 3000, 440.0f); }));
}

// The down key releases every note of a chord at the block it arrives in.
TEST(OrganE2e, DownKeyReleasesAllNotes) {
    Workspace w;
    const RunResult r = w.RunScript("select chord 0\ntap 20 179\nwait 300\nkey down\nwait 3000\n",
                                    {"--record", w.Path("out.wav")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto offsets = FindStaggeredStarts(
        ReadWav(w.Path("out.wav")),
        {[](Synth& s) {
             s.NoteOn(0, 98, 60, 3000, 440.0f);
             s.NoteOn(0, 96, 64, 3000, 440.0f);
             s.NoteOn(0, 95, 67, 3000, 440.0f);
         },
         [](Synth& s) { s.NoteOff(-1); }},
        12);
    ASSERT_EQ(offsets.size(), 2u) << "no release point matches the recording";
    // The tap's two gestures, the wait and the key each take frames of 100 ms; the
    // release comes well before the notes' own end after 32 blocks.
    EXPECT_GE(offsets[1], 3);
    EXPECT_LE(offsets[1], 10);
}

// Press, slide and release on the picture, at the keyboard's exact pixels.
TEST(OrganE2e, PictureFollowsPressSlideAndRelease) {
    Workspace w;
    const std::string s =
        "pen down 20 179\nscreenshot " + w.Path("down.png") + " control\n"
        "pen move 35 179\npen move 50 179\nscreenshot " + w.Path("slid.png") + " control\n"
        "pen up 50 179\nscreenshot " + w.Path("up.png") + " control\n"
        "tap 100 110\nscreenshot " + w.Path("repainted.png") + " control\nwait 4000\n";
    const RunResult r = w.RunScript(s, {"--record", w.Path("out.wav")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ExpectWhiteKey(ReadPng(w.Path("down.png")), 0, Grey, "pressed");
    const Picture slid = ReadPng(w.Path("slid.png"));
    ExpectWhiteKey(slid, 0, White, "left behind");
    ExpectWhiteKey(slid, 1, White, "passed over");
    ExpectWhiteKey(slid, 2, Grey, "reached");
    // The release restores the key in the picture, which is shown at the next repaint.
    ExpectWhiteKey(ReadPng(w.Path("up.png")), 2, Grey, "released, not yet repainted");
    ExpectWhiteKey(ReadPng(w.Path("repainted.png")), 2, White, "released and repainted");
    // One note per key entered, each in the frame that handled its move.
    const auto offsets = FindStaggeredStarts(ReadWav(w.Path("out.wav")),
                                             {[](Synth& syn) { syn.NoteOn(0, 108, 60, 3000, 440.0f); },
                                              [](Synth& syn) { syn.NoteOn(0, 107, 62, 3000, 440.0f); },
                                              [](Synth& syn) { syn.NoteOn(0, 106, 64, 3000, 440.0f); }},
                                             3);
    EXPECT_EQ(offsets.size(), 3u) << "the recording is not the three notes of the slide";
}

// Paused time is left out of the running time; the boxes go to standard error and the log.
TEST(OrganE2e, PauseAndStatistics) {
    Workspace w;
    const RunResult r = w.RunScript(
        "tap 20 179\nwait 2500\nactivate off\nwait 5000\nactivate on\ncommand 40014\nok\nok\n",
        {"--record", w.Path("out.wav")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Two and a half seconds before the pause count, the five paused ones do not; while the
    // note sounds the frames run at the device's pace, ten a second.
    const std::string head = "box: DebugMsg: timing and FPS stat\\n\\nTime From Start = 2\\n\\nFrame Per Sec = ";
    const size_t at = r.err.find(head);
    ASSERT_NE(at, std::string::npos) << r.err;
    const double fps = std::stod(r.err.substr(at + head.size(), 5));
    EXPECT_GE(fps, 9.5) << r.err;
    EXPECT_LE(fps, 10.5) << r.err;
    EXPECT_NE(r.err.find("box: DebugMsg: Soundout Stat\\n\\nnSndoutUnderflow = "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\\nWaitFail = 0\n"), std::string::npos) << r.err;
    const std::string log = ReadFile(w.Path("log.txt"));
    EXPECT_EQ(log.rfind("timing and FPS stat\n\nTime From Start = 2\n\nFrame Per Sec = ", 0), 0u) << log;
    EXPECT_NE(log.find("Soundout Stat\n\nnSndoutUnderflow = "), std::string::npos) << log;
}

TEST(OrganE2e, StatisticsRightAfterStartShowZero) {
    Workspace w;
    const RunResult r = w.RunScript("command 40014\nok\nok\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("Time From Start = 0\\n\\nFrame Per Sec =  0.0\n"), std::string::npos) << r.err;
}

TEST(OrganE2e, MissingSoundDeviceIsReportedOnceAndTheOrganPlaysOn) {
    Workspace w;
    // The error box is in front from the start; OK closes it.
    const RunResult r = w.RunScript("ok\npen down 20 179\nwait 500\nscreenshot " + w.Path("p.png") +
                                        " control\npen up 20 179\ncommand 40014\nok\nok\n",
                                    {"--no-audio", "--record", w.Path("none.wav")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string box =
        "box: Error: Audio output not available.\\n\\nTone Generation Feature disabled.\\n\\nCode = ";
    EXPECT_EQ(r.err.rfind(box, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find(box, 1), std::string::npos) << "shown twice";
    EXPECT_NE(r.err.find("Sndout not initialized or already closed"), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(w.Path("none.wav")));
    ExpectWhiteKey(ReadPng(w.Path("p.png")), 0, Grey, "silent press");
}

TEST(OrganE2e, ExitButtonAndClosingTheWindowBothEndWithZero) {
    for (const std::string script : {"exit\n", "wait 100\n", "menu Help About\n", "activate off\n"}) {
        Workspace w;
        const RunResult r = w.RunScript(script);
        EXPECT_EQ(r.exitCode, 0) << script << r.err;
    }
}

// Ctrl+Q, while the main window has the focus, ends the program as the exit button does:
// the rest of the script never runs.
TEST(OrganE2e, CtrlQEndsTheProgram) {
    Workspace w;
    const RunResult r = w.RunScript("key ctrl+q\nwait 1000\nscreenshot " + w.Path("late.png") + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(FileExists(w.Path("late.png")));
}

TEST(OrganE2e, HelpCommandsStartTheViewerWithTheirDocuments) {
    Workspace w;
    const RunResult r = w.RunScript("menu Help Manual\nmenu Help Glossary\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "help: file:Tonlark-EO.htm#Main_Contents\nhelp: file:PianoGlossary.htm#Main_Contents\n");
}

TEST(OrganE2e, SecondStartOpensNothingAndEndsWithZero) {
    Workspace w;
    w.Write("log.txt", "old entry\n");
    const RunResult r = w.RunScript("tap 20 179\nwait 500\n", {"--record", w.Path("out.wav")},
                                    {"TONLARK_TEST_OTHER_INSTANCE=1"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(FileExists(w.Path("out.wav")));
    EXPECT_EQ(ReadFile(w.Path("log.txt")), "");  // emptied all the same
}

TEST(OrganE2e, StartUpFailuresShowTheirBoxAndEndWithZero) {
    const struct {
        const char* fault;
        const char* box;
    } cases[] = {
        {"allocation",
         "box: Error: Cannot allocate enough memory.\\n\\nPlease quit some program and try again\\n\\nCode = 5\n"},
        {"display", "box: Error: Graphics: \\n\\nCannot allocate graphic resource.\\n\\nCode = 2\n"},
    };
    for (const auto& c : cases) {
        Workspace w;
        const RunResult r = w.RunScript("tap 20 179\nwait 500\n", {"--record", w.Path("out.wav")},
                                        {std::string("TONLARK_TEST_FAULT=") + c.fault});
        EXPECT_EQ(r.exitCode, 0) << c.fault;
        EXPECT_EQ(r.err, c.box) << c.fault;
        // No frame ran: nothing but the silence of the opened device was recorded.
        if (FileExists(w.Path("out.wav"))) {
            EXPECT_EQ(FirstSoundingBuffer(ReadWav(w.Path("out.wav"))), -1);
        }
    }
}

TEST(OrganE2e, SameScriptSameBytes) {
    const std::string script = "select chord 7\ntap 87 145\nwait 700\nmenu Instruments Flute\ntap 200 179\n"
                               "wait 900\nscreenshot SHOT\n";
    std::string wav[2], png[2];
    for (int i = 0; i < 2; ++i) {
        Workspace w;
        std::string s = script;
        s.replace(s.find("SHOT"), 4, w.Path("shot.png"));
        EXPECT_EQ(w.RunScript(s, {"--record", w.Path("out.wav")}).exitCode, 0);
        wav[i] = ReadFile(w.Path("out.wav"));
        png[i] = ReadFile(w.Path("shot.png"));
    }
    EXPECT_FALSE(wav[0].empty());
    EXPECT_EQ(wav[0], wav[1]);
    EXPECT_FALSE(png[0].empty());
    EXPECT_EQ(png[0], png[1]);
}

// Refusals come before the program starts: a message naming the problem, status 2.
TEST(OrganE2e, BadCommandLinesAndScriptsAreRefused) {
    const struct {
        std::vector<std::string> args;
        std::string script;
        std::string message;
    } cases[] = {
        {{"--headless", "--bogus"}, "", "unknown option '--bogus'"},
        {{"--headless", "--script"}, "", "'--script' needs a value"},
        {{"--headless", "--script", "SCRIPT"}, "wait 10\nfly away\n", "line 2"},
        {{"--headless", "--script", "SCRIPT"}, "select chord 27\n", "line 1"},
        {{"--headless", "--script", "SCRIPT"}, "menu Help Nothing\n", "line 1"},
        {{"--headless", "--script", "SCRIPT"}, "wait -5\n", "line 1"},
        {{"--headless", "--script", "MISSING"}, "", "cannot read the script"},
        {{"--headless", "--record", "/nonexistent/dir/out.wav"}, "", "cannot write the recording"},
        {{"--headless", "--log", "/nonexistent/dir/log.txt"}, "", "cannot write the log"},
        {{"--script", "SCRIPT"}, "wait 10\n", "--headless"},
    };
    for (const auto& c : cases) {
        Workspace w;
        std::vector<std::string> args = c.args;
        for (auto& a : args) {
            if (a == "SCRIPT") a = w.Write("script.txt", c.script);
            if (a == "MISSING") a = w.Path("missing.txt");
        }
        const RunResult r = w.Run(args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(w.Path("state/tonlark-eo/Zelkora_Log.txt"))) << "started: " << c.message;
    }
}

TEST(OrganE2e, HelpVersionAndScriptOnStandardInput) {
    Workspace w;
    RunResult r = w.Run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--script FILE"), std::string::npos);
    r = w.Run({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("tonlark-eo ", 0), 0u);
    r = w.Run({"--headless", "--script", "-"}, {}, "menu Help Manual\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "help: file:Tonlark-EO.htm#Main_Contents\n");
    // Without --log the log goes to the state folder, private to the user.
    struct stat st;
    ASSERT_EQ(stat(w.Path("state/tonlark-eo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(w.Path("state/tonlark-eo/Zelkora_Log.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The default log is never opened through a symbolic link planted at its place, so the
// start cannot empty another file.
TEST(OrganE2e, DefaultLogRefusesALinkAtItsPlace) {
    Workspace w;
    const std::string victim = w.Write("precious.txt", "keep me\n");
    ASSERT_EQ(mkdir(w.Path("state").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(w.Path("state/tonlark-eo").c_str(), 0700), 0);
    ASSERT_EQ(symlink(victim.c_str(), w.Path("state/tonlark-eo/Zelkora_Log.txt").c_str()), 0);
    const RunResult r = w.Run({"--headless", "--script", w.Write("s.txt", "command 40014\nok\nok\n")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(victim), "keep me\n");
}

}  // namespace
