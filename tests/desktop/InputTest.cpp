// The real keyboard, mouse wheel and menu keys, and the help viewer they open.
#include "DesktopHarness.h"

using namespace desktop;

namespace {

// ---- keys and the help viewer -------------------------------------------------------------

TEST_F(Desktop, KeysReachTheOrgan) {
    const std::optional<Image> expected = ExpectedScreen();
    ASSERT_TRUE(expected);
    StartX();
    StartOrgan({"--scale", "1"});
    const std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    Run({"xdotool", "mousemove", std::to_string(g->x + 120), std::to_string(g->y + 150)});
    auto screenAfter = [&](const std::string& keys, bool wantExpected) {
        Run({"xdotool", "key", keys});
        std::string problems;
        for (const auto end = Clock::now() + 3s; Clock::now() < end;) {
            std::this_thread::sleep_for(150ms);
            std::optional<Image> shot = ScreenShot();
            if (!shot) continue;
            problems = CompareWindow(*shot, *g, 1, *expected);
            if (problems.empty() == wantExpected) break;
        }
        return problems;
    };
    // Ctrl+A opens the About box over the organ, Escape closes it again.
    EXPECT_NE(screenAfter("ctrl+a", false), "") << "Ctrl+A showed nothing";
    EXPECT_EQ(screenAfter("Escape", true), "");
    // The down-arrow key is the handheld's own key, which silences every note: a clicked
    // note that would sound for 3 s ends soon after it.
    Click(*g, 1, 30, 265);
    std::this_thread::sleep_for(300ms);
    Run({"xdotool", "key", "Down"});
    std::this_thread::sleep_for(3500ms);
    const std::optional<double> sounding = SoundingSeconds(Samples(ReadFile(dir + "/disk.raw"), 0));
    ASSERT_TRUE(sounding) << "the click played nothing";
    EXPECT_LT(*sounding, 2.0) << "the note went on after the down key";
    EXPECT_TRUE(organ.Running());
}

// The mouse wheel over the open chord list scrolls it by one entry a notch, as the
// headless script's wheel does.
TEST_F(Desktop, WheelScrollsTheOpenChordList) {
    const std::optional<Image> expected = ExpectedScreen({}, "click 60 56\nwheel down 3\n");
    ASSERT_TRUE(expected);
    StartX();
    StartOrgan({"--scale", "1"});
    const std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    Click(*g, 1, 60, 56);  // opens the list; the pointer stays over it
    std::this_thread::sleep_for(300ms);
    for (int notch = 0; notch < 3; ++notch) Run({"xdotool", "click", "5"});  // button 5: down a notch
    std::string problems = "no screenshot";
    for (const auto end = Clock::now() + 5s; Clock::now() < end && !problems.empty();) {
        std::this_thread::sleep_for(150ms);
        if (std::optional<Image> shot = ScreenShot()) problems = CompareWindow(*shot, *g, 1, *expected);
    }
    EXPECT_EQ(problems, "");
}

// The computer keyboard plays by key position and holds the note until the key comes up:
// a piano note that would sound 3 s after a click ends soon after its key is let go.
TEST_F(Desktop, LetterKeysPlayHeldNotesThatEndWhenTheKeyComesUp) {
    StartX();
    StartOrgan({"--scale", "1"}, {"TONLARK_LATENCY_LOG=" + dir + "/latency.log"});
    const std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    Run({"xdotool", "mousemove", std::to_string(g->x + 120), std::to_string(g->y + 150)});
    std::this_thread::sleep_for(300ms);
    Run({"xdotool", "keydown", "z"});
    std::this_thread::sleep_for(600ms);
    Run({"xdotool", "keyup", "z"});
    std::this_thread::sleep_for(1500ms);
    const std::optional<double> sounding = SoundingSeconds(Samples(ReadFile(dir + "/disk.raw"), 0));
    ASSERT_TRUE(sounding) << "the key played nothing";
    const double heldS = *sounding;
    EXPECT_GT(heldS, 0.5) << "the note did not last while the key was held";
    EXPECT_LT(heldS, 1.2) << "the note went on after the key came up";
    // Key to sound, as the click's latency is measured.
    int64_t keyNs = 0, soundNs = 0;
    std::istringstream log(ReadFile(dir + "/latency.log"));
    for (std::string word; log >> word;) {
        int64_t ns = 0;
        log >> ns;
        if (word == "key" && keyNs == 0) keyNs = ns;
        if (word == "sound" && soundNs == 0 && keyNs != 0) soundNs = ns;
    }
    ASSERT_GT(keyNs, 0);
    ASSERT_GT(soundNs, keyNs);
    std::printf("latency: key to first sample leaving for SDL %.1f ms\n", (soundNs - keyNs) / 1e6);
    EXPECT_LT((soundNs - keyNs) / 1e6, 100.0);
    EXPECT_TRUE(organ.Running());
}

// The velocity key and the space bar from the real keyboard: A shows the new velocity in the
// caption box as the script's A does, and a note let go of while the space bar is down
// sounds on until the space bar comes up.
TEST_F(Desktop, VelocityKeyAndSpaceBarReachTheOrgan) {
    const std::optional<Image> softer = ExpectedScreen({}, "menu Instruments \"Church Organ\"\npress a\n");
    ASSERT_TRUE(softer);
    StartX();
    StartOrgan({"--scale", "1"});
    const std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    Run({"xdotool", "mousemove", std::to_string(g->x + 120), std::to_string(g->y + 150)});
    std::this_thread::sleep_for(300ms);
    Run({"xdotool", "key", "ctrl+4"});
    Run({"xdotool", "key", "a"});
    std::string problems = "no screenshot";
    for (const auto end = Clock::now() + 1s; Clock::now() < end && !problems.empty();) {
        std::this_thread::sleep_for(100ms);
        if (std::optional<Image> shot = ScreenShot()) problems = CompareWindow(*shot, *g, 1, *softer);
    }
    EXPECT_EQ(problems, "") << "the caption shows the velocity";
    Run({"xdotool", "keydown", "space"});
    Run({"xdotool", "keydown", "z"});
    std::this_thread::sleep_for(300ms);
    Run({"xdotool", "keyup", "z"});
    std::this_thread::sleep_for(1500ms);
    Run({"xdotool", "keyup", "space"});
    std::this_thread::sleep_for(2000ms);
    const std::vector<int16_t> played = Samples(ReadFile(dir + "/disk.raw"), 0);
    size_t first = 0;
    while (first < played.size() && played[first] == 0) ++first;
    ASSERT_LT(first, played.size()) << "the key played nothing";
    auto peak = [&](double from, double to) {
        int most = 0;
        for (size_t i = first + static_cast<size_t>(from * 22050);
             i < std::min(played.size(), first + static_cast<size_t>(to * 22050)); ++i)
            most = std::max(most, std::abs(static_cast<int>(played[i])));
        return most;
    };
    // The key came up at 0.3 s: the pedal holds the note near the level it had.
    const int start = peak(0.05, 0.3), held = peak(1.2, 1.6);
    EXPECT_GT(held, start / 2) << "the pedal did not hold the note: " << start << " then " << held;
    EXPECT_LT(peak(3.3, 3.7), held / 4) << "the note went on after the pedal came up";
    EXPECT_TRUE(organ.Running());
}

TEST_F(Desktop, HelpMenuOpensTheDocumentsInTheBrowserWithoutAShell) {
    // A stand-in for xdg-open that notes its arguments, one a line.
    const std::string bin = dir + "/bin";
    fs::create_directories(bin);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << dir << "/xdg-open.args'\n";
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    // The program run from the build finds the documents in the source tree, an installed
    // one beside itself.
    int status = -1;
    Run({TONLARK_CMAKE, "--install", TONLARK_BINARY_DIR, "--prefix", dir + "/usr"}, &status, 30000ms);
    ASSERT_EQ(status, 0) << "cmake --install failed";
    struct Place {
        std::string program;
        std::string docs;
    };
    const Place places[] = {{Program, std::string(TONLARK_SOURCE_DIR) + "/docs"},
                            {dir + "/usr/bin/tonlark-eo", dir + "/usr/share/tonlark-eo/docs"}};
    struct Item {
        int y;  // the item in the Help pop-up, which opens upwards from its button
        std::string document;
    };
    const Item items[] = {{267, "/Tonlark-EO.htm#Main_Contents"}, {283, "/PianoGlossary.htm#Main_Contents"}};
    StartX();
    size_t line = 0;
    for (const Place& place : places) {
        organ.Kill();
        ASSERT_TRUE(organ.Start({place.program, "--scale", "1"},
                                Environment({"PATH=" + bin + ":" + std::getenv("PATH")}), dir + "/organ.out",
                                dir + "/organ.err"));
        const std::optional<Geometry> g = WaitForWindow();
        ASSERT_TRUE(g) << OrganErrors();
        for (const Item& item : items) {
            SCOPED_TRACE(place.program + ": " + item.document);
            Click(*g, 1, 115, 307);  // the Help button
            std::this_thread::sleep_for(300ms);
            Click(*g, 1, 132, item.y);
            std::vector<std::string> args;
            for (const auto end = Clock::now() + 3s; Clock::now() < end && args.size() <= line;) {
                std::this_thread::sleep_for(50ms);
                args.clear();
                std::istringstream in(ReadFile(dir + "/xdg-open.args"));
                for (std::string a; std::getline(in, a);) args.push_back(a);
            }
            ASSERT_EQ(args.size(), line + 1) << "xdg-open was not started once";
            EXPECT_EQ(args[line], "file://" + place.docs + item.document);
            ++line;
        }
    }
}

TEST_F(Desktop, HelpViewerThatFailsIsReportedInABox) {
    const std::optional<Image> expected = ExpectedScreen();
    ASSERT_TRUE(expected);
    // No xdg-open on the way, or one that has nothing to open the document with.
    const std::string none = dir + "/none", failing = dir + "/failing";
    fs::create_directories(none);
    fs::create_directories(failing);
    std::ofstream(failing + "/xdg-open") << "#!/bin/sh\nexit 3\n";
    fs::permissions(failing + "/xdg-open", fs::perms::owner_all);
    const std::string manual = std::string(TONLARK_SOURCE_DIR) + "/docs/Tonlark-EO.htm";
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {none, "Cannot start the help viewer xdg-open (No such file or directory)."},
        {failing + ":" + std::getenv("PATH"),
         "The help viewer xdg-open could not open the document (status 3)."},
    };
    StartX();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        organ.Kill();
        StartOrgan({"--scale", "1"}, {"PATH=" + c.path});
        const std::optional<Geometry> g = WaitForWindow();
        ASSERT_TRUE(g) << OrganErrors();
        Click(*g, 1, 115, 307);  // Help, then Manual
        std::this_thread::sleep_for(300ms);
        Click(*g, 1, 132, 267);
        const std::string line = "box: Help: " + c.says + "\\n\\nOpen it in a web browser:\\n" + manual;
        for (const auto end = Clock::now() + 3s; Clock::now() < end && Count(OrganErrors(), line) == 0;) {
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(Count(OrganErrors(), line), 1u) << OrganErrors();
        std::optional<Image> shot = ScreenShot();
        ASSERT_TRUE(shot);
        EXPECT_NE(CompareWindow(*shot, *g, 1, *expected), "") << "the box is not on the screen";
        // Enter answers it, and the organ is as before.
        Run({"xdotool", "mousemove", std::to_string(g->x + 120), std::to_string(g->y + 150)});
        Run({"xdotool", "key", "Return"});
        std::string problems = "no screenshot";
        for (const auto end = Clock::now() + 3s; Clock::now() < end && !problems.empty();) {
            std::this_thread::sleep_for(150ms);
            if ((shot = ScreenShot())) problems = CompareWindow(*shot, *g, 1, *expected);
        }
        EXPECT_EQ(problems, "");
        EXPECT_TRUE(organ.Running());
    }
}

