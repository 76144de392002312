// The kernel's own parts: the PCM format record, the wave-out argument checks, the WAV
// writer, the state folder and the cross-process single-instance lock.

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

namespace plat {
namespace {

// mkdtemp overwrites the six X characters in place, so the returned string is the real, unique
// path. It creates the folder with mode 0700, which the lock tests below rely on when they need a
// private folder. A failure is recorded but doesn't stop the test, because ASSERT can't be used in
// a function that returns a value.
std::string FreshFolder(const std::string& name) {
    std::string path = ::testing::TempDir() + "kernel_" + name + "_XXXXXX";
    EXPECT_NE(mkdtemp(path.data()), nullptr);
    return path;
}

TEST(PcmFormat, RecordIsTheEighteenLittleEndianBytes) {
    PcmFormat format = MakePcmFormat(22050);
    // 22050 is 0x5622, stored as 22 56. Mono 16-bit makes blocks of 2 bytes, so the byte rate is
    // 44100, 0xAC44, stored as 44 AC. The comparison is on raw memory, so field order, field width
    // and the absence of padding within these 18 bytes all matter.
    const unsigned char expected[18] = {0x01, 0x00, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00, 0x44,
                                        0xAC, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(&format, expected, sizeof expected), 0);
    EXPECT_TRUE(IsPlayableFormat(format));
}

TEST(PcmFormat, OnlyConsistentPcmIsPlayable) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer. Each one gets a valid
        // mono 16-bit record at 22050 Hz and either breaks a single field or replaces the whole
        // record. The alignment case, for example, sets 4 where one 2-byte channel needs 2.
        void (*change)(PcmFormat&);
        bool playable;
    };
    const Case cases[] = {
        {"stereo 16-bit", [](PcmFormat& f) { f = MakePcmFormat(44100, 2); }, true},
        {"mono 8-bit", [](PcmFormat& f) { f = MakePcmFormat(8000, 1, 8); }, true},
        {"not PCM", [](PcmFormat& f) { f.formatTag = 3; }, false},
        {"no channels", [](PcmFormat& f) { f = MakePcmFormat(22050, 0); }, false},
        {"24-bit", [](PcmFormat& f) { f = MakePcmFormat(22050, 1, 24); }, false},
        {"rate 0", [](PcmFormat& f) { f = MakePcmFormat(0); }, false},
        {"wrong block alignment", [](PcmFormat& f) { f.blockAlign = 4; }, false},
        {"wrong byte rate", [](PcmFormat& f) { f.averageBytesPerSecond = 22050; }, false},
    };
    for (const Case& c : cases) {
        PcmFormat format = MakePcmFormat(22050);
        c.change(format);
        EXPECT_EQ(IsPlayableFormat(format), c.playable) << c.what;
    }
}

// The WaveOut test reads the state from the return codes and the header flags alone, so nothing
// has to happen here.
void IgnoreCallback(WaveOutHandle, uint32_t, void*, WaveHeader*) {}

