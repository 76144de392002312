// The desktop window: its scale, class, drawing and what it costs idle.
#include "DesktopHarness.h"

using namespace desktop;

namespace {

// ---- the window ---------------------------------------------------------------------

TEST_F(Desktop, WindowHasTheRequestedOrFittingScale) {
    struct Case {
        std::string screen;
        std::vector<std::string> args;
        int scale;
    };
    const Case cases[] = {
        {"1280x1024", {"--scale", "1"}, 1},
        {"1280x1024", {"--scale", "3"}, 3},
        {"1280x1024", {"--scale", "7"}, 3},  // too large: lowered to the largest that fits
        {"800x600", {"--scale", "2"}, 1},
        {"1280x1024", {}, 2},  // 85% of 1024 holds 2 x 320
        {"2560x1600", {}, 4},  // 85% of 1600 holds 4 x 320
        {"800x600", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen + (c.args.empty() ? " default" : " --scale " + c.args[1]));
        organ.Kill();
        xvfb.Kill();
        StartX(c.screen);
        StartOrgan(c.args);
        const std::optional<Geometry> g = WaitForWindow();
        ASSERT_TRUE(g) << OrganErrors();
        EXPECT_EQ(g->width, ScreenW * c.scale);
        EXPECT_EQ(g->height, ScreenH * c.scale);
        // A scale asked for that does not fit says so, in one line.
        const bool lowered = !c.args.empty() && std::to_string(c.scale) != c.args[1];
        const std::string line = lowered ? "tonlark-eo: --scale " + c.args[1] +
                                               " does not fit the display; using " + std::to_string(c.scale) +
                                               "\n"
                                         : "";
        EXPECT_EQ(OrganErrors().find("does not fit") == std::string::npos, !lowered) << OrganErrors();
        if (lowered) {
            EXPECT_EQ(Count(OrganErrors(), line), 1u) << OrganErrors();
        }
    }
}

// The window's class is the one the desktop entry names, so that a desktop shows the window
// as the entry's program (its icon and name) rather than as an unknown one.
TEST_F(Desktop, WindowClassIsTheDesktopEntrysStartupClass) {
    std::string entryClass;
    std::istringstream entry(ReadFile(TONLARK_DESKTOP_ENTRY));
    for (std::string line; std::getline(entry, line);) {
        if (line.rfind("StartupWMClass=", 0) == 0) entryClass = line.substr(line.find('=') + 1);
    }
    ASSERT_FALSE(entryClass.empty()) << TONLARK_DESKTOP_ENTRY << " names no StartupWMClass";
    StartX();
    StartOrgan({"--scale", "1"});
    ASSERT_TRUE(WaitForWindow()) << OrganErrors();
    // WM_CLASS(STRING) = "instance", "class"
    const std::string property = Run({"xprop", "-id", windowId, "WM_CLASS"});
    const size_t comma = property.find("\", \"");
    ASSERT_NE(comma, std::string::npos) << property;
    const std::string windowClass = property.substr(comma + 4, property.rfind('"') - comma - 4);
    EXPECT_EQ(windowClass, entryClass) << property;
}

// A resized window shows the screen at the largest whole scale that fits, centred on a plain
// black border, and the mouse still lands where the screen shows.
TEST_F(Desktop, ResizedWindowShowsTheScreenCentredAtTheLargestScaleThatFits) {
    const std::optional<Image> expected = ExpectedScreen();
    ASSERT_TRUE(expected);
    StartX();
    StartOrgan({"--scale", "1"}, {"TONLARK_LATENCY_LOG=" + dir + "/latency.log"});
    std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    struct Case {
        int width, height, scale;
    };
    for (const Case c : {Case{700, 700, 2}, Case{1000, 990, 3}, Case{300, 400, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // At the top left, so that the largest size stays on the X screen.
        Run({"xdotool", "windowmove", windowId, "0", "0"});
        Run({"xdotool", "windowsize", windowId, std::to_string(c.width), std::to_string(c.height)});
        Geometry placed;
        std::string problems = "no screenshot";
        for (const auto end = Clock::now() + 5s; Clock::now() < end && !problems.empty();) {
            std::this_thread::sleep_for(200ms);
            g = WaitForWindow();
            ASSERT_TRUE(g);
            if (g->width != c.width || g->height != c.height) continue;
            placed = {g->x + (c.width - ScreenW * c.scale) / 2, g->y + (c.height - ScreenH * c.scale) / 2, 0,
                      0};
            if (std::optional<Image> shot = ScreenShot()) {
                problems = CompareWindow(*shot, placed, c.scale, *expected);
                // The border: the window's corners and the middle of its edges are black.
                for (const auto& [x, y] : {std::pair{0, 0}, std::pair{c.width - 1, c.height / 2},
                                           std::pair{c.width / 2, c.height - 1}}) {
                    const bool screenThere = x >= placed.x - g->x &&
                                             x < placed.x - g->x + ScreenW * c.scale &&
                                             y >= placed.y - g->y && y < placed.y - g->y + ScreenH * c.scale;
                    if (g->x + x >= shot->width || g->y + y >= shot->height || g->x + x < 0 || g->y + y < 0) {
                        problems += "window off the X screen\n";
                        continue;
                    }
                    const uint8_t* p = shot->At(g->x + x, g->y + y);
                    if (!screenThere && (p[0] | p[1] | p[2]) != 0) problems += "border not black\n";
                }
            }
        }
        EXPECT_EQ(problems, "");
    }
    // At 1000 x 990 (scale 3) a click on the lower row's white key plays.
    Run({"xdotool", "windowsize", windowId, "1000", "990"});
    std::this_thread::sleep_for(500ms);
    g = WaitForWindow();
    ASSERT_TRUE(g);
    Click(Geometry{g->x + (1000 - 720) / 2, g->y + (990 - 960) / 2, 0, 0}, 3, 30, 265);
    size_t heard = 0;
    for (const auto end = Clock::now() + 3s; Clock::now() < end && heard == 0;) {
        std::this_thread::sleep_for(100ms);
        heard = NonZero(Samples(ReadFile(dir + "/disk.raw"), 0));
    }
    EXPECT_GT(heard, 0u) << "the click did not reach the key it was on";
}

TEST_F(Desktop, WindowShowsTheScreenPixelForPixelAtScale) {
    const std::optional<Image> expected = ExpectedScreen();
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->width, ScreenW);
    StartX();
    constexpr int scale = 3;
    StartOrgan({"--scale", "3"});
    const std::optional<Geometry> g = WaitForWindow();
    ASSERT_TRUE(g) << OrganErrors();
    // The first picture may take a moment to arrive; then every pixel must match.
    std::string problems = "no screenshot";
    for (const auto end = Clock::now() + 5s; Clock::now() < end && !problems.empty();) {
        if (std::optional<Image> shot = ScreenShot()) problems = CompareWindow(*shot, *g, scale, *expected);
        if (!problems.empty()) std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(problems, "");
    // The keyboard's own colours at known places: a white key and a black key of the lower
    // row, drawn in pure white and pure black.
    const std::optional<Image> shot = ScreenShot();
    ASSERT_TRUE(shot);
    const uint8_t* white = shot->At(g->x + 30 * scale + 1, g->y + 270 * scale + 1);
    const uint8_t* black = shot->At(g->x + 28 * scale + 1, g->y + 220 * scale + 1);
    EXPECT_EQ((std::vector<int>{white[0], white[1], white[2]}), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ((std::vector<int>{black[0], black[1], black[2]}), (std::vector<int>{0, 0, 0}));
}

// ---- idle -------------------------------------------------------------------------------

TEST_F(Desktop, IdleOrganUsesAlmostNoProcessor) {
    StartX();
    StartOrgan({"--scale", "2"});
    ASSERT_TRUE(WaitForWindow()) << OrganErrors();
    std::this_thread::sleep_for(1000ms);  // start-up settles
    auto cpuTicks = [&] {
        std::istringstream stat(ReadFile("/proc/" + std::to_string(organ.Pid()) + "/stat"));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 1; i <= 15 && stat >> field; ++i) {
            if (i == 14) utime = std::atoll(field.c_str());
            if (i == 15) stime = std::atoll(field.c_str());
        }
        return utime + stime;
    };
    const long long start = cpuTicks();
    const auto startTime = Clock::now();
    std::this_thread::sleep_for(4000ms);
    const long long used = cpuTicks() - start;
    const double seconds = std::chrono::duration<double>(Clock::now() - startTime).count();
    const double percent = 100.0 * used / sysconf(_SC_CLK_TCK) / seconds;
    std::printf("idle processor use: %.2f%% of one core over %.1f s\n", percent, seconds);
    RecordProperty("idle_cpu_percent", std::to_string(percent));
    EXPECT_LT(percent, 5.0);
}

}  // namespace
