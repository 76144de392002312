// The cross-process single-instance lock and its headless seams.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/headless/HeadlessBackend.h"
#include "platform/kernel/CloseSignals.h"
#include "platform/kernel/HelpLauncher.h"
#include "platform/kernel/SingleInstance.h"
#include "platform/kernel/System.h"
#include "platform/kernel/WavWriter.h"
#include "platform/kernel/WaveOut.h"
#include "tests/platform/kernel/KernelTestSupport.h"

namespace plat {
namespace {

using kerneltest::FreshFolder;
using kerneltest::InChild;

// The second object is gone before the first one looks, so a raise request has to outlast its
// sender. It is taken from the first object by asking, and taking it clears it.
TEST(SingleInstance, SecondStartFindsTheFirstAndAsksItToRaise) {
    std::string folder = FreshFolder("instance");
    SingleInstance first(folder, "organ");
    ASSERT_EQ(first.Claim(), SingleInstance::ClaimResult::First);
    EXPECT_EQ(first.Claim(), SingleInstance::ClaimResult::First) << "claiming again is harmless";
    // Nobody has asked yet, so the request found further down can only come from the second start.
    EXPECT_FALSE(first.TakeRaiseRequest());

    // The lock is per open file, so a second object in this process stands for a second
    // start as well as another process would.
    {
        SingleInstance second(folder, "organ");
        EXPECT_EQ(second.Claim(), SingleInstance::ClaimResult::Other);
        EXPECT_TRUE(second.AskToRaise());
    }
    EXPECT_TRUE(first.TakeRaiseRequest());
    EXPECT_FALSE(first.TakeRaiseRequest()) << "one request, one raise";
}

// A flock lock goes when the last descriptor of its open file is closed, which the kernel does for
// a process that dies; the socket's name stays in the folder. The next start must therefore get
// the lock and also cope with the leftover name, since bind refuses a path that exists.
TEST(SingleInstance, LockOfACrashedInstanceNeverBlocks) {
    std::string folder = FreshFolder("crash");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Takes the lock and dies without any clean-up, leaving lock file and socket behind.
        auto* holder = new SingleInstance(folder, "organ");
        // _exit runs no destructors or exit handlers, and the holder is never deleted. The status
        // tells the parent whether the claim had worked.
        _exit(holder->Claim() == SingleInstance::ClaimResult::First ? 0 : 1);
    }
    int status = 0;
    // Until the child has ended its lock may still be held, and the next claim could answer Other.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat info {};
    ASSERT_EQ(stat((folder + "/organ.sock").c_str(), &info), 0) << "stale socket left behind";