TEST(WaveOut, ArgumentsAndHeaderStatesAreChecked) {
    // The handle starts as a non-null junk value, so the null check after the failed open proves
    // that WaveOutOpen cleared it.
    WaveOutHandle device = reinterpret_cast<WaveOutHandle>(&device);
    EXPECT_EQ(WaveOutOpen(&device, MakePcmFormat(22050), IgnoreCallback, nullptr),
              WaveErrorNoDevice)
        << "no backend, no device";
    EXPECT_EQ(device, nullptr);

    HeadlessBackend backend;
    SetBackend(&backend);
    PcmFormat bad = MakePcmFormat(22050);
    // Only the sample size changes. The block alignment and byte rate still describe 16 bits, so
    // the record is inconsistent as well as of an unsupported size.
    bad.bitsPerSample = 12;
    EXPECT_EQ(WaveOutOpen(&device, bad, IgnoreCallback, nullptr), WaveErrorBadFormat);
    ASSERT_EQ(WaveOutOpen(&device, MakePcmFormat(22050), IgnoreCallback, nullptr), WaveOk);

    int16_t samples[8] = {};
    WaveHeader header;
    header.data = reinterpret_cast<char*>(samples);
    header.length = 3;  // not a whole number of 2-byte blocks
    EXPECT_EQ(WaveOutPrepare(device, &header), WaveErrorBadParameter);
    header.length = sizeof samples;
    // The length is valid now, but the earlier prepare was refused and must have left the header
    // unprepared.
    EXPECT_EQ(WaveOutWrite(device, &header), WaveErrorUnprepared);
    EXPECT_EQ(WaveOutPrepare(device, &header), WaveOk);
    EXPECT_EQ(WaveOutWrite(device, &header), WaveOk);
    EXPECT_EQ(header.flags, WaveHeaderPrepared | WaveHeaderQueued);
    // While a header is queued it belongs to the device: writing it again, unpreparing it and
    // closing the device are all refused, and none of these attempts may change its state.
    EXPECT_EQ(WaveOutWrite(device, &header), WaveErrorStillPlaying) << "queued twice";
    EXPECT_EQ(WaveOutUnprepare(device, &header), WaveErrorStillPlaying);
    EXPECT_EQ(WaveOutClose(device), WaveErrorStillPlaying);
    // Reset hands the queued header back: Queued goes, Done appears and Prepared stays. Only then
    // can the header be unprepared and the device closed, so this order is the required shutdown
    // sequence.
    EXPECT_EQ(WaveOutReset(device), WaveOk);
    EXPECT_EQ(header.flags, WaveHeaderPrepared | WaveHeaderDone);
    EXPECT_EQ(WaveOutUnprepare(device, &header), WaveOk);
    EXPECT_EQ(WaveOutClose(device), WaveOk);

    // A closed device is a stale handle, never followed.
    EXPECT_EQ(WaveOutWrite(device, &header), WaveErrorBadHandle);
    EXPECT_EQ(WaveOutReset(device), WaveErrorBadHandle);
    EXPECT_EQ(WaveOutClose(device), WaveErrorBadHandle);
    // The backend is a local object, so it is detached before it goes out of scope.
    SetBackend(nullptr);
}

TEST(WavWriter, HeaderFollowsTheDataAndSurvivesAFailedStart) {
    const std::string path = ::testing::TempDir() + "kernel_writer.wav";
    WavWriter writer;
    ASSERT_TRUE(writer.Open(path, MakePcmFormat(8000, 2)));
    // Two stereo frames of 4 bytes each, 8 data bytes in all.
    const int16_t frames[4] = {1, -1, 2, -2};
    ASSERT_TRUE(writer.Append(frames, sizeof frames));
    ASSERT_TRUE(writer.Close());
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    // The sizes follow from those 8 bytes: the RIFF size is 36 + 8 = 44 and the data size is 8, so
    // the file has 44 + 8 = 52 bytes. 8000 Hz is 0x1F40, and with 4-byte frames the byte rate is
    // 32000, 0x7D00.
    const unsigned char header[44] = {
        'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        16, 0, 0, 0, 1, 0, 2, 0, 0x40, 0x1F, 0, 0, 0x00, 0x7D, 0, 0,
        4, 0, 16, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0};
    ASSERT_EQ(bytes.size(), 52u);
    EXPECT_EQ(std::memcmp(bytes.data(), header, 44), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 44, frames, 8), 0);

    // The same writer is opened again on a path whose parent folder doesn't exist. The open must
    // fail without creating that folder's file, and the following Append must fail cleanly instead
    // of writing through the earlier, closed recording.
    EXPECT_FALSE(writer.Open(FreshFolder("wav") + "/missing/x.wav", MakePcmFormat(8000)));
    EXPECT_FALSE(writer.Append(frames, sizeof frames));
}

