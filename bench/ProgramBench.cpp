// Whole runs of the real program, headless, each timed from before its exec to its exit,
// so the process start is included:
//
//   start-up  exec to first frame: a script of one screenshot, which is taken after the
//             first frame (a screenshot waits for one frame after the last input, and there
//             is none); the time is when the screenshot's file appears in a folder of its
//             own, watched with inotify. Beside it an empty script, exec to exit (it closes
//             right after its first frame), and --version, the program's exec and exit with
//             nothing drawn (the floor that loading and ending the process cost).
//   chords    --seconds of program time (480 by default), a five-note piano chord every
//             600 ms, and the program time over the wall time: "x real time".
//
// Best and median of --runs runs each. Exits 1 when a run of the program fails.
//
//   ProgramBench [--program PATH] [--runs N] [--seconds S]
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Options {
    std::string program = TONLARK_PROGRAM;
    int runs = 20;
    int seconds = 480;
};

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: ProgramBench [--program PATH] [--runs N] [--seconds S]\n"
                 "Times whole headless runs of the program, process start included: exec to\n"
                 "first frame (a screenshot's file appearing), an empty script and --version\n"
                 "to exit, and S seconds of program time with a five-note chord every 600 ms\n"
                 "(default 480; x real time). Best and median of N runs each (default 20).\n");
}

bool Number(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

// Seconds from before the spawn to the reaped exit, or with watched (an inotify descriptor
// watching a folder for IN_CREATE) to the first file made there; negative when the run
// failed or made no file.
double TimedRun(const std::vector<std::string>& args, int watched = -1) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    std::chrono::duration<double> spent{-1.0};
    if (watched >= 0) {
        pollfd ready{watched, POLLIN, 0};
        alignas(inotify_event) char events[4096];
        if (poll(&ready, 1, 10000) == 1 && read(watched, events, sizeof events) > 0)
            spent = std::chrono::steady_clock::now() - start;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (watched < 0) spent = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return spent.count();
}

struct Figures {
    double best = 0;
    double median = 0;
};

// Runs args runs times; false when one of them failed. With a file, the time is to that
// file's appearing (it is removed after each run).
bool Measure(const std::vector<std::string>& args, int runs, Figures& figures, const std::string& file = "") {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        int watched = -1;
        if (!file.empty()) {
            watched = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
            const std::string folder = file.substr(0, file.rfind('/'));
            if (watched < 0 || inotify_add_watch(watched, folder.c_str(), IN_CREATE) < 0) {
                std::perror("ProgramBench: inotify");
                return false;
            }
        }
        const double t = TimedRun(args, watched);
        if (watched >= 0) {
            close(watched);
            std::remove(file.c_str());
        }
        if (t < 0) {
            std::fprintf(stderr, "ProgramBench: the run failed:");
            for (const std::string& a : args) std::fprintf(stderr, " %s", a.c_str());
            std::fprintf(stderr, "\n");
            return false;
        }
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    figures.best = times.front();
    figures.median = times[times.size() / 2];
    return true;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if (a == "--program" && hasValue) {
            options.program = argv[++i];
        } else if (a == "--runs" && hasValue && Number(argv[i + 1], 1, 10000, options.runs)) {
            ++i;
        } else if (a == "--seconds" && hasValue && Number(argv[i + 1], 1, 100000, options.seconds)) {
            ++i;
        } else {
            std::fprintf(stderr, "ProgramBench: bad argument '%s'\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }
    if (access(options.program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "ProgramBench: no program at '%s'\n", options.program.c_str());
        return 2;
    }

    char folder[] = "/tmp/tonlark-programbench.XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("ProgramBench: mkdtemp");
        return 1;
    }
    const std::string dir = folder;
    const std::string shots = dir + "/shots";
    const std::string shot = shots + "/first.png";
    const std::string first = dir + "/first.txt";
    const std::string empty = dir + "/empty.txt";
    const std::string chords = dir + "/chords.txt";
    const std::string log = dir + "/log.txt";
    std::string script = "select chord 20\n";  // five notes
    for (int ms = 0; ms < options.seconds * 1000; ms += 600) {
        const int wait = std::min(600, options.seconds * 1000 - ms);
        script += "tap 18 179\nwait " + std::to_string(wait) + "\n";
    }
    bool ok = mkdir(shots.c_str(), 0700) == 0 && WriteFile(first, "screenshot " + shot + "\n") &&
              WriteFile(empty, "") && WriteFile(chords, script);
    if (!ok) std::fprintf(stderr, "ProgramBench: cannot write the scripts in %s\n", dir.c_str());

    const std::string& p = options.program;
    Figures frame, start, version, run;
    ok = ok && Measure({p, "--headless", "--script", first, "--log", log}, options.runs, frame, shot);
    ok = ok && Measure({p, "--headless", "--script", empty, "--log", log}, options.runs, start);
    ok = ok && Measure({p, "--version"}, options.runs, version);
    const int chordRuns = std::max(1, std::min(options.runs, 5));
    ok = ok && Measure({p, "--headless", "--script", chords, "--log", log}, chordRuns, run);
    std::remove(first.c_str());
    rmdir(shots.c_str());
    std::remove(empty.c_str());
    std::remove(chords.c_str());
    std::remove(log.c_str());
    rmdir(folder);
    if (!ok) return 1;

    std::printf("program: %s\n", p.c_str());
    std::printf(
        "exec to first frame (its screenshot's file made): best %.2f ms, median %.2f ms "
        "(%d runs)\n",
        frame.best * 1e3, frame.median * 1e3, options.runs);
    std::printf("empty script, exec to exit: best %.2f ms, median %.2f ms\n", start.best * 1e3,
                start.median * 1e3);
    std::printf("--version, exec to exit (the process floor): best %.2f ms, median %.2f ms\n",
                version.best * 1e3, version.median * 1e3);
    std::printf(
        "chords, %d s of program time: best %.3f s = %.0fx real time, "
        "median %.3f s = %.0fx real time (%d runs)\n",
        options.seconds, run.best, options.seconds / run.best, run.median, options.seconds / run.median,
        chordRuns);
    return 0;
}
