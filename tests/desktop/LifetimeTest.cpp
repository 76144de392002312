// One organ per user and display, and every way a desktop run ends.
#include "DesktopHarness.h"

using namespace desktop;

namespace {

// ---- one instance per user, and the ways out ---------------------------------------------

TEST_F(Desktop, SecondStartRaisesTheFirstAndExitsZero) {
    // What a crashed instance leaves behind (a lock file nobody holds, a dead socket) does
    // not stop the first start.
    StartX();
    std::ofstream(dir + "/run/tonlark-eo-x11-" + display + ".lock") << "99999\n";
    std::ofstream(dir + "/run/tonlark-eo-x11-" + display + ".sock") << "";
    StartOrgan({"--scale", "1"});
    const std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    // The first one plays a note and is then put behind (the focus goes elsewhere), so it
    // pauses; the raise request brings it back to the front and it goes on.
    const std::string root = RootWindowId();
    ASSERT_FALSE(root.empty());
    Run({"xdotool", "windowfocus", windowId});
    std::this_thread::sleep_for(200ms);
    Click(*g, 1, 30, 265);
    std::this_thread::sleep_for(400ms);
    Run({"xdotool", "windowfocus", root});
    std::this_thread::sleep_for(700ms);

    Child second;
    ASSERT_TRUE(
        second.Start({Program, "--scale", "1"}, Environment(), dir + "/second.out", dir + "/second.err"));
    EXPECT_EQ(second.Wait(5000ms), std::optional<int>(0)) << ReadFile(dir + "/second.err");
    EXPECT_NE(ReadFile(dir + "/second.err").find("already running; its window comes to the front"),
              std::string::npos)
        << ReadFile(dir + "/second.err");
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(organ.Running());
    const std::string windows = Run({"xdotool", "search", "--onlyvisible", "--name", "^Tonlark-EO$"});
    EXPECT_EQ(Count(windows, "\n"), 1u) << windows;
    organ.Signal(SIGTERM);
    ASSERT_EQ(organ.Wait(5000ms), std::optional<int>(0));
    const HeldLevel held = LongestHeldLevel(Samples(ReadFile(dir + "/disk.raw"), 0));
    EXPECT_GT(held.length, 22050u / 3) << "the organ did not pause behind the other window";
    EXPECT_GT(held.changesAfter, 1000u) << "the raise request did not bring the organ back";
}

TEST_F(Desktop, EachDisplayHasItsOwnOrgan) {
    StartX();
    StartOrgan({"--scale", "1"});
    ASSERT_TRUE(WaitForWindow()) << OrganErrors();
    // A second display of the same user and session: a start there opens its own window.
    Child otherServer;
    std::string other;
    StartServer(otherServer, "1024x768", other);
    const std::string first = display;
    display = other;
    Child second;
    ASSERT_TRUE(
        second.Start({Program, "--scale", "1"}, Environment(), dir + "/second.out", dir + "/second.err"));
    const bool shown = WaitForWindow().has_value();
    EXPECT_TRUE(shown && second.Running()) << ReadFile(dir + "/second.err");
    display = first;
    EXPECT_TRUE(organ.Running());
    // A start on the first display still finds the organ there.
    Child third;
    ASSERT_TRUE(
        third.Start({Program, "--scale", "1"}, Environment(), dir + "/third.out", dir + "/third.err"));
    EXPECT_EQ(third.Wait(5000ms), std::optional<int>(0));
    EXPECT_NE(ReadFile(dir + "/third.err").find("already running"), std::string::npos);
    second.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(5000ms), std::optional<int>(0));
    otherServer.Signal(SIGTERM);
    if (!otherServer.Wait(3000ms)) otherServer.Kill();
}