// The header follows the data each time the buffer goes to the disk: a program killed
// while it records leaves a file whose header says what it holds.
TEST(WavWriter, HeaderIsPutRightWheneverTheBufferGoesToTheDisk) {
    const std::string path = FreshFolder("killed") + "/rec.wav";
    WavWriter writer;
    ASSERT_TRUE(writer.Open(path, MakePcmFormat(22050)));
    std::vector<unsigned char> sound(200000, 0x11);
    ASSERT_TRUE(writer.Append(sound.data(), sound.size()));
    // Read as another program would, while the writer is still open.
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(bytes.size(), 44u + 65536);
    const uint32_t data = bytes[40] | bytes[41] << 8 | bytes[42] << 16 | static_cast<uint32_t>(bytes[43]) << 24;
    const uint32_t riff = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
    EXPECT_EQ(data, bytes.size() - 44);
    EXPECT_EQ(riff, bytes.size() - 8);
    EXPECT_TRUE(writer.Close());
}

// A recording claimed before the start keeps what the file held until it opens, holds the
// file against a second writer meanwhile, and one that never opens removes the file it made.
TEST(WavWriter, ClaimHoldsTheFileAndAnUnusedOneLeavesNothing) {
    const std::string folder = FreshFolder("claim");
    const std::string kept = folder + "/kept.wav", made = folder + "/made.wav";
    std::ofstream(kept) << "keep me\n";
    std::string why;
    {
        WavWriter first, second;
        ASSERT_TRUE(first.Claim(kept, why)) << why;
        EXPECT_FALSE(second.Claim(kept, why));
        EXPECT_EQ(why, "another program is writing it");
        std::ifstream in(kept);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me\n");
        ASSERT_TRUE(first.Claim(made, why)) << why;  // lets the first go
        EXPECT_TRUE(second.Claim(kept, why)) << why;
        EXPECT_TRUE(second.Open(kept, MakePcmFormat(8000)));
    }
    struct stat st {};
    EXPECT_NE(stat(made.c_str(), &st), 0) << "an unused claim left its file";
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 44) << "the opened claim holds the recording";
}

// A disk that stops taking data, or the size limit of a WAV file: the file keeps the whole
// frames that reached it, its header says exactly that, and the problem is reported once.
TEST(WavWriter, KeepsWhatReachedTheDiskAsAValidFileAndReportsOnce) {
    const struct {
        const char* what;
        // The two count differently: space covers the whole file including its 44-byte header,
        // while limit covers sound data only. A space of 44 + 100003 therefore leaves 100003 data
        // bytes, cut to 100000 by the 4-byte frame, and a limit of 50003 is cut to 50000.
        uint64_t space, limit;   // the test seams; 0: none
        size_t keptBytes;        // data bytes left in the file
        const char* problem;     // part of the one report; nullptr: none
    } cases[] = {
        {"the disk takes it all", 0, 0, 3 * 70000, nullptr},
        // The second append fills the buffer, whose write stops three bytes into a frame.
        {"the disk fills during a write, inside a frame", 44 + 100003, 0, 100000, "No space left on device"},
        {"the disk takes only the header", 44, 0, 0, "No space left on device"},
        {"the size limit, inside a frame", 0, 50003, 50000, "has reached the 4 GiB a WAV file can hold"},
    };
    std::vector<unsigned char> sound(3 * 70000);
    // i * 7 alone would repeat every 256 bytes. The added i / 251 breaks that, so a block written
    // at the wrong place shows up: byte 0 is 0, but byte 256 is 1792 + 1, which is 1 after the
    // cast.
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<unsigned char>(i * 7 + i / 251);
    // All cases record to this one path, so each Open also has to discard the previous file. The
    // first case leaves 210044 bytes, and leftovers would break the size check of the next.
    const std::string path = FreshFolder("limits") + "/rec.wav";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> reports;
        {
            // The inner block destroys the writer before the file and the reports are examined, so
            // a second report made by the destructor would be counted too. The list is declared
            // outside because the callback refers to it.
            WavWriter writer([&](const std::string& text) { reports.push_back(text); });
            writer.SetTestLimits(c.space, c.limit);
            ASSERT_TRUE(writer.Open(path, MakePcmFormat(8000, 2)));  // 4-byte frames
            bool ok = true;
            // Append stands left of && so that it still runs after an earlier failure. The later
            // calls must neither add data nor report the problem again.
            for (int i = 0; i < 3; ++i) ok = writer.Append(sound.data() + i * 70000, 70000) && ok;
            EXPECT_EQ(ok, c.problem == nullptr);
            // Close has to return false for a failure that happened in an earlier Append, and
            // Failed must still tell of it after the close.
            EXPECT_EQ(writer.Close(), c.problem == nullptr);
            EXPECT_EQ(writer.Failed(), c.problem != nullptr);
        }
        std::ifstream in(path, std::ios::binary);
        std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
        // A fatal check, because the lines below index into the header and would read past the end
        // of a shorter file.
        ASSERT_EQ(bytes.size(), 44 + c.keptBytes);
        // The top byte is made unsigned before its shift, since a value of 128 or more shifted by
        // 24 doesn't fit a signed int. The lower three bytes fit without a cast.
        auto le32 = [&](size_t at) {
            return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
        };
        // Offset 4 holds the RIFF size, which counts everything after its own field: 36 header
        // bytes plus the data, so 100036 for 100000 bytes kept. Offset 40 holds the data size
        // alone.
        EXPECT_EQ(le32(4), 36 + c.keptBytes);
        EXPECT_EQ(le32(40), c.keptBytes);
        // What was kept must be an unbroken prefix of the sound. The size check above guarantees
        // that sound is at least as long as the range compared.
        EXPECT_TRUE(std::equal(bytes.begin() + 44, bytes.end(), sound.begin()));
        if (c.problem) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_NE(reports[0].find(c.problem), std::string::npos) << reports[0];
            EXPECT_NE(reports[0].find(path), std::string::npos) << reports[0];
        } else {
            // The message is built only when the expectation fails, and then the list has a first
            // element.
            EXPECT_TRUE(reports.empty()) << reports.front();
        }
    }
}