// The menu keys from the real keyboard: Alt+I opens the Instruments menu, Down and Return
// choose in it, F10 and Escape open and close it, Ctrl+1 picks the first instrument.
TEST_F(Desktop, MenuKeysReachTheMenus) {
    const std::optional<Image> organ4 = ExpectedScreen({}, "menu Instruments \"Church Organ\"\n");
    const std::optional<Image> piano = ExpectedScreen();
    ASSERT_TRUE(organ4 && piano);
    StartX();
    StartOrgan({"--scale", "1"});
    const std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    Run({"xdotool", "mousemove", std::to_string(g->x + 120), std::to_string(g->y + 150)});
    auto screenAfter = [&](const std::vector<std::string>& keys, const Image& expected) {
        for (const std::string& key : keys) {
            Run({"xdotool", "key", key});
            std::this_thread::sleep_for(100ms);
        }
        std::string problems = "no screenshot";
        for (const auto end = Clock::now() + 3s; Clock::now() < end && !problems.empty();) {
            std::this_thread::sleep_for(150ms);
            if (std::optional<Image> shot = ScreenShot()) problems = CompareWindow(*shot, *g, 1, expected);
        }
        return problems;
    };
    EXPECT_EQ(screenAfter({"alt+i", "Down", "Down", "Down", "Return"}, *organ4), "");
    EXPECT_EQ(screenAfter({"F10", "Escape"}, *organ4), "");
    EXPECT_EQ(screenAfter({"ctrl+1"}, *piano), "") << "the caption follows at once";
    EXPECT_TRUE(organ.Running());
}

}  // namespace
