// The script as the program reads it: endless and oversized sources, sources that cannot be
// read, bytes that are no text, the line ends and byte-order mark of other editors, and the
// points of `pen` and `tap`, which are the drawing control's pixels anywhere on the screen.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/Harness.h"

extern char** environ;

namespace {

using namespace harness;

// Runs a shell command in the sandbox with "$P" the program and "$D" the sandbox, the
// program's folders inside it; the command must bound itself (timeout). Standard error and
// the exit status of the command's last program come back.
Outcome Shell(const Sandbox& box, const std::string& command) {
    const std::string errPath = box.Path("stderr.txt");
    const std::string script = "cd \"$D\" && " + command + " 2>\"$D/stderr.txt\"";
    std::vector<std::string> argStore{"/bin/sh", "-c", script};
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_", 0) != 0 && entry.rfind("TONLARK_", 0) != 0) envStore.push_back(entry);
    }
    envStore.push_back("P=" + std::string(TONLARK_PROGRAM));
    envStore.push_back("D=" + box.dir);
    envStore.push_back("XDG_STATE_HOME=" + box.Path("state"));
    envStore.push_back("XDG_RUNTIME_DIR=" + box.Path("runtime"));
    std::vector<char*> argv, envp;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    Outcome run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        ADD_FAILURE() << "cannot start the shell";
        return run;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.timedOut = run.status == 124 || run.status == 137;
    run.err = ReadFile(errPath);
    return run;
}

// Sources without an end, or that are no script at all, are refused with status 2 and a
// message, promptly, before the program starts (no log, no recording).
TEST(ScriptSource, EndlessUnreadableAndBinarySourcesAreRefused) {
    const std::string run =
        "timeout -s KILL 60 \"$P\" --headless --log \"$D/log.txt\" --record \"$D/rec.wav\" --script";
    const struct {
        const char* name;
        std::string command;
        std::string message;
    } cases[] = {
        {"endless zeros", run + " /dev/zero", "tonlark-eo: /dev/zero: line 1: a NUL byte at column 1"},
        {"endless line", "tr '\\0' 'w' </dev/zero | " + run + " -",
         "tonlark-eo: standard input: line 1: longer than 8192 bytes"},
        {"a folder as input", run + " - <\"$D/state\"",
         "tonlark-eo: cannot read the script from standard input (Is a directory)"},
        {"closed input", run + " - <&-",
         "tonlark-eo: cannot read the script from standard input (Bad file descriptor)"},
        {"a folder as file", run + " \"$D/state\"", "(Is a directory)"},
        {"a NUL in a name", "printf 'wait 1\\nscreenshot a.png\\0.txt\\n' | " + run + " -",
         "tonlark-eo: standard input: line 2: a NUL byte at column 17 (a script is text)"},
        {"a huge word", "{ printf 'wait '; head -c 8000 /dev/zero | tr '\\0' 7; } | " + run + " -",
         "tonlark-eo: standard input: line 1: '7777777777777777777777777777777777777777...' is not a number\n"},
        {"control characters", "printf 'key \\033[2J\\033]0;x\\007\\n' | " + run + " -",
         "tonlark-eo: standard input: line 1: unknown key '\\x1B[2J\\x1B]0;x\\x07' (ctrl+"},
    };
    for (const auto& c : cases) {
        Sandbox box(std::string("-") + c.name);
        const auto start = std::chrono::steady_clock::now();
        const Outcome result = Shell(box, c.command);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        SCOPED_TRACE(::testing::Message() << c.name << ": " << c.command << "\nstderr: " << result.err);
        EXPECT_FALSE(result.timedOut) << "killed after " << seconds << " s";
        EXPECT_EQ(result.status, UsageExit);
        EXPECT_NE(result.err.find(c.message), std::string::npos);
        EXPECT_LT(result.err.size(), 200u) << "one short line";
        EXPECT_EQ(std::count_if(result.err.begin(), result.err.end(),
                                [](char ch) { return (ch >= 0 && ch < 0x20 && ch != '\n') || ch == 0x7F; }),
                  0)
            << "no raw control characters";
        EXPECT_FALSE(box.Exists("log.txt"));
        EXPECT_FALSE(box.Exists("rec.wav"));
        EXPECT_FALSE(box.Exists("a.png"));
    }
}

// Endless short lines are refused once they pass the size limit, holding a few bytes a
// line until then (the sanitizer builds need the longest for this: the time limit is theirs).
TEST(ScriptSource, EndlessLinesEndAtTheSizeLimit) {
    Sandbox box;
    const Outcome result = Shell(
        box, "yes 'wait 0' | timeout -s KILL 100 \"$P\" --headless --log \"$D/log.txt\" --script -");
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, UsageExit);
    EXPECT_EQ(result.err, "tonlark-eo: standard input: the script is larger than 64 MiB\n");
    EXPECT_FALSE(box.Exists("log.txt"));
}

// A script saved by an editor that writes a byte-order mark and CR LF line ends runs as
// written: the screenshot's name carries no CR.
TEST(ScriptSource, ByteOrderMarkAndCrLfAreAccepted) {
    Sandbox box;
    const Outcome run = box.Script("\xEF\xBB\xBFtap 18 101\r\nwait 200\r\nscreenshot shot.png\r\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(box.Exists("shot.png"));
    EXPECT_FALSE(box.Exists("shot.png\r"));
}

// `pen` and `tap` name the drawing control's pixels; every point on the screen is taken
// (a slide up onto the chord panel), every point off it refused.
TEST(ScriptSource, PenPointsAreCheckedOnTheScreen) {
    const struct {
        const char* script;
        int status;
        const char* named;
    } cases[] = {
        {"pen down 100 10\npen move 100 -30\npen up 100 -78\n", 0, ""},
        {"tap 239 241\ntap 0 -78\n", 0, ""},
        {"pen down 10 300\n", UsageExit, "line 1: '300' is out of range (-78 to 241"},
        {"tap 10 -79\n", UsageExit, "line 1: '-79' is out of range (-78 to 241"},
        {"pen move 240 0\n", UsageExit, "line 1: '240' is out of range (0 to 239"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        const Outcome run = box.Script(c.script);
        SCOPED_TRACE(::testing::Message() << c.script << "stderr: " << run.err);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.named), std::string::npos);
    }
}

}  // namespace
