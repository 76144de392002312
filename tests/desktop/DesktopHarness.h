// What the desktop tests share: each test starts its own X server (Xvfb, on a display it
// picks itself) and runs tonlark-eo in it with SDL's disk audio driver, then looks at it
// from outside the way a user would, through the X server (xdotool, import). Every wait is
// bounded; nothing here waits longer than a few seconds.
#pragma once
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
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace desktop {

inline const std::string Program = std::string(TONLARK_BINARY_DIR) + "/tonlark-eo";
// The options that give a headless run the desktop window's defaults where the two differ.
inline const char* const DesktopDefaults[] = {"--key-range", "on"};
constexpr int ScreenW = 240;
constexpr int ScreenH = 320;

std::string ReadFile(const std::string& path);

int64_t WallClockNs();

size_t Count(const std::string& text, const std::string& what);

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

// Ends a test's JACK server when the test ends, however it ends: asked first, killed when
// it does not go within 3 s. The test may stop and start the server itself meanwhile.
struct StopJack {
    Child& jack;
    ~StopJack() {
        if (!jack.Running()) return;
        jack.Signal(SIGTERM);
        if (!jack.Wait(3000ms)) jack.Kill();
    }
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// A binary PPM (P6, maxval 255), as `import` and `convert` write it.
std::optional<Image> ParsePpm(const std::string& data);

// 16-bit samples of a WAV written by the program (44-byte header) or a raw disk-audio file.
std::vector<int16_t> Samples(const std::string& bytes, size_t skip);

// Seconds from the first to the last sample that is not 0; nothing when all are 0.
std::optional<double> SoundingSeconds(const std::vector<int16_t>& samples);

size_t NonZero(const std::vector<int16_t>& samples);

// The longest stretch of one repeated sample after the first sound (a held level: the
// frame loop made no blocks), and how often the level changes in the 0.2 s after it.
struct HeldLevel {
    bool sound = false;
    size_t length = 0;
    size_t changesAfter = 0;
};

HeldLevel LongestHeldLevel(const std::vector<int16_t>& played);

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
        if (jackTurn >= 0) close(jackTurn);
        if (!HasFailure())
            fs::remove_all(dir);
        else
            std::fprintf(stderr, "kept %s\n", dir.c_str());
    }

    // Starts an X server of the given size on a free display.
    void StartX(const std::string& size = "1280x1024") { StartServer(xvfb, size, display); }

    void StartServer(Child& server, const std::string& size, std::string& name) {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        ASSERT_TRUE(server.Start(
            {"Xvfb", "-displayfd", "3", "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"},
            {"PATH=" + std::string(std::getenv("PATH"))}, dir + "/xvfb.out", dir + "/xvfb.err", fds[1]));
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
        ASSERT_NE(number.find('\n'), std::string::npos)
            << "Xvfb gave no display: " << ReadFile(dir + "/xvfb.err");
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
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(std::hash<std::string>{}(key)));
        return "tonlark-" + what + "-" + hash;
    }

    // Starts a JACK server (argv, its "--name" in it) with the dummy driver. While the
    // JACK library's table of servers is full (other tests' servers on this machine), the
    // server ends at once saying so: the start is tried again for up to 30 s.
    //
    // The tests with a JACK server take turns, machine-wide, for the whole test: the JACK
    // library names a client's own socket after the client and the user alone, not the
    // server, so two organs ("Tonlark-EO") on two servers at once take each other's.
    bool StartJackServer(Child& jack, const std::vector<std::string>& argv,
                         const std::vector<std::string>& env, const std::string& log) {
        if (!TakeJackTurn()) return false;
        for (const auto end = Clock::now() + 30s;;) {
            if (!jack.Start(argv, Environment(env), log + ".out", log + ".err")) return false;
            const std::optional<int> ended = jack.Wait(1000ms);
            if (!ended) return true;  // it runs
            if (ReadFile(log + ".err").find("Too many servers") == std::string::npos || Clock::now() >= end)
                return false;
            std::this_thread::sleep_for(500ms);
        }
    }

    // A test's JACK server named server: the dummy driver at 48 kHz, periods of
    // periodFrames, no real-time scheduling (a test machine may not allow it).
    static std::vector<std::string> DummyJackd(const std::string& server, int periodFrames) {
        return {"jackd", "--no-realtime", "--timeout", "10000", "--name", server,
                "-d",    "dummy",         "-r",        "48000", "-p",     std::to_string(periodFrames)};
    }

    // The environment of a test's JACK server and its clients: the server named, never one
    // started by the JACK library itself, no audio device reserved.
    static std::vector<std::string> JackEnvironment(const std::string& server) {
        return {"JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1", "JACK_NO_AUDIO_RESERVATION=1"};
    }

    // Waits (at most two minutes) until no other test on this machine holds a JACK turn,
    // then holds it until the test ends.
    bool TakeJackTurn() {
        if (jackTurn >= 0) return true;
        jackTurn = open("/tmp/tonlark-desktop-jack.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (jackTurn < 0) return false;
        for (const auto end = Clock::now() + 120s; flock(jackTurn, LOCK_EX | LOCK_NB) != 0;) {
            if (Clock::now() >= end) {
                std::fprintf(stderr, "another test held the JACK turn for two minutes\n");
                return false;
            }
            std::this_thread::sleep_for(100ms);
        }
        return true;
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
            if (eq == std::string::npos)
                env.erase(e);  // a bare name removes the variable
            else
                env[e.substr(0, eq)] = e.substr(eq + 1);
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
            const std::string ids = Run({"xdotool", "search", "--onlyvisible", "--name", "^Tonlark-EO$"},
                                        &status);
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
                            problems << "screen " << x << "," << y << " (+" << dx << ",+" << dy << "): want "
                                     << int(want[0]) << "," << int(want[1]) << "," << int(want[2]) << " got "
                                     << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << "\n";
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
    int jackTurn = -1;  // the machine-wide JACK turn, held from the server's start to the test's end
};

}  // namespace desktop