    SingleInstance next(folder, "organ");
    EXPECT_EQ(next.Claim(), SingleInstance::ClaimResult::First);
    // Other shows that the new holder really keeps the lock, and did not merely get past the old
    // files.
    SingleInstance later(folder, "organ");
    EXPECT_EQ(later.Claim(), SingleInstance::ClaimResult::Other);
    EXPECT_TRUE(later.AskToRaise()) << "the new holder listens on a fresh socket";
    EXPECT_TRUE(next.TakeRaiseRequest());
}

TEST(SingleInstance, FilesOfOtherUsersOrInSharedFoldersAreNotTrusted) {
    // A folder anyone may write to: whatever lies there, our start finds no other instance.
    const std::string shared = FreshFolder("shared");
    // mkdtemp makes folders with mode 0700, so the shared kind has to be set by hand.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    SingleInstance inShared(shared, "organ");
    EXPECT_EQ(inShared.Claim(), SingleInstance::ClaimResult::Failed);
    EXPECT_FALSE(inShared.AskToRaise()) << "nothing listens there for us";

    if (geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
    constexpr uid_t Other = 65534;
    // Another user's lock, held, in our private folder: not ours, so not an instance.
    const std::string folder = FreshFolder("foreign");
    const std::string lock = folder + "/organ.lock";
    const int held = open(lock.c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(fchown(held, Other, Other), 0);
    // The lock is really held, through an open file of its own, so a claim that went by flock
    // alone would answer Other. Failed shows that the owner of the file counts too.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    SingleInstance mine(folder, "organ");
    EXPECT_EQ(mine.Claim(), SingleInstance::ClaimResult::Failed);
    close(held);

    // A listener of another user gets no raise request from us.
    const std::string listening = FreshFolder("listener");
    const std::string sockPath = listening + "/organ.sock";
    // Through ready the child says that it listens; done keeps it alive until the parent has
    // asked. Without the first the parent could ask too early and get its false for the wrong
    // reason.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child must drop its own copy of this write end, or its read from done would never
        // see the end of the pipe.
        close(done[1]);
        close(ready[0]);
        // The order below matters: bind needs root, as the folder has mode 0700 and the other user
        // could not create the socket in it, and setgid must come before setuid, which gives up
        // the right to change groups.
        const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, sockPath.c_str());
        // The credentials a client sees are the listener's when it called listen.
        if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || setgid(Other) != 0 ||
            setuid(Other) != 0 || listen(sock, 4) != 0) {
            _exit(1);
        }
        [[maybe_unused]] ssize_t w = write(ready[1], "x", 1);
        char c;
        [[maybe_unused]] ssize_t r = read(done[0], &c, 1);  // until the parent is done
        _exit(0);
    }
    // With the parent's copy closed, a child that fails before writing ends the pipe: the read
    // below returns 0 and the assertion fails instead of waiting forever.
    close(ready[1]);
    close(done[0]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "the listener did not start";
    SingleInstance asking(listening, "organ");
    EXPECT_FALSE(asking.AskToRaise());
    // No byte is sent: closing the pipe ends the child's read. It must come before waitpid, or
    // parent and child would wait for each other.
    close(done[1]);
    close(ready[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The choice goes from the runtime folder to one named after the user in the temporary folder,
// then to the fallback passed as third argument, and last to an empty string. The note stays empty
// as long as one of the first two serves.
TEST(SingleInstance, FolderIsTheRuntimeOneOnlyWhenItIsPrivate) {
    const std::string runtime = FreshFolder("runtime");
    const std::string temporary = FreshFolder("tmp");
    const std::string own = temporary + "/tonlark-eo-" + std::to_string(geteuid());
    std::string note;
    EXPECT_EQ(InstanceDirectory(runtime.c_str(), temporary.c_str(), "", note), runtime);
    EXPECT_EQ(note, "");

    struct Case {
        const char* name;
        const char* runtime;
    };
    const std::string sharedRuntime = FreshFolder("runtime_shared");
    ASSERT_EQ(chmod(sharedRuntime.c_str(), 01777), 0);
    const std::string readable = FreshFolder("runtime_readable");
    ASSERT_EQ(chmod(readable.c_str(), 0755), 0);
    const Case cases[] = {
        {"shared", sharedRuntime.c_str()}, {"readable by others", readable.c_str()},   {"unset", nullptr},
        {"relative", "run/user"},          {"missing", "/nonexistent-runtime-folder"},
    };
    // The first round finds no folder at own and has it made; the later rounds must accept the one
    // already there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InstanceDirectory(c.runtime, temporary.c_str(), "", note), own);
        EXPECT_EQ(note, "");
        struct stat info {};
        // lstat does not follow a link, so a link at this path would fail the folder check.
        ASSERT_EQ(lstat(own.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    // Made by someone else first: a link (even to a private folder of ours) or another
    // user's folder is refused, said, and the fallback folder of ours is used instead, made
    // private; without one there is no folder.
    const std::string fallback = FreshFolder("state");
    // mkdtemp already gave 0700; opening the folder up first proves that the 0700 found below was
    // set by InstanceDirectory.
    ASSERT_EQ(chmod(fallback.c_str(), 0755), 0);
    struct Squat {
        const char* name;
        std::function<bool()> plant;
        const char* why;
    };
    const Squat squats[] = {
        {"a link", [&] { return symlink(runtime.c_str(), own.c_str()) == 0; }, "is a symbolic link"},
        {"another user's folder",
         [&] {
             return geteuid() == 0 && mkdir(own.c_str(), 0700) == 0 && chown(own.c_str(), 65534, 65534) == 0;
         },
         "belongs to another user"},
    };
    for (const Squat& squat : squats) {
        SCOPED_TRACE(squat.name);
        // Clears what the round before left: rmdir removes the empty folder of the loop above, but
        // fails on the planted link, which unlink then removes.
        ASSERT_EQ(rmdir(own.c_str()) == 0 || unlink(own.c_str()) == 0, true);
        if (!squat.plant()) {
            std::cout << "skipped, needs root: " << squat.name << "\n";
            continue;
        }
        EXPECT_EQ(InstanceDirectory(sharedRuntime.c_str(), temporary.c_str(), fallback, note), fallback);
        EXPECT_EQ(note, "the folder '" + own + "' " + squat.why + "; the single-instance lock is kept in '" +
                            fallback + "' instead");
        struct stat info {};
        ASSERT_EQ(stat(fallback.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // The same obstacle with no fallback: the result is empty, and the note is replaced, not
        // added to.
        EXPECT_EQ(InstanceDirectory(sharedRuntime.c_str(), temporary.c_str(), "", note), "");
        EXPECT_EQ(note, "the folder '" + own + "' " + squat.why +
                            "; a second organ started now will not find this one");
    }
}

TEST(SingleInstance, EachDisplayHasItsOwnName) {
    struct Case {
        std::string scope;
        std::string name;
    };
    // The scope follows the base name after a dash. A slash becomes %2F and a space %20, while
    // colons and dots stay; a raw slash would split the name when it is used as a file name.
    const Case cases[] = {
        {"", "tonlark-eo"},
        {"x11-:0", "tonlark-eo-x11-:0"},
        {"x11-localhost:10.0", "tonlark-eo-x11-localhost:10.0"},
        {"wayland-wayland-1", "tonlark-eo-wayland-wayland-1"},
        {"x11-/tmp/a b", "tonlark-eo-x11-%2Ftmp%2Fa%20b"},
    };
    for (const Case& c : cases) EXPECT_EQ(InstanceName(c.scope), c.name) << c.scope;
    // A long scope becomes a short name of its own.
    const std::string longA = "x11-" + std::string(200, 'a'), longB = "x11-" + std::string(200, 'b');
    // Written out, this name would have 11 + 204 = 215 characters. It becomes part of the socket's
    // path, and a Unix socket address has room for only about a hundred.
    EXPECT_LE(InstanceName(longA).size(), 40u);
    EXPECT_NE(InstanceName(longA), InstanceName(longB));

    // Two displays in one folder: two first instances.
    const std::string folder = FreshFolder("displays");
    SingleInstance one(folder, InstanceName("x11-:1")), two(folder, InstanceName("x11-:2"));
    EXPECT_EQ(one.Claim(), SingleInstance::ClaimResult::First);
    EXPECT_EQ(two.Claim(), SingleInstance::ClaimResult::First);
}

// The free functions act on the backend set last, so one process can play both starts by
// switching. The backends are locals, hence the reset to nullptr before they go.
TEST(SingleInstance, HeadlessSeams) {
    HeadlessBackend alone;
    SetBackend(&alone);
    EXPECT_FALSE(OtherInstanceRunning()) << "each headless run is its own world";
    SetBackend(nullptr);

    HeadlessOptions pretend;
    // The flag alone makes another instance appear, with no folder given; the request is just
    // counted.
    pretend.faults.otherInstance = true;
    HeadlessBackend second(pretend);
    SetBackend(&second);
    EXPECT_TRUE(OtherInstanceRunning());
    EXPECT_TRUE(RaiseOtherInstance());
    EXPECT_EQ(second.RaiseRequestsSent(), 1u);
    SetBackend(nullptr);

    std::string folder = FreshFolder("seam");
    HeadlessOptions shared;
    // With one folder for both backends they meet as two starts would, and the order of asking
    // decides who is first.
    shared.instanceDirectory = folder;
    HeadlessBackend firstRun(shared);
    HeadlessBackend secondRun(shared);
    SetBackend(&firstRun);
    EXPECT_FALSE(OtherInstanceRunning());
    SetBackend(&secondRun);
    EXPECT_TRUE(OtherInstanceRunning());
    EXPECT_TRUE(RaiseOtherInstance());
    SetBackend(&firstRun);
    // The request reaches the first run as an ordinary input event, ahead of anything else in its
    // queue.
    RawInput input;
    ASSERT_TRUE(firstRun.PollInput(input));
    EXPECT_EQ(input.kind, RawInputKind::RaiseRequest);
    SetBackend(nullptr);
}

}  // namespace
}  // namespace plat