// The writer takes a regular file or the null device; a FIFO (with a reader or without) or
// a folder is refused at once, and nothing waits.
TEST(WavWriter, OpensOnlyAFileOrTheNullDevice) {
    const std::string folder = FreshFolder("kinds");
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening the reading end with O_NONBLOCK returns at once even without a writer. With this
    // reader present, opening the FIFO for writing would succeed, so the refusal has to come from
    // the file's type and not from a failed open.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const struct {
        std::string path;
        const char* problem;  // nullptr: taken
    } cases[] = {
        {"/dev/null", nullptr},
        {folder + "/new.wav", nullptr},
        {fifo, "it is a FIFO, not a regular file"},
        {folder, "it is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> reports;
        WavWriter writer([&](const std::string& text) { reports.push_back(text); });
        EXPECT_EQ(writer.Open(c.path, MakePcmFormat(8000)), c.problem == nullptr);
        const int16_t frames[2] = {1, -1};
        // After a refused Open, both Append and Close return false but stay silent: the list must
        // still hold just the one report from Open.
        EXPECT_EQ(writer.Append(frames, sizeof frames), c.problem == nullptr);
        EXPECT_EQ(writer.Close(), c.problem == nullptr);
        if (c.problem) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0], "cannot write the recording '" + c.path + "': " + c.problem);
        } else {
            EXPECT_TRUE(reports.empty());
        }
    }
    if (reader >= 0) {
        char byte;
        // Zero means no writer is connected, and -1 that nothing is there to read. Only a positive
        // count would show that bytes got into the FIFO.
        EXPECT_LE(read(reader, &byte, 1), 0) << "something was written into the FIFO";
        close(reader);
    }
}

