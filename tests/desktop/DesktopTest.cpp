// The desktop program for real: each test starts its own X server (Xvfb, on a display it
// picks itself) and runs tonlark-eo in it with SDL's disk audio driver, then looks at it
// from outside the way a user would, through the X server (xdotool, import). Every wait is
// bounded; nothing here waits longer than a few seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const std::string Program = std::string(TONLARK_BINARY_DIR) + "/tonlark-eo";
// The options that give a headless run the desktop window's defaults where the two differ.
const char* const DesktopDefaults[] = {"--key-range", "on"};
constexpr int ScreenW = 240;
constexpr int ScreenH = 320;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int64_t WallClockNs() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A child process started without a shell, its output going to files.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Kill(); }

    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& outPath, const std::string& errPath, int passFd = -1) {
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 3);
        const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) pid = -1;
        return rc == 0;
    }

    // The exit status once the child has ended within timeout; nothing if it still runs.
    std::optional<int> Wait(std::chrono::milliseconds timeout) {
        if (pid < 0) return status;
        const auto end = Clock::now() + timeout;
        for (;;) {
            int raw = 0;
            const pid_t r = waitpid(pid, &raw, WNOHANG);
            if (r == pid) {
                pid = -1;
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return status;
            }
            if (Clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(5ms);
        }
    }

    bool Running() { return pid >= 0 && !Wait(0ms); }
    pid_t Pid() const { return pid; }
    void Signal(int sig) {
        if (pid >= 0) kill(pid, sig);
    }
    void Kill() {
        if (pid < 0) return;
        kill(pid, SIGKILL);
        int raw = 0;
        waitpid(pid, &raw, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
    std::optional<int> status;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// A binary PPM (P6, maxval 255), as `import` and `convert` write it.
std::optional<Image> ParsePpm(const std::string& data) {
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    Image image;
    in >> magic >> image.width >> image.height >> maxval;
    if (magic != "P6" || maxval != 255 || image.width <= 0 || image.height <= 0) return std::nullopt;
    in.get();
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    if (in.gcount() != static_cast<std::streamsize>(image.rgb.size())) return std::nullopt;
    return image;
}

// 16-bit samples of a WAV written by the program (44-byte header) or a raw disk-audio file.
std::vector<int16_t> Samples(const std::string& bytes, size_t skip) {
    std::vector<int16_t> samples;
    for (size_t i = skip; i + 1 < bytes.size(); i += 2) {
        samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                               (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    }
    return samples;
}

// Seconds from the first to the last sample that is not 0; nothing when all are 0.
std::optional<double> SoundingSeconds(const std::vector<int16_t>& samples) {
    size_t first = samples.size(), last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] != 0) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first == samples.size()) return std::nullopt;
    return (last - first) / 22050.0;
}

size_t NonZero(const std::vector<int16_t>& samples) {
    size_t n = 0;
    for (int16_t s : samples) n += s != 0;
    return n;
}

// The longest stretch of one repeated sample after the first sound (a held level: the
// frame loop made no blocks), and how often the level changes in the 0.2 s after it.
struct HeldLevel {
    bool sound = false;
    size_t length = 0;
    size_t changesAfter = 0;
};

HeldLevel LongestHeldLevel(const std::vector<int16_t>& played) {
    HeldLevel held;
    size_t first = 0;
    while (first < played.size() && played[first] == 0) ++first;
    if (first == played.size()) return held;
    held.sound = true;
    size_t runStart = first, end = first;
    for (size_t i = first + 1; i <= played.size(); ++i) {
        if (i == played.size() || played[i] != played[runStart]) {
            if (i - runStart > held.length) {
                held.length = i - runStart;
                end = i;
            }
            runStart = i;
        }
    }
    for (size_t i = end + 1; i < std::min(played.size(), end + 4410); ++i) {
        held.changesAfter += played[i] != played[i - 1];
    }
    return held;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tonlark-desktop-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir + "/run");
        fs::permissions(dir + "/run", fs::perms::owner_all);
    }

    void TearDown() override {
        organ.Kill();
        if (xvfb.Running()) {
            xvfb.Signal(SIGTERM);
            if (!xvfb.Wait(3000ms)) xvfb.Kill();
        }
        if (!HasFailure()) fs::remove_all(dir);
        else std::fprintf(stderr, "kept %s\n", dir.c_str());
    }

    // Starts an X server of the given size on a free display.
    void StartX(const std::string& size = "1280x1024") { StartServer(xvfb, size, display); }

    void StartServer(Child& server, const std::string& size, std::string& name) {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        ASSERT_TRUE(server.Start({"Xvfb", "-displayfd", "3", "-screen", "0", size + "x24",
                                "-nolisten", "tcp", "-noreset"},
                               {"PATH=" + std::string(std::getenv("PATH"))}, dir + "/xvfb.out",
                               dir + "/xvfb.err", fds[1]));
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto end = Clock::now() + 10s;
        while (number.find('\n') == std::string::npos && Clock::now() < end) {
            if (poll(&p, 1, 100) > 0) {
                char buffer[32];
                const ssize_t n = read(fds[0], buffer, sizeof buffer);
                if (n <= 0) break;
                number.append(buffer, static_cast<size_t>(n));
            }
        }
        close(fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb gave no display: " << ReadFile(dir + "/xvfb.err");
        name = ":" + number.substr(0, number.find('\n'));
    }

    // A name no other test on this machine uses at the same time, for a JACK server: the
    // build tree's and the test's own. The same test of the same tree takes the same name
    // again, and that matters: the JACK library keeps a machine-wide table of eight
    // servers, and the entry of a server that was killed is given back only when a server
    // of its name starts again.
    std::string UniqueName(const std::string& what) const {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string key = std::string(TONLARK_BINARY_DIR) + "/" + (test ? test->name() : "");
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(std::hash<std::string>{}(key)));
        return "tonlark-" + what + "-" + hash;
    }

    // Starts a JACK server (argv, its "--name" in it) with the dummy driver. While the
    // JACK library's table of servers is full (other tests' servers on this machine), the
    // server ends at once saying so: the start is tried again for up to 30 s.
    bool StartJackServer(Child& jack, const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& log) {
        for (const auto end = Clock::now() + 30s;;) {
            if (!jack.Start(argv, Environment(env), log + ".out", log + ".err")) return false;
            const std::optional<int> ended = jack.Wait(1000ms);
            if (!ended) return true;  // it runs
            if (ReadFile(log + ".err").find("Too many servers") == std::string::npos || Clock::now() >= end)
                return false;
            std::this_thread::sleep_for(500ms);
        }
    }

    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const {
        std::map<std::string, std::string> env{
            {"PATH", std::getenv("PATH")},
            {"HOME", dir},
            {"DISPLAY", display},
            {"XDG_RUNTIME_DIR", dir + "/run"},
            {"XDG_STATE_HOME", dir + "/state"},
            {"SDL_AUDIODRIVER", "disk"},
            {"SDL_DISKAUDIOFILE", dir + "/disk.raw"},
            // No JACK server but one the test starts itself: never a server another test or
            // another user runs on this machine, whose clients could play into this organ.
            {"JACK_DEFAULT_SERVER", UniqueName("no-jack")},
            {"JACK_NO_START_SERVER", "1"},
        };
        // A sanitizer build's settings reach the program too.
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) env[name] = value;
        }
