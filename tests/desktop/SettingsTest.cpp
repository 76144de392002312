// The desktop window's settings file.
#include "DesktopHarness.h"

using namespace desktop;

namespace {

// The settings file of the desktop window (HOME is the test's folder), and what it holds.
std::string SettingsPath(const std::string& home) { return home + "/.config/tonlark-eo/settings"; }

void WriteSettings(const std::string& home, const std::string& text) {
    fs::create_directories(home + "/.config/tonlark-eo");
    fs::permissions(home + "/.config/tonlark-eo", fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(SettingsPath(home)) << text;
}

// The settings are restored at the start (the screen shows them as the same choices made by
// hand show them headless), a change during the run is kept at the end, and the file holds
// every key again.
TEST_F(Desktop, SettingsAreRestoredAtTheStartAndKeptAtTheEnd) {
    WriteSettings(dir,
                  "instrument = Church Organ\nmode = chord\nchord = Minor 7th\ninversion = 1st\n"
                  "octave = C4\nvelocity = 90\npolyphony = 16\nlatency = 20\nscale = 2\n");
    const std::optional<Image> expected = ExpectedScreen(
        {}, "menu Instruments \"Church Organ\"\nselect chord 8\nselect inversion 1\npress right\n");
    ASSERT_TRUE(expected);
    StartX();
    StartOrgan({});
    const std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    EXPECT_EQ(g->width, 2 * ScreenW) << "the kept scale";
    std::string problems = "no screenshot";
    for (const auto end = Clock::now() + 5s; Clock::now() < end && !problems.empty();) {
        std::this_thread::sleep_for(200ms);
        if (std::optional<Image> shot = ScreenShot()) problems = CompareWindow(*shot, *g, 2, *expected);
    }
    EXPECT_EQ(problems, "") << OrganErrors();
    // Ctrl+2 picks the Music Box; the velocity key steps 90 down to 80.
    Run({"xdotool", "mousemove", std::to_string(g->x + 120), std::to_string(g->y + 150)});
    Run({"xdotool", "key", "ctrl+2"});
    Run({"xdotool", "key", "a"});
    std::this_thread::sleep_for(500ms);
    organ.Signal(SIGTERM);
    ASSERT_EQ(organ.Wait(10000ms), std::optional<int>(0)) << OrganErrors();
    EXPECT_EQ(OrganErrors().find("settings"), std::string::npos) << OrganErrors();
    EXPECT_EQ(ReadFile(SettingsPath(dir)),
              "# Tonlark-EO's settings, kept when the organ closes: one 'key = value' a line.\n"
              "instrument = Music Box\nmode = chord\nchord = Minor 7th\ninversion = 1st\noctave = C4\n"
              "velocity = 80\npolyphony = 16\nlatency = 20\nscale = 2\nmidi-in = \nmidi-out = \n");
}

// A window resized to another whole scale keeps that scale for the next start.
TEST_F(Desktop, ResizedWindowKeepsItsScale) {
    StartX();
    StartOrgan({"--scale", "1"});
    std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    Run({"xdotool", "windowmove", windowId, "0", "0"});
    Run({"xdotool", "windowsize", windowId, std::to_string(3 * ScreenW), std::to_string(3 * ScreenH)});
    for (const auto end = Clock::now() + 5s; Clock::now() < end; std::this_thread::sleep_for(200ms)) {
        g = WaitForWindow();
        if (g && g->width == 3 * ScreenW) break;
    }
    ASSERT_TRUE(g && g->width == 3 * ScreenW);
    std::this_thread::sleep_for(300ms);
    organ.Signal(SIGTERM);
    ASSERT_EQ(organ.Wait(10000ms), std::optional<int>(0)) << OrganErrors();
    const std::string kept = ReadFile(SettingsPath(dir));
    EXPECT_NE(kept.find("\nscale = 3\n"), std::string::npos) << kept;
    StartOrgan({});
    g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    EXPECT_EQ(g->width, 3 * ScreenW) << "the kept scale";
}

// A broken settings file never stops the start: each bad line is one line on standard
// error, the organ starts with the rest, and the file is written whole at the end.
// --no-settings starts from the defaults and leaves the file as it is.
TEST_F(Desktop, BrokenSettingsStartWithTheDefaultsAndNoSettingsReadsNothing) {
    const std::optional<Image> expected = ExpectedScreen();
    ASSERT_TRUE(expected);
    WriteSettings(dir, "instrument = Banjo\nrubbish\nvelocity = 70\n\x01\xff = 3\n");
    StartX();
    StartOrgan({"--scale", "1"});
    std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    std::string problems = "no screenshot";
    for (const auto end = Clock::now() + 5s; Clock::now() < end && !problems.empty();) {
        std::this_thread::sleep_for(200ms);
        if (std::optional<Image> shot = ScreenShot()) problems = CompareWindow(*shot, *g, 1, *expected);
    }
    EXPECT_EQ(problems, "");
    organ.Signal(SIGTERM);
    ASSERT_EQ(organ.Wait(10000ms), std::optional<int>(0)) << OrganErrors();
    EXPECT_EQ(Count(OrganErrors(), "tonlark-eo: settings: "), 3u) << OrganErrors();
    const std::string kept = ReadFile(SettingsPath(dir));
    EXPECT_NE(kept.find("\ninstrument = Piano\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("\nvelocity = 70\n"), std::string::npos) << kept;

    WriteSettings(dir, "instrument = Drum\nscale = 3\n");
    StartOrgan({"--scale", "1", "--no-settings"});
    g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    problems = "no screenshot";
    for (const auto end = Clock::now() + 5s; Clock::now() < end && !problems.empty();) {
        std::this_thread::sleep_for(200ms);
        if (std::optional<Image> shot = ScreenShot()) problems = CompareWindow(*shot, *g, 1, *expected);
    }
    EXPECT_EQ(problems, "") << "the Piano, as at every first start";
    organ.Signal(SIGTERM);
    ASSERT_EQ(organ.Wait(10000ms), std::optional<int>(0)) << OrganErrors();
    EXPECT_EQ(ReadFile(SettingsPath(dir)), "instrument = Drum\nscale = 3\n");
}

}  // namespace