TEST_F(Desktop, SharedRuntimeFolderIsNotUsed) {
    // A runtime folder every user may write to, holding another's lock and socket.
    const std::string shared = dir + "/shared";
    fs::create_directories(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    StartX();
    std::ofstream(shared + "/tonlark-eo-x11-" + display + ".lock") << "1\n";
    const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + shared, "TMPDIR=" + dir + "/tmp"};
    fs::create_directories(dir + "/tmp");
    StartOrgan({"--scale", "1"}, env);
    ASSERT_TRUE(WaitForWindow()) << OrganErrors();
    // The organ keeps its files in a private folder of its own instead, where the next
    // start finds it.
    const std::string own = dir + "/tmp/tonlark-eo-" + std::to_string(geteuid());
    struct stat info {};
    ASSERT_EQ(lstat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(own + "/tonlark-eo-x11-" + display + ".sock"));
    Child second;
    ASSERT_TRUE(
        second.Start({Program, "--scale", "1"}, Environment(env), dir + "/second.out", dir + "/second.err"));
    EXPECT_EQ(second.Wait(5000ms), std::optional<int>(0));
    EXPECT_NE(ReadFile(dir + "/second.err").find("its window comes to the front"), std::string::npos)
        << ReadFile(dir + "/second.err");
    organ.Signal(SIGTERM);
    EXPECT_EQ(organ.Wait(5000ms), std::optional<int>(0));
}