#ifdef TONLARK_SOFTWARE_DRAWING
        // Under a sanitizer the program draws with SDL's own software renderer, so that
        // Mesa's OpenGL driver, whose threads the sanitizers slow many times over, is loaded
        // only by the test made for it (PlainRunEndsWithZero). Our drawing code is the same
        // either way.
        env["SDL_RENDER_DRIVER"] = "software";
        env["SDL_FRAMEBUFFER_ACCELERATION"] = "0";
#endif
        for (const std::string& e : extra) {
            const size_t eq = e.find('=');
            if (eq == std::string::npos) env.erase(e);  // a bare name removes the variable
            else env[e.substr(0, eq)] = e.substr(eq + 1);
        }
        std::vector<std::string> out;
        for (const auto& [k, v] : env) out.push_back(k + "=" + v);
        return out;
    }

    // Runs a helper to its end (at most timeout) and returns its standard output.
    std::string Run(const std::vector<std::string>& argv, int* status = nullptr,
                    std::chrono::milliseconds timeout = 10000ms) {
        Child child;
        const std::string out = dir + "/helper.out";
        EXPECT_TRUE(child.Start(argv, Environment(), out, dir + "/helper.err")) << argv[0];
        const std::optional<int> result = child.Wait(timeout);
        EXPECT_TRUE(result.has_value()) << argv[0] << " did not end";
        if (status) *status = result.value_or(-1);
        return ReadFile(out);
    }

    void StartOrgan(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv{Program};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(organ.Start(argv, Environment(env), dir + "/organ.out", dir + "/organ.err"));
    }

    // The organ's window once it is shown (at most 10 s).
    std::optional<Geometry> WaitForWindow() {
        const auto end = Clock::now() + 10s;
        while (Clock::now() < end) {
            int status = 0;
            const std::string ids =
                Run({"xdotool", "search", "--onlyvisible", "--name", "^Tonlark-EO$"}, &status);
            if (status == 0 && !ids.empty()) {
                windowId = ids.substr(0, ids.find('\n'));
                const std::string shell = Run({"xdotool", "getwindowgeometry", "--shell", windowId});
                Geometry g;
                std::istringstream lines(shell);
                for (std::string line; std::getline(lines, line);) {
                    const size_t eq = line.find('=');
                    if (eq == std::string::npos) continue;
                    const std::string key = line.substr(0, eq);
                    const int value = std::atoi(line.c_str() + eq + 1);
                    if (key == "X") g.x = value;
                    if (key == "Y") g.y = value;
                    if (key == "WIDTH") g.width = value;
                    if (key == "HEIGHT") g.height = value;
                }
                return g;
            }
            if (!organ.Running()) return std::nullopt;
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    std::optional<Image> ScreenShot() {
        return ParsePpm(Run({"import", "-window", "root", "-depth", "8", "ppm:-"}));
    }

    // The id of the display's root window ("" if xwininfo does not give it): a place for the
    // focus that is not the organ.
    std::string RootWindowId() {
        const std::string info = Run({"xwininfo", "-root"});
        const size_t at = info.find("Window id: ");
        if (at == std::string::npos) return "";
        return info.substr(at + 11, info.find(' ', at + 11) - at - 11);
    }

    // Clicks the left button at a point of the handheld's screen.
    void Click(const Geometry& g, int scale, int x, int y) {
        Run({"xdotool", "mousemove", std::to_string(g.x + x * scale + scale / 2),
             std::to_string(g.y + y * scale + scale / 2), "click", "1"});
    }

    // The headless program's screen after start-up and the script commands given, from its
    // own screenshot: what the window must show.
    std::optional<Image> ExpectedScreen(const std::vector<std::string>& extra = {},
                                        const std::string& commands = "") {
        const std::string script = dir + "/shot.script";
        std::ofstream(script) << commands << "wait 300\nscreenshot " << dir << "/expected.png\n";
        std::vector<std::string> argv{Program, "--headless", "--script", script};
        // The headless run with the desktop window's own defaults where they differ.
        argv.insert(argv.end(), std::begin(DesktopDefaults), std::end(DesktopDefaults));
        argv.insert(argv.end(), extra.begin(), extra.end());
        Child headless;
        EXPECT_TRUE(headless.Start(argv, Environment({"XDG_STATE_HOME=" + dir + "/headless-state"}),
                                   dir + "/headless.out", dir + "/headless.err"));
        EXPECT_EQ(headless.Wait(20000ms), std::optional<int>(0)) << ReadFile(dir + "/headless.err");
        return ParsePpm(Run({"convert", dir + "/expected.png", "-depth", "8", "ppm:-"}));
    }

    // Where the window's pixels differ from the expected screen scaled by scale, a short
    // list; empty when every screen pixel shows as a whole scale x scale block of its colour.
    std::string CompareWindow(const Image& shot, const Geometry& g, int scale, const Image& expected) {
        std::ostringstream problems;
        int bad = 0;
        for (int y = 0; y < ScreenH && bad < 8; ++y) {
            for (int x = 0; x < ScreenW && bad < 8; ++x) {
                const uint8_t* want = expected.At(x, y);
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        const int sx = g.x + x * scale + dx, sy = g.y + y * scale + dy;
                        if (sx >= shot.width || sy >= shot.height) {
                            problems << "off the X screen at " << sx << "," << sy << "\n";
                            return problems.str();
                        }
                        const uint8_t* got = shot.At(sx, sy);
                        if (std::memcmp(got, want, 3) != 0 && bad++ < 8) {
                            problems << "screen " << x << "," << y << " (+" << dx << ",+" << dy
                                     << "): want " << int(want[0]) << "," << int(want[1]) << ","
                                     << int(want[2]) << " got " << int(got[0]) << ","
                                     << int(got[1]) << "," << int(got[2]) << "\n";
                        }
                    }
                }
            }
        }
        return problems.str();
    }

    std::string OrganErrors() { return ReadFile(dir + "/organ.err"); }

    std::string dir;
    std::string display;
    std::string windowId;
    Child xvfb;
    Child organ;
};

