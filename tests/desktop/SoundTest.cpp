// The desktop program's sound: the sound card, a device that is missing, lost or stuck, and
// the organ as a JACK client.
#include "DesktopHarness.h"

using namespace desktop;

namespace {

// ---- sound --------------------------------------------------------------------------

TEST_F(Desktop, ClickOnAKeyPlaysTheNoteAndMeasuresItsLatency) {
    StartX();
    constexpr int scale = 2;
    StartOrgan({"--scale", "2", "--record", dir + "/played.wav"},
               {"TONLARK_LATENCY_LOG=" + dir + "/latency.log"});
    const std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    std::this_thread::sleep_for(700ms);
    // Before the click the device plays silence.
    EXPECT_GT(ReadFile(dir + "/disk.raw").size(), 0u);
    EXPECT_EQ(NonZero(Samples(ReadFile(dir + "/disk.raw"), 0)), 0u);

    const int64_t clickNs = WallClockNs();
    Click(*g, scale, 30, 265);  // a white key of the lower row
    size_t heard = 0;
    for (const auto end = Clock::now() + 3s; Clock::now() < end && heard == 0;) {
        std::this_thread::sleep_for(50ms);
        heard = NonZero(Samples(ReadFile(dir + "/disk.raw"), 0));
    }
    EXPECT_GT(heard, 0u) << "no sound reached SDL after the click";

    // The log has the press as SDL delivered it and the first sound after silence as our
    // callback handed it to SDL, both on the wall clock.
    int64_t downNs = 0, soundNs = 0;
    for (const auto end = Clock::now() + 2s; Clock::now() < end && soundNs == 0;) {
        std::istringstream log(ReadFile(dir + "/latency.log"));
        for (std::string word; log >> word;) {
            int64_t ns = 0;
            log >> ns;
            if (word == "down" && downNs == 0) downNs = ns;
            if (word == "sound" && soundNs == 0) soundNs = ns;
        }
        if (soundNs == 0) std::this_thread::sleep_for(50ms);
    }
    ASSERT_GT(downNs, 0);
    ASSERT_GT(soundNs, downNs);
    const double clickToSoundMs = (soundNs - clickNs) / 1e6;
    const double pressToSoundMs = (soundNs - downNs) / 1e6;
    std::printf(
        "latency: click to first sample leaving for SDL %.1f ms (press seen %.1f ms "
        "after the click, then %.1f ms to the sound)\n",
        clickToSoundMs, (downNs - clickNs) / 1e6, pressToSoundMs);
    RecordProperty("click_to_sound_ms", std::to_string(clickToSoundMs));
    // Two 10 ms buffers stay queued: a block leaves 10 to 20 ms after it was made, plus at
    // most one SDL chunk of 64 frames (3 ms); the rest is room for a busy machine.
    EXPECT_LT(pressToSoundMs, 50.0);

    // The note plays on without a gap: neither the idle waits between frames nor the
    // redraws starve the device (a missing block would hold one level for a whole
    // 221-sample buffer).
    std::this_thread::sleep_for(1200ms);
    const std::vector<int16_t> played = Samples(ReadFile(dir + "/disk.raw"), 0);
    size_t first = 0;
    while (first < played.size() && played[first] == 0) ++first;
    const std::vector<int16_t> firstSecond(
        played.begin() + static_cast<long>(first),
        played.begin() + static_cast<long>(std::min(played.size(), first + 22050)));
    ASSERT_EQ(firstSecond.size(), 22050u);
    EXPECT_LT(LongestHeldLevel(firstSecond).length, 200u);

    organ.Signal(SIGTERM);
    ASSERT_EQ(organ.Wait(5000ms), std::optional<int>(0)) << OrganErrors();
    // The recording holds what left for SDL: the same note.
    const std::vector<int16_t> recorded = Samples(ReadFile(dir + "/played.wav"), 44);
    EXPECT_GT(recorded.size(), 22050u / 2);
    EXPECT_GT(NonZero(recorded), 0u);
}

TEST_F(Desktop, NoAudioDeviceShowsTheErrorBoxOnceAndRunsSilent) {
    const std::optional<Image> expected = ExpectedScreen();  // the organ without the box
    ASSERT_TRUE(expected);
    StartX();
    constexpr int scale = 2;
    StartOrgan({"--scale", "2"}, {"SDL_AUDIODRIVER=no-such-driver"});
    const std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(organ.Running());
    const std::string box = "box: Error: Audio output not available.";
    EXPECT_EQ(Count(OrganErrors(), box), 1u) << OrganErrors();
    std::optional<Image> shot = ScreenShot();
    ASSERT_TRUE(shot);
    EXPECT_NE(CompareWindow(*shot, *g, scale, *expected), "") << "the box is not on the screen";

    // Enter answers the box; the organ then shows its keyboard and takes clicks.
    Run({"xdotool", "mousemove", std::to_string(g->x + 10), std::to_string(g->y + 10)});
    Run({"xdotool", "key", "Return"});
    std::string problems = "no screenshot";
    for (const auto end = Clock::now() + 3s; Clock::now() < end && !problems.empty();) {
        std::this_thread::sleep_for(200ms);
        if ((shot = ScreenShot())) problems = CompareWindow(*shot, *g, scale, *expected);
    }
    EXPECT_EQ(problems, "");
    Click(*g, scale, 30, 265);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(organ.Running());
    EXPECT_EQ(Count(OrganErrors(), box), 1u);
    organ.Signal(SIGTERM);
    EXPECT_EQ(organ.Wait(5000ms), std::optional<int>(0));
}

TEST_F(Desktop, VanishedSoundDeviceDoesNotHoldUpTheOrgan) {
    StartX();
    constexpr int scale = 2;
    StartOrgan({"--scale", "2", "--log", dir + "/organ.log"},
               {"TONLARK_TEST_LOSE_AUDIO_MS=600", "TONLARK_LATENCY_LOG=" + dir + "/latency.log"});
    const std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    for (const auto end = Clock::now() + 5s;
         Clock::now() < end && OrganErrors().find("went away") == std::string::npos;) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(OrganErrors().find("went away"), std::string::npos) << OrganErrors();
    // The log has it too, at once: it is written a line at a time.
    EXPECT_NE(ReadFile(dir + "/organ.log").find("the sound device went away; going on silently\n"),
              std::string::npos)
        << ReadFile(dir + "/organ.log");
    // Notes keep the frame loop handing blocks over. With nothing taking them each hand-over
    // would wait out its full second, and every click would wait behind it.
    std::vector<int64_t> clicks;
    for (int i = 0; i < 5; ++i) {
        clicks.push_back(WallClockNs());
        Click(*g, scale, 20 + 40 * i, 265);
        std::this_thread::sleep_for(200ms);
    }
    std::vector<int64_t> downs;
    for (const auto end = Clock::now() + 3s; Clock::now() < end && downs.size() < clicks.size();) {
        downs.clear();
        std::istringstream log(ReadFile(dir + "/latency.log"));
        for (std::string word; log >> word;) {
            int64_t ns = 0;
            log >> ns;
            if (word == "down") downs.push_back(ns);
        }
        if (downs.size() < clicks.size()) std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(downs.size(), clicks.size());
    for (size_t i = 0; i < clicks.size(); ++i) {
        EXPECT_LT((downs[i] - clicks[i]) / 1e6, 250.0) << "click " << i << " was taken late";
    }
    organ.Signal(SIGTERM);
    EXPECT_EQ(organ.Wait(5000ms), std::optional<int>(0));
}

TEST_F(Desktop, AnotherWindowInFrontPausesTheOrgan) {
    StartX();
    StartOrgan({"--scale", "1"});
    const std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    const std::string root = RootWindowId();
    ASSERT_FALSE(root.empty());

    Run({"xdotool", "windowfocus", windowId});
    std::this_thread::sleep_for(200ms);
    Click(*g, 1, 30, 265);  // a 3-second note
    std::this_thread::sleep_for(400ms);
    Run({"xdotool", "windowfocus", root});  // the focus goes elsewhere...
    std::this_thread::sleep_for(1000ms);
    Run({"xdotool", "windowfocus", windowId});  // ...and comes back
    std::this_thread::sleep_for(800ms);
    organ.Signal(SIGTERM);
    ASSERT_EQ(organ.Wait(5000ms), std::optional<int>(0));

    // While paused no block is made: the device holds the last level. Afterwards the note
    // goes on.
    const HeldLevel held = LongestHeldLevel(Samples(ReadFile(dir + "/disk.raw"), 0));
    ASSERT_TRUE(held.sound) << "the click played nothing";
    EXPECT_GT(held.length, 22050u / 2) << "the organ did not pause";
    EXPECT_LT(held.length, 22050u * 3 / 2);
    EXPECT_GT(held.changesAfter, 1000u) << "the note did not go on after the focus came back";
}

// ---- a sound device that does not answer ----------------------------------------------------

// SDL's disk driver writing into a FIFO: nobody opens its other end (the organ waits in the
// device's open), or a reader opens it and never reads (the sound thread waits in a write,
// and the device's close waits for it). A close request, SIGTERM or Ctrl+Q, ends the organ
// all the same, within seconds, with status 1 and a word on standard error; the socket is
// removed and the recording's header counts its data.
TEST_F(Desktop, StuckSoundDeviceDoesNotHoldUpTheCloseRequest) {
    StartX();
    const struct {
        const char* name;
        bool reader;
        bool byKeys;  // Ctrl+Q instead of SIGTERM
        std::chrono::milliseconds within;
    } cases[] = {{"stuck in the open", false, false, 5000ms},
                 {"stuck in a write", true, false, 9000ms},
                 {"stuck in a write, Ctrl+Q", true, true, 9000ms}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = dir + "/stuck" + std::to_string(n++);
#ifdef TONLARK_TSAN_DEFERS_SIGNALS
        // The thread sanitizer holds a signal back until the thread it came to leaves the
        // call it waits in, and an open of a FIFO is not among the calls it lets signals
        // through: the request never reaches the organ there. The other builds show it.
        if (!c.reader) {
            std::printf("%s: not under the thread sanitizer (it holds the signal back)\n", c.name);
            continue;
        }
#endif
        ASSERT_EQ(mkfifo((base + ".fifo").c_str(), 0600), 0);
        int reader = -1;
        if (c.reader) reader = open((base + ".fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        StartOrgan({"--scale", "1", "--record", base + ".wav"}, {"SDL_DISKAUDIOFILE=" + base + ".fifo"});
        std::optional<Geometry> g;
        if (c.reader) {
            ASSERT_TRUE(g = WaitForWindow()) << OrganErrors();
            // The FIFO fills (64 kB, some 1.5 s of sound); then the sound thread waits.
            for (const auto end = Clock::now() + 5s; Clock::now() < end;) {
                int queued = 0;
                if (ioctl(reader, FIONREAD, &queued) == 0 && queued >= 65536) break;
                std::this_thread::sleep_for(50ms);
            }
        } else {
            // The organ waits in the open of the FIFO.
            const std::string wchan = "/proc/" + std::to_string(organ.Pid()) + "/wchan";
            for (const auto end = Clock::now() + 5s;
                 Clock::now() < end && ReadFile(wchan).find("fifo") == std::string::npos &&
                 ReadFile(wchan).find("wait_for_partner") == std::string::npos;) {
                std::this_thread::sleep_for(50ms);
            }
            std::this_thread::sleep_for(300ms);
        }
        const auto sent = Clock::now();
        if (c.byKeys) {
            Run({"xdotool", "mousemove", std::to_string(g->x + 120), std::to_string(g->y + 150)});
            Run({"xdotool", "key", "ctrl+q"});
        } else {
            organ.Signal(SIGTERM);
        }
        EXPECT_EQ(organ.Wait(c.within), std::optional<int>(1)) << OrganErrors();
        std::printf("%s: ended %lld ms after the request\n", c.name,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count()));
        organ.Kill();
        if (reader >= 0) close(reader);
        EXPECT_NE(OrganErrors().find("could not end in order after the request to close"), std::string::npos)
            << OrganErrors();
        for (const auto& entry : fs::directory_iterator(dir + "/run")) {
            EXPECT_EQ(entry.path().extension(), ".lock") << entry.path();
        }
        const std::string wav = ReadFile(base + ".wav");
        ASSERT_GE(wav.size(), 44u);
        uint32_t data = 0;
        for (int i = 3; i >= 0; --i) data = data << 8 | static_cast<uint8_t>(wav[40 + i]);
        EXPECT_EQ(data, wav.size() - 44);
    }
}

// The organ as a JACK client of its own, against a JACK server with the dummy driver: a note
// into "midi_in" sounds on "out" within one period and 1.5 ms, and comes back on
// "midi_out" soon after (the note wakes the frame loop from its long wait); killing the
// server leaves the organ running silent, saying so once (box and log); a server started
// again under the same name gets the organ's ports back, and they play as before.
TEST_F(Desktop, JackClientPlaysInItsCycleAndOutlivesItsServer) {
    if (std::system("command -v jackd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "jackd is not installed (scripts/deps.sh test installs jackd2)";
    const std::string server = UniqueName("jack");
    const std::vector<std::string> jackEnv = JackEnvironment(server);
    const std::vector<std::string> jackd = DummyJackd(server, 256);
    Child jack;
    ASSERT_TRUE(StartJackServer(jack, jackd, jackEnv, dir + "/jackd")) << ReadFile(dir + "/jackd.err");
    StopJack stopJack{jack};
    auto play = [&](const std::string& round) {
        Child client;
        EXPECT_TRUE(client.Start({TONLARK_JACK_AUDIO_CLIENT, "probe"}, Environment(jackEnv),
                                 dir + "/" + round + ".out", dir + "/" + round + ".err"));
        EXPECT_EQ(client.Wait(40000ms), std::optional<int>(0))
            << round << ": " << ReadFile(dir + "/" + round + ".err") << OrganErrors();
        const std::string said = ReadFile(dir + "/" + round + ".out");
        EXPECT_NE(said.find("echo\n"), std::string::npos) << said;
        std::printf("%s:\n%s", round.c_str(), said.c_str());
    };

    StartX();
    StartOrgan({"--scale", "1", "--audio", "jack", "--log", dir + "/organ.log"}, jackEnv);
    ASSERT_TRUE(WaitForWindow()) << OrganErrors();
    play("first server");

    jack.Kill();
    const std::string gone = "JACK: The JACK server has gone away";
    bool said = false;
    for (const auto end = Clock::now() + 10s; Clock::now() < end && !said; std::this_thread::sleep_for(50ms))
        said = OrganErrors().find(gone) != std::string::npos;
    EXPECT_TRUE(said) << OrganErrors();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(organ.Running()) << OrganErrors();
    EXPECT_EQ(Count(OrganErrors(), "box: " + gone), 1u) << OrganErrors();
    Run({"xdotool", "key", "Return"});  // the box

    ASSERT_TRUE(StartJackServer(jack, jackd, jackEnv, dir + "/jackd2")) << ReadFile(dir + "/jackd2.err");
    bool back = false;
    for (const auto end = Clock::now() + 15s; Clock::now() < end && !back; std::this_thread::sleep_for(50ms))
        back = OrganErrors().find("JACK: A JACK server runs again") != std::string::npos;
    EXPECT_TRUE(back) << OrganErrors();
    play("second server");

    organ.Signal(SIGTERM);
    EXPECT_EQ(organ.Wait(5000ms), std::optional<int>(0)) << OrganErrors();
    EXPECT_EQ(Count(OrganErrors(), gone), 2u) << "once on standard error, once as the box: " << OrganErrors();
    const std::string log = ReadFile(dir + "/organ.log");
    EXPECT_EQ(Count(log, gone), 1u) << log;
    EXPECT_NE(log.find("JACK: client \"Tonlark-EO\" playing at 48000 Hz, 256 frames a period"),
              std::string::npos)
        << log;
}

}  // namespace