TEST_F(Desktop, EveryWayOutEndsTheOrganWithZero) {
    StartX();
    enum class Way { Signal, Keys, PanelThenKeys, KeyboardThenKeys, Click, CloseButton };
    struct Case {
        std::string name;
        Way way;
        int signal = 0;
        std::string keys;
        std::vector<std::string> env;
    };
    const Case cases[] = {
        {"SIGTERM", Way::Signal, SIGTERM, "", {}},
        {"SIGINT", Way::Signal, SIGINT, "", {}},
        {"SIGTERM while the start-up error box is open",
         Way::Signal,
         SIGTERM,
         "",
         {"SDL_AUDIODRIVER=no-such-driver"}},
        {"Ctrl+Q", Way::Keys, 0, "ctrl+q", {}},
        {"Ctrl+Q after a click on the chord panel", Way::PanelThenKeys, 0, "ctrl+q", {}},
        {"Ctrl+Q after a tap on the keyboard", Way::KeyboardThenKeys, 0, "ctrl+q", {}},
        {"exit button", Way::Click, 0, "", {}},
        {"window's close button", Way::CloseButton, 0, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartOrgan({"--scale", "1"}, c.env);
        const std::optional<Geometry> g = WaitForWindow();
        ASSERT_TRUE(g) << OrganErrors();
        std::this_thread::sleep_for(200ms);
        switch (c.way) {
        case Way::Signal:
            organ.Signal(c.signal);
            break;
        case Way::Keys:  // without a window manager the keyboard follows the pointer
            Run({"xdotool", "mousemove", std::to_string(g->x + 120), std::to_string(g->y + 150)});
            Run({"xdotool", "key", c.keys});
            break;
        case Way::PanelThenKeys:     // the panel takes the focus
        case Way::KeyboardThenKeys:  // the drawing control takes it
            Click(*g, 1, c.way == Way::PanelThenKeys ? 236 : 120, c.way == Way::PanelThenKeys ? 60 : 178);
            std::this_thread::sleep_for(200ms);
            Run({"xdotool", "key", c.keys});
            break;
        case Way::Click:
            Click(*g, 1, 227, 307);
            break;
        case Way::CloseButton:
            Run({TONLARK_CLOSE_WINDOW, windowId});
            break;
        }
        EXPECT_EQ(organ.Wait(5000ms), std::optional<int>(0)) << OrganErrors();
        organ.Kill();
    }
}

TEST_F(Desktop, SignalStormsEndTheOrganInOrder) {
    StartX();
    struct Case {
        std::string name;
        std::vector<int> signals;  // sent 1 ms apart
    };
    const Case cases[] = {
        {"five SIGTERMs", {SIGTERM, SIGTERM, SIGTERM, SIGTERM, SIGTERM}},
        {"one SIGHUP", {SIGHUP}},
        {"SIGINT, SIGHUP and SIGTERM", {SIGINT, SIGHUP, SIGTERM, SIGINT}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = dir + "/storm" + std::to_string(n++) + ".wav";
        StartOrgan({"--scale", "1", "--record", wav});
        const std::optional<Geometry> g = WaitForWindow();
        ASSERT_TRUE(g) << OrganErrors();
        std::this_thread::sleep_for(500ms);
        for (int sig : c.signals) {
            organ.Signal(sig);
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(organ.Wait(5000ms), std::optional<int>(0)) << OrganErrors();
        organ.Kill();
        // Nothing is left in the runtime folder but the lock, and the recording's header
        // counts every byte that follows it.
        for (const auto& entry : fs::directory_iterator(dir + "/run")) {
            EXPECT_EQ(entry.path().extension(), ".lock") << entry.path();
        }
        const std::string bytes = ReadFile(wav);
        ASSERT_GT(bytes.size(), 44u);
        auto field = [&](size_t at) {
            uint32_t v = 0;
            for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
            return v;
        };
        EXPECT_EQ(field(4), bytes.size() - 8);
        EXPECT_EQ(field(40), bytes.size() - 44);
    }
}

// ---- the display goes away ----------------------------------------------------------------

// The X server ends under the organ, killed or shut down as at logout: the organ ends with
// status 1 and says why, and keeps what it made: the WAV's header counts its data, the MIDI
// file holds the note played, the log has the reason, and the socket is gone.
TEST_F(Desktop, LostDisplayEndsTheOrganWithItsRecordingsKept) {
    const struct {
        const char* name;
        int signal;
    } cases[] = {{"the X server shut down (SIGTERM)", SIGTERM}, {"the X server killed (SIGKILL)", SIGKILL}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = dir + "/lost" + std::to_string(n++);
        StartX();
        StartOrgan({"--scale", "1", "--record", base + ".wav", "--record-midi", base + ".mid", "--log",
                    base + ".log"});
        const std::optional<Geometry> g = WaitForWindow();
        ASSERT_TRUE(g) << OrganErrors();
        Click(*g, 1, 30, 265);
        std::this_thread::sleep_for(600ms);
        xvfb.Signal(c.signal);
        ASSERT_TRUE(xvfb.Wait(5000ms));
        EXPECT_EQ(organ.Wait(5000ms), std::optional<int>(1)) << OrganErrors();
        organ.Kill();
        EXPECT_EQ(Count(OrganErrors(), "tonlark-eo: the display went away; the organ ends\n"), 1u)
            << OrganErrors();
        EXPECT_NE(ReadFile(base + ".log").find("the display went away"), std::string::npos)
            << ReadFile(base + ".log");
        for (const auto& entry : fs::directory_iterator(dir + "/run")) {
            EXPECT_EQ(entry.path().extension(), ".lock") << entry.path();
        }
        const std::string wav = ReadFile(base + ".wav");
        ASSERT_GT(wav.size(), 44u + 22050u) << "less than half a second of sound";
        auto little = [&](size_t at) {
            uint32_t v = 0;
            for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(wav[at + i]);
            return v;
        };
        EXPECT_EQ(little(4), wav.size() - 8);
        EXPECT_EQ(little(40), wav.size() - 44);
        EXPECT_GT(NonZero(Samples(wav, 44)), 1000u) << "the click's note is not in the recording";
        // One track whose length counts its bytes, ending in end-of-track, the note in it.
        const std::string mid = ReadFile(base + ".mid");
        ASSERT_GE(mid.size(), 22u);
        EXPECT_EQ(mid.substr(0, 4), "MThd");
        EXPECT_EQ(mid.substr(14, 4), "MTrk");
        uint32_t trackLength = 0;
        for (size_t i = 18; i < 22; ++i) trackLength = trackLength << 8 | static_cast<uint8_t>(mid[i]);
        EXPECT_EQ(trackLength, mid.size() - 22);
        EXPECT_EQ(mid.substr(mid.size() - 3), std::string("\xFF\x2F\x00", 3));
        EXPECT_NE(mid.find('\x90'), std::string::npos) << "no note in the MIDI recording";
    }
}

// ---- the sanitizer builds ---------------------------------------------------------------------

// The organ as a user runs it, with OpenGL's renderer and nothing set for the sanitizers:
// in their builds it ends with status 0 when our code is clean, because what they are to
// leave alone in the system's libraries is built into the program.
TEST_F(Desktop, PlainRunEndsWithZero) {
    StartX();
    StartOrgan({"--scale", "1", "--no-settings"}, {"SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION"});
    const std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    Click(*g, 1, 30, 265);
    std::this_thread::sleep_for(1000ms);
    organ.Signal(SIGTERM);
    EXPECT_EQ(organ.Wait(20000ms), std::optional<int>(0)) << OrganErrors();
    EXPECT_EQ(OrganErrors().find("Sanitizer"), std::string::npos) << OrganErrors();
}

}  // namespace