// ---- command line -------------------------------------------------------------------

TEST_F(Desktop, BadCommandLinesAreRefusedBeforeAnyWindow) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"--scale", "0"}, {}, 2, "'--scale' needs a whole number from 1 to 12"},
        {{"--scale", "13"}, {}, 2, "'--scale' needs a whole number"},
        {{"--scale", "2x"}, {}, 2, "'--scale' needs a whole number"},
        {{"--scale"}, {}, 2, "'--scale' needs a value"},
        {{"--script", "x"}, {}, 2, "'--script' needs --headless"},
        {{}, {"DISPLAY=:999", "WAYLAND_DISPLAY"}, 1, "cannot open the display"},
    };
    for (const Case& c : cases) {
        std::string args;
        for (const auto& a : c.args) args += a + " ";
        organ.Kill();
        StartOrgan(c.args, c.env);
        EXPECT_EQ(organ.Wait(10000ms), std::optional<int>(c.status)) << args;
        EXPECT_NE(OrganErrors().find(c.message), std::string::npos) << args << ": " << OrganErrors();
    }
}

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
        {"1280x1024", {"--scale", "7"}, 3},   // too large: lowered to the largest that fits
        {"800x600", {"--scale", "2"}, 1},
        {"1280x1024", {}, 2},   // 85% of 1024 holds 2 x 320
        {"2560x1600", {}, 4},   // 85% of 1600 holds 4 x 320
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
                                               " does not fit the display; using " + std::to_string(c.scale) + "\n"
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
            placed = {g->x + (c.width - ScreenW * c.scale) / 2, g->y + (c.height - ScreenH * c.scale) / 2, 0, 0};
            if (std::optional<Image> shot = ScreenShot()) {
                problems = CompareWindow(*shot, placed, c.scale, *expected);
                // The border: the window's corners and the middle of its edges are black.
                for (const auto& [x, y] : {std::pair{0, 0}, std::pair{c.width - 1, c.height / 2}, std::pair{c.width / 2, c.height - 1}}) {
                    const bool screenThere = x >= placed.x - g->x && x < placed.x - g->x + ScreenW * c.scale &&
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
    std::printf("latency: click to first sample leaving for SDL %.1f ms (press seen %.1f ms "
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
    const std::vector<int16_t> firstSecond(played.begin() + static_cast<long>(first),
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
    EXPECT_NE(ReadFile(dir + "/organ.log").find("the sound device went away; going on silently\n"), std::string::npos)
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
    ASSERT_TRUE(second.Start({Program, "--scale", "1"}, Environment(), dir + "/second.out",
                             dir + "/second.err"));
    EXPECT_EQ(second.Wait(5000ms), std::optional<int>(0)) << ReadFile(dir + "/second.err");
    EXPECT_NE(ReadFile(dir + "/second.err").find("already running; its window comes to the front"),
              std::string::npos) << ReadFile(dir + "/second.err");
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
    ASSERT_TRUE(second.Start({Program, "--scale", "1"}, Environment(), dir + "/second.out",
                             dir + "/second.err"));
    const bool shown = WaitForWindow().has_value();
    EXPECT_TRUE(shown && second.Running()) << ReadFile(dir + "/second.err");
    display = first;
    EXPECT_TRUE(organ.Running());
    // A start on the first display still finds the organ there.
    Child third;
    ASSERT_TRUE(third.Start({Program, "--scale", "1"}, Environment(), dir + "/third.out",
                            dir + "/third.err"));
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
    ASSERT_TRUE(second.Start({Program, "--scale", "1"}, Environment(env), dir + "/second.out",
                             dir + "/second.err"));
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
        {"SIGTERM while the start-up error box is open", Way::Signal, SIGTERM, "",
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
        for (size_t i = first + static_cast<size_t>(from * 22050); i < std::min(played.size(), first + static_cast<size_t>(to * 22050)); ++i)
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
    const Item items[] = {{267, "/Tonlark-EO.htm#Main_Contents"},
                          {283, "/PianoGlossary.htm#Main_Contents"}};
    StartX();
    size_t line = 0;
    for (const Place& place : places) {
        organ.Kill();
        ASSERT_TRUE(organ.Start({place.program, "--scale", "1"},
                                Environment({"PATH=" + bin + ":" + std::getenv("PATH")}),
                                dir + "/organ.out", dir + "/organ.err"));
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
        {failing + ":" + std::getenv("PATH"), "The help viewer xdg-open could not open the document (status 3)."},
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
    const std::string said = "MIDI: no ALSA sequencer (/dev/snd/seq) and no JACK server; running without MIDI";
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
    const std::vector<std::string> jackEnv{"JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1",
                                           "JACK_NO_AUDIO_RESERVATION=1"};
    Child jack;
    ASSERT_TRUE(StartJackServer(jack, {"jackd", "--no-realtime", "--timeout", "10000", "--name", server, "-d", "dummy", "-r", "48000", "-p", "1024"},
                                jackEnv, dir + "/jackd")) << ReadFile(dir + "/jackd.err");
    struct StopJack {
        Child& jack;
        ~StopJack() {
            if (!jack.Running()) return;
            jack.Signal(SIGTERM);
            if (!jack.Wait(3000ms)) jack.Kill();
        }
    } stopJack{jack};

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
    ASSERT_TRUE(clientSaid("ready", 15000ms)) << ReadFile(dir + "/client.err") << ReadFile(dir + "/jackd.err");

    StartX();
    std::vector<std::string> env = jackEnv;
    StartOrgan({"--scale", "1", "--audio", "sdl", "--midi-in", "roundtrip:send", "--midi-out", "roundtrip:receive", "--log",
                dir + "/organ.log", "--record-midi", dir + "/roundtrip.mid"},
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
    EXPECT_NE(log.find("MIDI: ports \"Tonlark-EO\" and \"Tonlark-EO out\" open on JACK"), std::string::npos) << log;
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
    const std::vector<std::string> jackEnv{"JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1",
                                           "JACK_NO_AUDIO_RESERVATION=1"};
    Child jack;
    ASSERT_TRUE(StartJackServer(jack, {"jackd", "--no-realtime", "--timeout", "10000", "--name", server, "-d", "dummy",
                                       "-r", "48000", "-p", "1024"},
                                jackEnv, dir + "/jackd")) << ReadFile(dir + "/jackd.err");
    struct StopJack {
        Child& jack;
        ~StopJack() {
            if (!jack.Running()) return;
            jack.Signal(SIGTERM);
            if (!jack.Wait(3000ms)) jack.Kill();
        }
    } stopJack{jack};
    StartX();
    // Both ways the organ takes MIDI from JACK: its MIDI ports beside the sound card, and
    // its own JACK client that also plays the sound.
    for (const std::string audio : {"sdl", "jack"}) {
        SCOPED_TRACE("--audio " + audio);
        const std::string name = "exclusive-" + audio;
        Child client;
        ASSERT_TRUE(client.Start({TONLARK_MIDI_CLIENT, name, "sysex"}, Environment(jackEnv),
                                 dir + "/client-" + audio + ".out", dir + "/client-" + audio + ".err"));
        StartOrgan({"--scale", "1", "--no-settings", "--audio", audio, "--midi-in", name + ":send", "--midi-out",
                    name + ":receive"},
                   jackEnv);
        ASSERT_TRUE(WaitForWindow()) << OrganErrors();
        EXPECT_EQ(client.Wait(40000ms), std::optional<int>(0)) << ReadFile(dir + "/client-" + audio + ".err")
                                                               << ReadFile(dir + "/client-" + audio + ".out")
                                                               << OrganErrors();
        EXPECT_TRUE(organ.Running());
        organ.Signal(SIGTERM);
        EXPECT_EQ(organ.Wait(5000ms), std::optional<int>(0)) << OrganErrors();
        organ.Kill();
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
        EXPECT_EQ(Count(OrganErrors(), "tonlark-eo: the display went away; the organ ends\n"), 1u) << OrganErrors();
        EXPECT_NE(ReadFile(base + ".log").find("the display went away"), std::string::npos) << ReadFile(base + ".log");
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
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count()));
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
    WriteSettings(dir, "instrument = Church Organ\nmode = chord\nchord = Minor 7th\ninversion = 1st\n"
                       "octave = C4\nvelocity = 90\npolyphony = 16\nlatency = 20\nscale = 2\n");
    const std::optional<Image> expected =
        ExpectedScreen({}, "menu Instruments \"Church Organ\"\nselect chord 8\nselect inversion 1\npress right\n");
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

// The organ as a JACK client of its own, against a JACK server with the dummy driver: a note
// into "midi_in" sounds on "out" within one period and 1.5 ms, and comes back on
// "midi_out"; killing the server leaves the organ running silent, saying so once (box and
// log); a server started again under the same name gets the organ's ports back, and they
// play as before.
TEST_F(Desktop, JackClientPlaysInItsCycleAndOutlivesItsServer) {
    if (std::system("command -v jackd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "jackd is not installed (scripts/deps.sh test installs jackd2)";
    const std::string server = UniqueName("jack");
    const std::vector<std::string> jackEnv{"JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1",
                                           "JACK_NO_AUDIO_RESERVATION=1"};
    const std::vector<std::string> jackd{"jackd", "--no-realtime", "--timeout", "10000", "--name", server,
                                         "-d", "dummy", "-r", "48000", "-p", "256"};
    Child jack;
    ASSERT_TRUE(StartJackServer(jack, jackd, jackEnv, dir + "/jackd")) << ReadFile(dir + "/jackd.err");
    struct StopJack {
        Child& jack;
        ~StopJack() {
            if (!jack.Running()) return;
            jack.Signal(SIGTERM);
            if (!jack.Wait(3000ms)) jack.Kill();
        }
    } stopJack{jack};
    auto play = [&](const std::string& round) {
        Child client;
        EXPECT_TRUE(client.Start({TONLARK_JACK_AUDIO_CLIENT, "probe"}, Environment(jackEnv), dir + "/" + round + ".out",
                                 dir + "/" + round + ".err"));
        EXPECT_EQ(client.Wait(40000ms), std::optional<int>(0))
            << round << ": " << ReadFile(dir + "/" + round + ".err") << OrganErrors();
        const std::string said = ReadFile(dir + "/" + round + ".out");
        EXPECT_NE(said.find("echo\n"), std::string::npos) << said;
        std::printf("%s: %s", round.c_str(), said.substr(0, said.find('\n') + 1).c_str());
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
    EXPECT_NE(log.find("JACK: client \"Tonlark-EO\" playing at 48000 Hz, 256 frames a period"), std::string::npos) << log;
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
