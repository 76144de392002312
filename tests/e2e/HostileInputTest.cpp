// Hostile and careless command lines and files around the program's outputs: FIFOs, devices
// and links where the log or the recording goes, things planted at the default log's place,
// outputs that name the script or each other, and a recording that the disk stops taking.
// Each case says how the run must end and what must be left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/e2e/Harness.h"

namespace {

using namespace harness;

const std::string Script = "tap 18 179\nwait 1000\n";
constexpr uid_t OtherUser = 65534;  // nobody

bool IsCharDevice(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A reader held open on a FIFO for the length of one run, so that opening it for writing
// would succeed at once and only the check of what was opened refuses it.
class FifoReader {
public:
    explicit FifoReader(const std::string& path) : fd(open(path.c_str(), O_RDONLY | O_NONBLOCK)) {}
    ~FifoReader() {
        if (fd >= 0) close(fd);
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

private:
    int fd;
};

// Outputs refused before the program starts: status 2, the message, and nothing written:
// no recording, no log, the script as it was.
TEST(HostileOutputs, RefusedWithStatusTwoBeforeAnythingIsWritten) {
    const struct {
        const char* name;
        std::function<void(const Sandbox&)> plant;
        std::vector<std::string> args;  // after --headless --script script.txt
        std::string message;            // the whole of standard error after "tonlark-eo: "
        const char* needs = nullptr;    // a character device the case needs
        std::string stdinText = Script;
        std::string script = Script;  // of script.txt
        const char* held = nullptr;   // a file ("keep me\n") another writer holds locked
    } cases[] = {
        {"a FIFO without a reader as the recording",
         [](const Sandbox& b) { mkfifo(b.Path("f").c_str(), 0600); },
         {"--record", "f"},
         "cannot write the recording 'f': it is a FIFO, not a regular file"},
        {"a FIFO without a reader as the log",
         [](const Sandbox& b) { mkfifo(b.Path("f").c_str(), 0600); },
         {"--log", "f"},
         "cannot write the log 'f': it is a FIFO, not a regular file"},
        {"a full device as the recording",
         nullptr,
         {"--record", "/dev/full"},
         "cannot write the recording '/dev/full': it is a device, not a regular file",
         "/dev/full"},
        {"a full device as the log",
         nullptr,
         {"--log", "/dev/full"},
         "cannot write the log '/dev/full': it is a device, not a regular file",
         "/dev/full"},
        {"the log in a folder that is a file",
         [](const Sandbox& b) { b.Write("plain", "x"); },
         {"--log", "plain/log.txt"},
         "cannot write the log 'plain/log.txt': Not a directory"},
        {"a name longer than the system takes",
         nullptr,
         {"--log", std::string(5000, 'a')},
         "cannot write the log '" + std::string(5000, 'a') + "': File name too long"},
        {"the log is the script",
         nullptr,
         {"--log", "script.txt"},
         "the script 'script.txt' and the log 'script.txt' are the same file"},
        {"the recording is the script, spelt differently",
         nullptr,
         {"--record", "./script.txt"},
         "the script 'script.txt' and the recording './script.txt' are the same file"},
        {"the log is a hard link to the script",
         [](const Sandbox& b) { link(b.Path("script.txt").c_str(), b.Path("other.txt").c_str()); },
         {"--log", "other.txt"},
         "the script 'script.txt' and the log 'other.txt' are the same file"},
        {"the recording is a symbolic link to the script",
         [](const Sandbox& b) { symlink("script.txt", b.Path("alias.wav").c_str()); },
         {"--record", "alias.wav"},
         "the script 'script.txt' and the recording 'alias.wav' are the same file"},
        {"the log and the recording are one file not yet made",
         nullptr,
         {"--log", "out.wav", "--record", "sub/../out.wav"},
         "the log 'out.wav' and the recording 'sub/../out.wav' are the same file"},
        {"a FIFO without a reader as the MIDI recording",
         [](const Sandbox& b) { mkfifo(b.Path("f").c_str(), 0600); },
         {"--record-midi", "f"},
         "cannot write the MIDI recording 'f': it is a FIFO, not a regular file"},
        {"the MIDI recording is the script",
         nullptr,
         {"--record-midi", "./script.txt"},
         "the script 'script.txt' and the MIDI recording './script.txt' are the same file"},
        {"the MIDI recording and the recording are one file",
         nullptr,
         {"--record", "out.wav", "--record-midi", "sub/../out.wav"},
         "the recording 'out.wav' and the MIDI recording 'sub/../out.wav' are the same file"},
        // Links that point where nothing is yet: the file each would make is the file.
        {"the MIDI recording is a link to the recording not yet made",
         [](const Sandbox& b) { symlink("a.wav", b.Path("a.mid").c_str()); },
         {"--record", "a.wav", "--record-midi", "a.mid"},
         "the recording 'a.wav' and the MIDI recording 'a.mid' are the same file"},
        {"the log is a link to the recording not yet made",
         [](const Sandbox& b) { symlink("b.wav", b.Path("b.log").c_str()); },
         {"--record", "b.wav", "--log", "b.log"},
         "the log 'b.log' and the recording 'b.wav' are the same file"},
        {"the log is a chain of links, through a folder, to the MIDI recording",
         [](const Sandbox& b) {
             symlink("sub/next", b.Path("c.log").c_str());
             symlink("../c.mid", b.Path("sub/next").c_str());
         },
         {"--log", "c.log", "--record-midi", "c.mid"},
         "the log 'c.log' and the MIDI recording 'c.mid' are the same file"},
        {"the recording is a link into a folder that is not there",
         [](const Sandbox& b) { symlink("missing-folder/rec.wav", b.Path("rec.wav").c_str()); },
         {"--record", "rec.wav"},
         "cannot write the recording 'rec.wav': its folder: No such file or directory"},
        // Screenshots never go through a link, nor onto another output.
        {"a screenshot where a link to a file is",
         [](const Sandbox& b) {
             b.Write("target.txt", "keep me\n");
             symlink("target.txt", b.Path("link.png").c_str());
         },
         {},
         "script.txt: line 2: cannot write the screenshot 'link.png': it is a symbolic link",
         nullptr,
         Script,
         "wait 10\nscreenshot link.png\n"},
        {"a screenshot where a link to nowhere is",
         [](const Sandbox& b) { symlink("a.wav", b.Path("link.png").c_str()); },
         {},
         "script.txt: line 1: cannot write the screenshot 'link.png': it is a symbolic link",
         nullptr,
         Script,
         "screenshot link.png\n"},
        {"a screenshot is the log",
         nullptr,
         {"--log", "b.log"},
         "script.txt: line 1: cannot write the screenshot './b.log': it is the same file as the log 'b.log'",
         nullptr,
         Script,
         "screenshot ./b.log\n"},
        {"a screenshot is the script",
         nullptr,
         {},
         "script.txt: line 1: cannot write the screenshot 'script.txt': it is the same file as the script 'script.txt'",
         nullptr,
         Script,
         "screenshot script.txt\n"},
        // Another program writes the file (holds it locked): it keeps its bytes.
        {"another writer holds the recording",
         nullptr,
         {"--record", "busy.wav"},
         "cannot write the recording 'busy.wav': another program is writing it",
         nullptr,
         Script,
         Script,
         "busy.wav"},
        {"another writer holds the log",
         nullptr,
         {"--log", "busy.txt"},
         "cannot write the log 'busy.txt': another program is writing it",
         nullptr,
         Script,
         Script,
         "busy.txt"},
        {"another writer holds the MIDI recording",
         nullptr,
         {"--record-midi", "busy.mid"},
         "cannot write the MIDI recording 'busy.mid': another program is writing it",
         nullptr,
         Script,
         Script,
         "busy.mid"},
        {"MIDI ports headless",
         nullptr,
         {"--midi-in", "keyboard"},
         "options '--midi-in' and '--midi-out' need the desktop run: a headless run takes its MIDI from the script"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs && !IsCharDevice(c.needs)) {
            // Never let a test create a plain file where a device belongs.
            std::cout << "skipped, " << c.needs << " is not a device: " << c.name << "\n";
            continue;
        }
        Sandbox box;
        box.Write("script.txt", c.script);
        mkdir(box.Path("sub").c_str(), 0700);
        if (c.plant) c.plant(box);
        int held = -1;
        if (c.held) {
            held = open(box.Write(c.held, "keep me\n").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        }
        std::vector<std::string> args{"--headless", "--script", "script.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = box.Program(args, c.stdinText);
        EXPECT_EQ(run.status, UsageExit);
        EXPECT_EQ(run.err, "tonlark-eo: " + c.message + "\n");
        EXPECT_EQ(ReadFile(box.Path("script.txt")), c.script);
        for (const char* made : {"out.wav", "a.wav", "b.wav", "c.mid", "missing-folder"})
            EXPECT_FALSE(box.Exists(made)) << made;
        if (box.Exists("target.txt")) {
            EXPECT_EQ(ReadFile(box.Path("target.txt")), "keep me\n");
        }
        if (c.held) {
            EXPECT_EQ(ReadFile(box.Path(c.held)), "keep me\n");
            close(held);
        } else {
            EXPECT_FALSE(box.Exists("state/tonlark-eo")) << "the default log was opened";
        }
    }
}

// A script read from standard input is the same file as a log named after it.
TEST(HostileOutputs, LogNamingTheScriptsStandardInputIsRefused) {
    Sandbox box;
    const Outcome run = box.Program({"--headless", "--script", "-", "--log", "stdin.txt"}, Script);
    EXPECT_EQ(run.status, UsageExit);
    EXPECT_EQ(run.err, "tonlark-eo: the script (standard input) and the log 'stdin.txt' are the same file\n");
    EXPECT_EQ(ReadFile(box.Path("stdin.txt")), Script);
}

// A FIFO with a reader opens at once for writing; what was opened is still refused, and
// nothing is written into it.
TEST(HostileOutputs, FifoWithAReaderIsRefusedToo) {
    for (const char* option : {"--record", "--log"}) {
        SCOPED_TRACE(option);
        Sandbox box;
        ASSERT_EQ(mkfifo(box.Path("f").c_str(), 0600), 0);
        const std::string script = box.Write("script.txt", Script);
        // The up-front check already refuses what it sees; the open's own check is proved
        // by the writer's unit test. Here: no hang and the same refusal.
        FifoReader reader(box.Path("f"));
        const Outcome run = box.Program({"--headless", "--script", script, option, "f"});
        EXPECT_EQ(run.status, UsageExit);
        EXPECT_TRUE(Contains(run.err, "'f': it is a FIFO, not a regular file")) << run.err;
    }
}

// The null device takes every output: the run goes on as usual.
TEST(HostileOutputs, NullDeviceTakesTheLogAndTheRecording) {
    Sandbox box;
    const Outcome run = box.Program({"--headless", "--script", box.Write("script.txt", Script), "--log",
                                     "/dev/null", "--record", "/dev/null", "--record-midi", "/dev/null"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(IsCharDevice("/dev/null"));
}

// What stands at the default log's place is trusted only when it is the user's own folder
// and file: anything else ends the start with status 2 and says why, leaving it as it was.
TEST(HostileOutputs, DefaultLogPlaceMustBeTheUsersOwn) {
    const struct {
        const char* name;
        std::function<bool(const Sandbox&)> plant;  // false: cannot be set up here (skipped)
        std::string message;                        // after "tonlark-eo: ", with STATE for the folder
        const char* untouched = nullptr;            // a file that must keep "keep me\n"
    } cases[] = {
        {"a FIFO as the log",
         [](const Sandbox& b) {
             return mkdir(b.Path("state/tonlark-eo").c_str(), 0700) == 0 &&
                    mkfifo(b.Path("state/tonlark-eo/Zelkora_Log.txt").c_str(), 0600) == 0;
         },
         "cannot write the log 'STATE/Zelkora_Log.txt': it is a FIFO, not a regular file"},
        {"a link from the folder's place to another folder",
         [](const Sandbox& b) {
             return mkdir(b.Path("elsewhere").c_str(), 0700) == 0 &&
                    symlink(b.Path("elsewhere").c_str(), b.Path("state/tonlark-eo").c_str()) == 0;
         },
         "cannot use the log folder 'STATE': it is a symbolic link"},
        {"a link from the folder's place to nowhere",
         [](const Sandbox& b) {
             return symlink(b.Path("nowhere").c_str(), b.Path("state/tonlark-eo").c_str()) == 0;
         },
         "cannot use the log folder 'STATE': it is a symbolic link"},
        {"a plain file at the folder's place",
         [](const Sandbox& b) { return !b.Write("state/tonlark-eo", "x").empty(); },
         "cannot use the log folder 'STATE': it is a regular file, not a folder"},
        {"a log planted by another user, open to all",
         [](const Sandbox& b) {
             const std::string log = b.Path("state/tonlark-eo/Zelkora_Log.txt");
             return mkdir(b.Path("state/tonlark-eo").c_str(), 0700) == 0 &&
                    !b.Write("state/tonlark-eo/Zelkora_Log.txt", "keep me\n").empty() &&
                    chmod(log.c_str(), 0666) == 0 && chown(log.c_str(), OtherUser, OtherUser) == 0;
         },
         "cannot write the log 'STATE/Zelkora_Log.txt': it belongs to another user",
         "state/tonlark-eo/Zelkora_Log.txt"},
        {"a log that is a second name of another file of the user's",
         [](const Sandbox& b) {
             return mkdir(b.Path("state/tonlark-eo").c_str(), 0700) == 0 &&
                    !b.Write("precious.txt", "keep me\n").empty() &&
                    link(b.Path("precious.txt").c_str(),
                         b.Path("state/tonlark-eo/Zelkora_Log.txt").c_str()) == 0;
         },
         "cannot write the log 'STATE/Zelkora_Log.txt': it has other names (hard links)", "precious.txt"},
        {"a folder of another user's",
         [](const Sandbox& b) {
             return mkdir(b.Path("state/tonlark-eo").c_str(), 0755) == 0 &&
                    chown(b.Path("state/tonlark-eo").c_str(), OtherUser, OtherUser) == 0;
         },
         "cannot use the log folder 'STATE': it belongs to another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        if (!c.plant(box)) {
            std::cout << "skipped, cannot be set up by this user: " << c.name << "\n";
            continue;
        }
        const Outcome run = box.Program({"--headless", "--script", box.Write("script.txt", Script)});
        std::string message = c.message;
        message.replace(message.find("STATE"), 5, box.Path("state/tonlark-eo"));
        EXPECT_EQ(run.status, UsageExit);
        EXPECT_EQ(run.err, "tonlark-eo: " + message + "\n");
        if (c.untouched) {
            EXPECT_EQ(ReadFile(box.Path(c.untouched)), "keep me\n");
        }
        EXPECT_FALSE(box.Exists("elsewhere/Zelkora_Log.txt"));
        EXPECT_FALSE(box.Exists("nowhere"));
    }
}

// A log folder of the user's that others may write to is made private, once, and used.
TEST(HostileOutputs, DefaultLogFolderOpenToOthersIsMadePrivateAndSaidOnce) {
    Sandbox box;
    const std::string folder = box.Path("state/tonlark-eo");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const std::string script = box.Write("script.txt", "command 40014\nok\nok\n");
    Outcome run = box.Program({"--headless", "--script", script});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
              "tonlark-eo: the log folder '" + folder +
                  "' could be written by other users; it is now private to you (mode 0700)\n");
    EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
    EXPECT_TRUE(Contains(ReadFile(folder + "/Zelkora_Log.txt"), "timing and FPS stat"));
    EXPECT_EQ(
        ReadFile(folder + "/Zelkora_Log.txt").rfind("the log folder '" + folder + "' could be written", 0),
        0u)
        << "said in the log too, first";
    run = box.Program({"--headless", "--script", script});
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(Contains(run.err, "tonlark-eo:")) << "said again: " << run.err;
}

// Where the default log cannot be kept the run goes on without one, and says so once:
// another run of the organ writes it (its lines stay whole and its bytes as they were), or
// its folder cannot be made.
TEST(HostileOutputs, DefaultLogThatCannotBeKeptIsSaidOnce) {
    const std::string unmakeable = "/sys/tonlark-eo-test-" + std::to_string(getpid());
    const struct {
        const char* name;
        bool held;            // another writer holds the log
        std::string state;    // XDG_STATE_HOME; "" for the sandbox's
        std::string message;  // after "tonlark-eo: no log is kept: ", STATE for the log folder
    } cases[] = {
        {"another run writes it", true, "", "another run of the organ is writing 'STATE/Zelkora_Log.txt'"},
        {"its folder cannot be made", false, unmakeable,
         "its folder '" + unmakeable + "/tonlark-eo' cannot be made: '" + unmakeable +
             "': Operation not permitted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.state.empty() && mkdir(c.state.c_str(), 0700) == 0) {
            rmdir(c.state.c_str());
            std::cout << "skipped, " << c.state << " can be made here\n";
            continue;
        }
        Sandbox box;
        const std::string folder = box.Path("state/tonlark-eo");
        int held = -1;
        if (c.held) {
            mkdir(box.Path("state").c_str(), 0700);
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
            held = open(box.Write("state/tonlark-eo/Zelkora_Log.txt", "keep me\n").c_str(),
                        O_RDWR | O_CLOEXEC);
            ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        }
        std::vector<std::string> env;
        if (!c.state.empty()) env.push_back("XDG_STATE_HOME=" + c.state);
        const Outcome run = box.Program(
            {"--headless", "--script", box.Write("script.txt", "command 40014\nok\nok\n")}, "", env);
        std::string message = c.message;
        if (const size_t at = message.find("STATE"); at != std::string::npos) message.replace(at, 5, folder);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "tonlark-eo: no log is kept: " + message + "\n");
        EXPECT_EQ(Count(run.err, "tonlark-eo: "), 1u) << run.err;
        if (held >= 0) {
            EXPECT_EQ(ReadFile(folder + "/Zelkora_Log.txt"), "keep me\n");
            close(held);
        }
    }
}

// A log that the disk stops taking: said once when it happens, the run goes on and ends
// with status 1; what reached the disk stays.
TEST(HostileOutputs, LogThatCannotBeWrittenEndsWithOneSaidOnce) {
    Sandbox box;
    const Outcome run = box.Program(
        {"--headless", "--script", box.Write("script.txt", "command 40014\nok\nok\n"), "--log", "log.txt",
         "--no-audio"},
        "", {"TONLARK_TEST_LOG_SPACE=10"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Count(run.err, "tonlark-eo: "), 1u) << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "tonlark-eo: cannot write the log 'log.txt': No space left on device; it holds only "
                         "what came before\n"))
        << run.err;
    EXPECT_EQ(ReadFile(box.Path("log.txt")).size(), 10u);
}

// A screenshot whose file another program holds while the organ runs fails, with its
// reason, and the run ends with status 1; the other's file keeps its bytes.
TEST(HostileOutputs, ScreenshotThatAnotherWriterHoldsFailsDuringTheRun) {
    Sandbox box;
    const int held = open(box.Write("busy.png", "keep me\n").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const Outcome run = box.Program({"--headless", "--script",
                                     box.Write("script.txt", "wait 10\nscreenshot busy.png\n"), "--log",
                                     "log.txt"});
    EXPECT_EQ(run.status, 1);
    const std::string said =
        "script line 2: cannot write screenshot busy.png: another program is writing it\n";
    EXPECT_EQ(run.err, said);
    EXPECT_EQ(ReadFile(box.Path("log.txt")), said) << "the log has what was said";
    EXPECT_EQ(ReadFile(box.Path("busy.png")), "keep me\n");
    close(held);
}

// A recording that stops being written ends the run with status 1, says so on standard
// error and in the log, and what it holds is a valid WAV of the sound's first part.
TEST(HostileOutputs, RecordingThatCannotBeWrittenEndsWithOneAndStaysValid) {
    Sandbox full("-whole");
    ASSERT_EQ(full.Script(Script).status, 0);
    const std::vector<int16_t> whole = ReadWav(full.Path("rec.wav"));
    ASSERT_GT(whole.size(), 10000u);

    const struct {
        const char* name;
        std::vector<std::string> env;
        std::function<void(const Sandbox&)> plant;
        std::string message;  // after "tonlark-eo: "
        long keptSamples;
    } cases[] = {
        {"the disk fills in the middle of a frame",
         {"TONLARK_TEST_RECORD_SPACE=10001"},
         nullptr,
         "cannot write the recording 'rec.wav': No space left on device; it keeps the first 0.2 s of sound",
         (10001 - 44) / 2},
        {"the disk takes the header and no sound",
         {"TONLARK_TEST_RECORD_SPACE=44"},
         nullptr,
         "cannot write the recording 'rec.wav': No space left on device; it keeps the first 0.0 s of sound",
         0},
        {"the size limit of a WAV file",
         {"TONLARK_TEST_WAV_LIMIT=30001"},
         nullptr,
         "the recording 'rec.wav' has reached the 4 GiB a WAV file can hold; the sound after its first 0.6 s is "
         "not recorded",
         30000 / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        if (c.plant) c.plant(box);
        const std::string script = box.Write("script.txt", Script);
        const Outcome run = box.Program(
            {"--headless", "--script", script, "--log", "log.txt", "--record", "rec.wav"}, "", c.env);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tonlark-eo: " + c.message + "\n") << "said once, when it happened";
        EXPECT_EQ(ReadFile(box.Path("log.txt")), c.message + "\n");
        const std::vector<int16_t> kept = ReadWav(box.Path("rec.wav"));
        ASSERT_EQ(static_cast<long>(kept.size()), c.keptSamples);
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), whole.begin()))
            << "not the start of the whole recording";
    }
}

}  // namespace
