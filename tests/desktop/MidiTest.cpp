// The desktop program's MIDI: without a MIDI system, and over JACK.
#include "DesktopHarness.h"

using namespace desktop;

namespace {

// ---- MIDI ------------------------------------------------------------------------------

// Without a MIDI system (no sequencer device here, and no JACK server of that name) the
// organ says so once, on standard error and in its log, and runs as before.
TEST_F(Desktop, WithoutAMidiSystemTheOrganSaysSoOnceAndRuns) {
    const std::optional<Image> expected = ExpectedScreen();
    ASSERT_TRUE(expected);
    StartX();
    StartOrgan({"--scale", "1", "--log", dir + "/organ.log"},
               {"JACK_DEFAULT_SERVER=" + UniqueName("none"), "JACK_NO_START_SERVER=1"});
    const std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    std::string problems = "no screenshot";
    for (const auto end = Clock::now() + 3s; Clock::now() < end && !problems.empty();) {
        std::this_thread::sleep_for(150ms);
        if (std::optional<Image> shot = ScreenShot()) problems = CompareWindow(*shot, *g, 1, *expected);
    }
    EXPECT_EQ(problems, "");
    organ.Signal(SIGTERM);
    EXPECT_EQ(organ.Wait(5000ms), std::optional<int>(0));
    const std::string said =
        "MIDI: no ALSA sequencer (/dev/snd/seq) and no JACK server; running without MIDI";
    EXPECT_EQ(Count(OrganErrors(), said), 1u) << OrganErrors();
    EXPECT_EQ(Count(OrganErrors(), "tonlark-eo: "), 1u) << "said once: " << OrganErrors();
    EXPECT_EQ(Count(OrganErrors(), "JACK"), 1u) << "the JACK library says nothing itself: " << OrganErrors();
    EXPECT_EQ(Count(ReadFile(dir + "/organ.log"), said), 1u) << ReadFile(dir + "/organ.log");
}

// --list-midi without a MIDI system says so, and ends with status 1.
TEST_F(Desktop, ListMidiWithoutAMidiSystemSaysSo) {
    StartOrgan({"--list-midi"}, {"JACK_DEFAULT_SERVER=" + UniqueName("none"), "JACK_NO_START_SERVER=1"});
    EXPECT_EQ(organ.Wait(10000ms), std::optional<int>(1));
    EXPECT_EQ(OrganErrors(), "tonlark-eo: MIDI: no ALSA sequencer (/dev/snd/seq) and no JACK server\n");
    EXPECT_EQ(ReadFile(dir + "/organ.out"), "");
}

// The round trip: a JACK server with its dummy driver, a client whose ports the organ
// connects to with --midi-in and --midi-out; the client's notes play the organ (the window
// shows the held chord named) and come back out on the organ's output with their
// velocities, and so do a program change and an all-notes-off; after a flood of 100,000
// messages in a second the organ still answers. The MIDI recording of the run is valid.
TEST_F(Desktop, MidiRoundTripOverJack) {
    if (std::system("command -v jackd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "jackd is not installed (scripts/deps.sh test installs jackd2)";
    const std::optional<Image> expected = ExpectedScreen({}, "noteon 60 100\nnoteon 64 100\nnoteon 67 100\n");
    ASSERT_TRUE(expected);
    const std::string server = UniqueName("jack");
    const std::vector<std::string> jackEnv = JackEnvironment(server);
    Child jack;
    ASSERT_TRUE(StartJackServer(jack, DummyJackd(server, 1024), jackEnv, dir + "/jackd"))
        << ReadFile(dir + "/jackd.err");
    StopJack stopJack{jack};

    Child client;
    ASSERT_TRUE(client.Start({TONLARK_MIDI_CLIENT, "roundtrip"}, Environment(jackEnv), dir + "/client.out",
                             dir + "/client.err"));
    auto clientSaid = [&](const std::string& line, std::chrono::milliseconds timeout) {
        for (const auto end = Clock::now() + timeout; Clock::now() < end;) {
            if (ReadFile(dir + "/client.out").find(line + "\n") != std::string::npos) return true;
            if (!client.Running()) return false;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    ASSERT_TRUE(clientSaid("ready", 15000ms))
        << ReadFile(dir + "/client.err") << ReadFile(dir + "/jackd.err");

    StartX();
    std::vector<std::string> env = jackEnv;
    StartOrgan({"--scale", "1", "--audio", "sdl", "--midi-in", "roundtrip:send", "--midi-out",
                "roundtrip:receive", "--log", dir + "/organ.log", "--record-midi", dir + "/roundtrip.mid"},
               env);
    const std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    ASSERT_TRUE(clientSaid("held", 15000ms)) << ReadFile(dir + "/client.err") << OrganErrors();
    std::string problems = "no screenshot";
    for (const auto end = Clock::now() + 1200ms; Clock::now() < end && !problems.empty();) {
        std::this_thread::sleep_for(100ms);
        if (std::optional<Image> shot = ScreenShot()) problems = CompareWindow(*shot, *g, 1, *expected);
    }
    EXPECT_EQ(problems, "") << "the window should show C major held and named";
    EXPECT_EQ(client.Wait(30000ms), std::optional<int>(0)) << ReadFile(dir + "/client.err");
    EXPECT_NE(ReadFile(dir + "/client.out").find("\nok\n"), std::string::npos);

    // The organ is still there, and ends in order.
    EXPECT_TRUE(organ.Running());
    organ.Signal(SIGTERM);
    EXPECT_EQ(organ.Wait(5000ms), std::optional<int>(0)) << OrganErrors();
    const std::string log = ReadFile(dir + "/organ.log");
    EXPECT_NE(log.find("MIDI: ports \"Tonlark-EO\" and \"Tonlark-EO out\" open on JACK"), std::string::npos)
        << log;
    EXPECT_EQ(OrganErrors().find("MIDI"), std::string::npos) << OrganErrors();
    const std::string mid = ReadFile(dir + "/roundtrip.mid");
    ASSERT_GT(mid.size(), 22u);
    EXPECT_EQ(mid.substr(0, 4), "MThd");
    if (std::system("command -v midicsv >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("midicsv " + dir + "/roundtrip.mid " + dir + "/roundtrip.csv").c_str()), 0);
        EXPECT_NE(ReadFile(dir + "/roundtrip.csv").find("Note_on_c, 0, 72, 37"), std::string::npos);
    }
}

// System exclusive over JACK, whole and cut short: a status byte ends it, so the notes, the
// program change and the all-notes-off after an exclusive that never ends still reach the
// organ (the client checks each by its answer on the organ's output).
TEST_F(Desktop, StatusByteEndsASystemExclusiveOverJack) {
    if (std::system("command -v jackd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "jackd is not installed (scripts/deps.sh test installs jackd2)";
    const std::string server = UniqueName("jack");
    const std::vector<std::string> jackEnv = JackEnvironment(server);
    Child jack;
    ASSERT_TRUE(StartJackServer(jack, DummyJackd(server, 1024), jackEnv, dir + "/jackd"))
        << ReadFile(dir + "/jackd.err");
    StopJack stopJack{jack};
    StartX();
    // Both ways the organ takes MIDI from JACK: its MIDI ports beside the sound card, and
    // its own JACK client that also plays the sound.
    for (const std::string audio : {"sdl", "jack"}) {
        SCOPED_TRACE("--audio " + audio);
        const std::string name = "exclusive-" + audio;
        Child client;
        ASSERT_TRUE(client.Start({TONLARK_MIDI_CLIENT, name, "sysex"}, Environment(jackEnv),
                                 dir + "/client-" + audio + ".out", dir + "/client-" + audio + ".err"));
        // The organ looks for the client's ports once, at its start: they must be there.
        bool ready = false;
        for (const auto end = Clock::now() + 15000ms; !ready && Clock::now() < end && client.Running();) {
            ready = ReadFile(dir + "/client-" + audio + ".out").find("ready\n") != std::string::npos;
            if (!ready) std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(ready) << ReadFile(dir + "/client-" + audio + ".err") << ReadFile(dir + "/jackd.err");
        StartOrgan({"--scale", "1", "--no-settings", "--audio", audio, "--midi-in", name + ":send",
                    "--midi-out", name + ":receive"},
                   jackEnv);
        ASSERT_TRUE(WaitForWindow()) << OrganErrors();
        EXPECT_EQ(client.Wait(40000ms), std::optional<int>(0))
            << ReadFile(dir + "/client-" + audio + ".err") << ReadFile(dir + "/client-" + audio + ".out")
            << OrganErrors();
        EXPECT_TRUE(organ.Running());
        organ.Signal(SIGTERM);
        EXPECT_EQ(organ.Wait(5000ms), std::optional<int>(0)) << OrganErrors();
        organ.Kill();
    }
}

}  // namespace