TEST(StateDirectory, FollowsXdgStateHomeAndIsPrivate) {
    const char* saved = std::getenv("XDG_STATE_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. From then on the
    // pointer serves only to tell an unset variable from a set one when restoring.
    std::string savedValue = saved ? saved : "";
    // Neither of the last two folders exists yet, so StateDirectory has to create the whole chain.
    // The checks below look at the disk, not just at the returned string.
    std::string base = FreshFolder("state") + "/deeper/state";
    setenv("XDG_STATE_HOME", base.c_str(), 1);
    EXPECT_EQ(StateDirectory(), base + "/tonlark-eo");
    struct stat info {};
    ASSERT_EQ(stat((base + "/tonlark-eo").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A relative value is not a place: the home folder's default is used instead.
    setenv("XDG_STATE_HOME", "relative/state", 1);
    // HOME points to a fresh folder for this step, so the default path is created there and not in
    // the real home folder.
    std::string home = FreshFolder("home");
    const char* savedHome = std::getenv("HOME");
    std::string savedHomeValue = savedHome ? savedHome : "";
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(StateDirectory(), home + "/.local/state/tonlark-eo");
    setenv("HOME", savedHomeValue.c_str(), 1);
    if (saved) {
        setenv("XDG_STATE_HOME", savedValue.c_str(), 1);
    } else {
        unsetenv("XDG_STATE_HOME");
    }
}

// Runs body in a child process and returns how it ended: its exit status, or 128 + the
// signal that ended it.
template <typename Body>
int InChild(Body body) {
    const pid_t child = fork();
    // _exit skips the exit handlers and the flushing of buffers inherited from the test program,
    // which would otherwise run a second time in the child.
    if (child == 0) _exit(body());
    int raw = 0;
    // -1 means that the fork or the wait failed. It can't be confused with a real result, as those
    // are never negative.
    if (child < 0 || waitpid(child, &raw, 0) != child) return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

TEST(CloseSignals, BurstIsOneRequestAndOnlyALateSignalForcesTheEnd) {
    // Within the grace every signal is a request; a burst of them is one request.
    EXPECT_EQ(InChild([] {
        // Signal handlers belong to the whole process and one case below ends it, so each scenario
        // runs in its own child. The grace here is large enough for all the raises to fall inside
        // it. The different return values show which step went wrong.
        InstallCloseSignals(60'000);
        if (CloseSignalWaiting() || TakeCloseSignal()) return 1;
        // raise returns only after the handler has run, so the state can be checked directly
        // without waiting.
        for (int sig : {SIGTERM, SIGTERM, SIGHUP, SIGINT, SIGTERM}) raise(sig);
        // Asking whether a signal waits doesn't consume it, but taking it does. After that both
        // calls must say no until the SIGHUP below makes a new request.
        if (!CloseSignalWaiting() || !TakeCloseSignal()) return 2;
        if (CloseSignalWaiting() || TakeCloseSignal()) return 3;
        raise(SIGHUP);
        return TakeCloseSignal() ? 0 : 4;
    }), 0);
    // Past the grace (none here) the next signal ends the program by that signal.
    EXPECT_EQ(InChild([] {
        InstallCloseSignals(0);
        raise(SIGHUP);
        // Even with no grace the first signal is still a request. The second has to end the child
        // inside raise, so the return of 2 is reached only if it survived.
        if (!TakeCloseSignal()) return 1;
        raise(SIGTERM);
        return 2;
    }), 128 + SIGTERM);
    // Restoring puts back what was there before.
    EXPECT_EQ(InChild([] {
        // Ignoring SIGTERM first gives Restore something other than the default to put back. With
        // the default action the first raise would end the child, and with the handler still
        // installed the second would, as the grace is 0. Neither raise may leave a request behind.
        signal(SIGTERM, SIG_IGN);
        InstallCloseSignals(0);
        RestoreCloseSignals();
        raise(SIGTERM);
        raise(SIGTERM);
        return TakeCloseSignal() ? 1 : 0;
    }), 0);
}

TEST(SingleInstance, SecondStartFindsTheFirstAndAsksItToRaise) {
    std::string folder = FreshFolder("instance");
    SingleInstance first(folder, "organ");
    ASSERT_EQ(first.Claim(), SingleInstance::ClaimResult::First);
    EXPECT_EQ(first.Claim(), SingleInstance::ClaimResult::First) << "claiming again is harmless";
    EXPECT_FALSE(first.TakeRaiseRequest());

    // The lock is per open file, so a second object in this process stands for a second
    // start as well as another process would.
    {
        SingleInstance second(folder, "organ");
        EXPECT_EQ(second.Claim(), SingleInstance::ClaimResult::Other);
        EXPECT_TRUE(second.AskToRaise());
    }
    // The second object is already destroyed here, so its request must outlast it and its clean-up
    // must not disturb the first one's lock or socket.
    EXPECT_TRUE(first.TakeRaiseRequest());
    EXPECT_FALSE(first.TakeRaiseRequest()) << "one request, one raise";
}

TEST(SingleInstance, LockOfACrashedInstanceNeverBlocks) {
    std::string folder = FreshFolder("crash");
    // A real process is needed, because it is the end of the process that makes the system drop
    // the lock.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Takes the lock and dies without any clean-up, leaving lock file and socket behind.
        auto* holder = new SingleInstance(folder, "organ");
        // _exit runs no destructors and the object is never deleted, so the socket file stays on
        // disk. The exit status proves that the child really held the lock; without that the rest
        // would show nothing.
        _exit(holder->Claim() == SingleInstance::ClaimResult::First ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat info {};
    // A socket's file outlives the process that bound it, and binding to an existing path fails.
    // The next Claim therefore has to deal with this leftover before it can listen.
    ASSERT_EQ(stat((folder + "/organ.sock").c_str(), &info), 0) << "stale socket left behind";

    SingleInstance next(folder, "organ");
    EXPECT_EQ(next.Claim(), SingleInstance::ClaimResult::First);
    SingleInstance later(folder, "organ");
    EXPECT_EQ(later.Claim(), SingleInstance::ClaimResult::Other);
    EXPECT_TRUE(later.AskToRaise()) << "the new holder listens on a fresh socket";
    EXPECT_TRUE(next.TakeRaiseRequest());
}

TEST(SingleInstance, FilesOfOtherUsersOrInSharedFoldersAreNotTrusted) {
    // A folder anyone may write to: whatever lies there, our start finds no other instance.
    const std::string shared = FreshFolder("shared");
    // The folder starts out as 0700 and is opened to everybody here, with the sticky bit set as on
    // a usual temporary folder.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    SingleInstance inShared(shared, "organ");
    EXPECT_EQ(inShared.Claim(), SingleInstance::ClaimResult::Failed);
    EXPECT_FALSE(inShared.AskToRaise()) << "nothing listens there for us";

    // The skip leaves the test at this point. The checks on the shared folder above need no
    // privileges and have already run.
    if (geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
    constexpr uid_t Other = 65534;
    // Another user's lock, held, in our private folder: not ours, so not an instance.
    const std::string folder = FreshFolder("foreign");
    const std::string lock = folder + "/organ.lock";
    const int held = open(lock.c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(fchown(held, Other, Other), 0);
    // The lock is truly held, so by locking alone the result would be Other. Only a check of the
    // file's owner leads to Failed.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    SingleInstance mine(folder, "organ");
    EXPECT_EQ(mine.Claim(), SingleInstance::ClaimResult::Failed);
    close(held);

    // A listener of another user gets no raise request from us.
    const std::string listening = FreshFolder("listener");
    const std::string sockPath = listening + "/organ.sock";
    // The child writes to ready once it listens, and the parent closes its end of done when the
    // child may leave. Both replace sleeping for a guessed time.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child must drop its own copy of this writing end. Otherwise its read from done would
        // never see the end of the file and it would never exit.
        close(done[1]);
        close(ready[0]);
        // The steps below have a fixed order. bind needs root, because the folder is private to
        // root. The group is changed before the user, since after setuid the process may no longer
        // change its group. listen comes last, so that the socket carries the other user's
        // credentials.
        const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, sockPath.c_str());
        // The credentials a client sees are the listener's when it called listen.
        if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            setgid(Other) != 0 || setuid(Other) != 0 || listen(sock, 4) != 0) {
            _exit(1);
        }
        [[maybe_unused]] ssize_t w = write(ready[1], "x", 1);
        char c;
        [[maybe_unused]] ssize_t r = read(done[0], &c, 1);  // until the parent is done
        _exit(0);
    }
    // With the parent's copy closed, a child that fails before writing makes the read below return
    // 0 at once instead of blocking forever.
    close(ready[1]);
    close(done[0]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "the listener did not start";
    SingleInstance asking(listening, "organ");
    EXPECT_FALSE(asking.AskToRaise());
    // Closing this end releases the child from its read, so it has to happen before waitpid or
    // both processes would wait for each other.
    close(done[1]);
    close(ready[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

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
        {"shared", sharedRuntime.c_str()},
        {"readable by others", readable.c_str()},
        {"unset", nullptr},
        {"relative", "run/user"},
        {"missing", "/nonexistent-runtime-folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InstanceDirectory(c.runtime, temporary.c_str(), "", note), own);
        EXPECT_EQ(note, "");
        struct stat info {};
        ASSERT_EQ(lstat(own.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    // Made by someone else first: a link (even to a private folder of ours) or another
    // user's folder is refused, said, and the fallback folder of ours is used instead, made
    // private; without one there is no folder.
    const std::string fallback = FreshFolder("state");
    ASSERT_EQ(chmod(fallback.c_str(), 0755), 0);
    struct Squat {
        const char* name;
        std::function<bool()> plant;
        const char* why;
    };
    const Squat squats[] = {
        {"a link", [&] { return symlink(runtime.c_str(), own.c_str()) == 0; }, "is a symbolic link"},
        {"another user's folder",
         [&] { return geteuid() == 0 && mkdir(own.c_str(), 0700) == 0 && chown(own.c_str(), 65534, 65534) == 0; },
         "belongs to another user"},
    };
    for (const Squat& squat : squats) {
        SCOPED_TRACE(squat.name);
        ASSERT_EQ(rmdir(own.c_str()) == 0 || unlink(own.c_str()) == 0, true);
        if (!squat.plant()) {
            std::cout << "skipped, needs root: " << squat.name << "\n";
            continue;
        }
        EXPECT_EQ(InstanceDirectory(sharedRuntime.c_str(), temporary.c_str(), fallback, note), fallback);
        EXPECT_EQ(note, "the folder '" + own + "' " + squat.why + "; the single-instance lock is kept in '" + fallback +
                            "' instead");
        struct stat info {};
        ASSERT_EQ(stat(fallback.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(InstanceDirectory(sharedRuntime.c_str(), temporary.c_str(), "", note), "");
        EXPECT_EQ(note, "the folder '" + own + "' " + squat.why + "; a second organ started now will not find this one");
    }
}

TEST(SingleInstance, EachDisplayHasItsOwnName) {
    struct Case {
        std::string scope;
        std::string name;
    };
    // The result serves as a file name, so a slash becomes %2F and a blank %20, while colons, dots
    // and dashes stay. An empty scope adds no trailing dash.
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
    // Both scopes have 204 characters. The name has to be short because it becomes part of a
    // socket path, whose length the system limits, yet different scopes must still give different
    // names.
    EXPECT_LE(InstanceName(longA).size(), 40u);
    EXPECT_NE(InstanceName(longA), InstanceName(longB));

    // Two displays in one folder: two first instances.
    const std::string folder = FreshFolder("displays");
    SingleInstance one(folder, InstanceName("x11-:1")), two(folder, InstanceName("x11-:2"));
    EXPECT_EQ(one.Claim(), SingleInstance::ClaimResult::First);
    EXPECT_EQ(two.Claim(), SingleInstance::ClaimResult::First);
}

TEST(SingleInstance, HeadlessSeams) {
    HeadlessBackend alone;
    SetBackend(&alone);
    EXPECT_FALSE(OtherInstanceRunning()) << "each headless run is its own world";
    SetBackend(nullptr);

    HeadlessOptions pretend;
    // This option makes the backend claim that another instance runs, without any lock on disk.
    // The raise request is then merely counted.
    pretend.faults.otherInstance = true;
    HeadlessBackend second(pretend);
    SetBackend(&second);
    EXPECT_TRUE(OtherInstanceRunning());
    EXPECT_TRUE(RaiseOtherInstance());
    EXPECT_EQ(second.RaiseRequestsSent(), 1u);
    SetBackend(nullptr);

    std::string folder = FreshFolder("seam");
    HeadlessOptions shared;
    shared.instanceDirectory = folder;
    // Two backends sharing one folder stand for two processes, and SetBackend switches between
    // them. The first must be asked first: its question is what claims the folder, so the second
    // then finds it taken.
    HeadlessBackend firstRun(shared);
    HeadlessBackend secondRun(shared);
    SetBackend(&firstRun);
    EXPECT_FALSE(OtherInstanceRunning());
    SetBackend(&secondRun);
    EXPECT_TRUE(OtherInstanceRunning());
    EXPECT_TRUE(RaiseOtherInstance());
    SetBackend(&firstRun);
    RawInput input;
    // The request sent through the second backend reaches the first as an ordinary input event.
    ASSERT_TRUE(firstRun.PollInput(input));
    EXPECT_EQ(input.kind, RawInputKind::RaiseRequest);
    SetBackend(nullptr);
}

TEST(HelpLauncher, DocumentNamesStayInsideTheHelpFolders) {
    std::string empty = FreshFolder("help_empty");
    std::string docs = FreshFolder("help docs");
    std::ofstream(docs + "/Manual.htm") << "<html></html>";
    // This file exists, so the empty result for it below shows that the name is refused, not that
    // the file is missing.
    std::ofstream(docs + "/.hidden.htm") << "x";
    // The relative entry and the empty folder come first, so a hit proves that the search passes
    // over both and goes on to the last one.
    const std::vector<std::string> folders = {"relative/docs", empty, docs};
    struct Case {
        const char* document;
        std::string uri;
    };
    std::string encoded = docs;
    encoded.replace(encoded.find(' '), 1, "%20");  // the folder name holds one blank
    const std::string manual = "file://" + encoded + "/Manual.htm";
    // An empty uri stands for a refusal. It covers a missing file, paths that leave the folder, a
    // hidden file, a quote in the part after #, a missing file: prefix and a missing name. The
    // quote case names an existing document, so the part after # is checked as well.
    const Case cases[] = {
        {"file:Manual.htm#Main_Contents", manual + "#Main_Contents"},
        {"file:Manual.htm", manual},
        {"file:Missing.htm#Main_Contents", ""},
        {"file:../Manual.htm", ""},
        {"file:/etc/passwd", ""},
        {"file:.hidden.htm", ""},
        {"file:Manual.htm#a'b", ""},
        {"Manual.htm", ""},
        {"file:", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveHelpDocument(c.document, folders), c.uri) << c.document;
    }
}

TEST(HelpLauncher, MissingDocumentSaysWhereItWasLookedFor) {
    const std::string docs = FreshFolder("help_missing");
    std::string problem;
    EXPECT_FALSE(OpenHelpDocument("file:Missing.htm#Main_Contents", {"relative", docs}, {"true"},
                                  0, problem));
    // The message gives the bare document name without prefix or anchor, and it lists only the
    // absolute folder, as the relative one was never searched.
    EXPECT_EQ(problem, "Cannot find the help document Missing.htm. It was looked for in:\n" + docs);
}

TEST(HelpLauncher, StartsWithoutAShell) {
    // cp gets a source whose name a shell would split and expand, and copies it into a
    // pipe we read: the text arrives only if every argument reached cp as it stands.
    const std::string dir = FreshFolder("spawn");
    const std::string source = dir + "/a b;c $(false)";
    std::ofstream(source) << "arrived";
    const std::string pipe = dir + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The reader is opened before cp starts, and without blocking. cp then finds a reader when it
    // opens the pipe for writing and doesn't hang.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(StartDetached({"cp", source, pipe}));
    std::string got;
    char buffer[32];
    pollfd wait = {reader, POLLIN, 0};
    // A bounded wait for the child process, not a sleep: poll ends as soon as cp writes.
    while (got.size() < 7 && poll(&wait, 1, 10000) > 0) {
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    close(reader);
    EXPECT_EQ(got, "arrived");

    // A program that doesn't exist has to be reported by the call itself, not lost in a child that
    // was already started. An empty argument list names no program and fails too.
    EXPECT_FALSE(StartDetached({FreshFolder("viewer") + "/missing/viewer", "x"}));
    EXPECT_FALSE(StartDetached({}));
}

}  // namespace
}  // namespace plat
