/*
 * Runs the program under test in a folder of its own and checks what it leaves behind against
 * results worked out in this process. Each run goes through Sandbox::Program, which redirects the
 * standard streams to files, waits for the end and reads the text back; Script only builds the
 * arguments for it. Recordings are compared by HoldsSounds with blocks that Render takes from a
 * static synthesiser, so two threads must not render at once. Screenshots are decoded to RGB and
 * compared with the pixels of OrganModel, which drives the keyboard code directly, or searched for
 * glyphs of the built-in fonts. The readers report problems as test failures and go on with what
 * they have, while the comparisons return a result for the caller to assert.
 */
#include "tests/e2e/Harness.h"

#include <fcntl.h>
#include <poll.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gfx/Fonts.h"
#include "keyboard/ChordTable.h"
#include "platform/ui/CondensedFont.h"
#include "sound/WaveTables.h"

using namespace tonlark;

extern char** environ;

namespace harness {

namespace {

// Real time in milliseconds, not the program's own clock. The failure message divides it by 1000,
// so whole seconds read best.
constexpr int RunLimitMs = 30000;
const std::string ProgramPath = TONLARK_PROGRAM;  // the build's own program, set by CMake

// The words that start the program: the build's own, or those of TONLARK_E2E_PROGRAM (split
// at spaces), which runs the same tests on another build of it, e.g. the web build under node.
std::vector<std::string> ProgramCommand() {
    std::vector<std::string> words;
    // An empty variable counts as unset, so the words come from ProgramPath then too.
    const char* other = std::getenv("TONLARK_E2E_PROGRAM");
    std::istringstream in(other && *other ? other : ProgramPath);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Outside a running test there is no test info, so sandboxes made there share the name
// "outside-test". Parameterised tests have slashes in their names; as underscores they keep the
// result to one folder level.
std::string TestFolderName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside-test";
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

// The folder depends only on the test's name and the suffix. A second sandbox with the same suffix
// in one test therefore wipes the files of the first; tests that need two at once must give
// different suffixes.
std::string MakeSandbox(const std::string& suffix) {
    namespace fs = std::filesystem;
    // Another build's run of the same tests (TONLARK_E2E_PROGRAM) keeps to a folder of its own.
    const char* own = std::getenv("TONLARK_E2E_SANDBOX");
    const fs::path dir = fs::path(TONLARK_BINARY_DIR) / (own && *own ? own : "e2e-sandbox") /
                         (TestFolderName() + suffix);
    // Errors from clearing the old folder and from setting permissions are passed over, but
    // create_directories has no error argument and throws, so a sandbox that cannot be made stops
    // the test.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir / "state");
    fs::create_directories(dir / "runtime");
    // The XDG rules want the runtime folder open to its owner alone, and programs may refuse one
    // with wider permissions.
    fs::permissions(dir / "runtime", fs::perms::owner_all, fs::perm_options::replace, ignored);
    return dir.string();
}

// With 0 as the start position rfind can only match at the very beginning, so a long string is not
// searched through.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Reaps pid, waiting at most limitMs of real time; kills it when it does not end by then.
int WaitBounded(pid_t pid, int limitMs, bool& timedOut) {
    int status = 0;
    // A pidfd becomes readable when its process ends, which lets poll wait with a time limit;
    // waitpid has none. The call is made by number and so does not need a wrapper in the C
    // library.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        int r;
        do r = poll(&p, 1, limitMs);
        while (r < 0 && errno == EINTR);
        close(fd);
        // Zero from poll means the time ran out. The kill does not replace the waitpid below,
        // which still has to collect the killed process so that no zombie stays behind.
        if (r == 0) {
            timedOut = true;
            kill(pid, SIGKILL);
        }
    }
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

// Keeps the order of the output and returns whole lines, prefix included but without the line
// break. An empty prefix returns them all.
std::vector<std::string> Outcome::ErrLines(const std::string& prefix) const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (StartsWith(line, prefix)) lines.push_back(line);
    return lines;
}

std::string Field(const std::string& line, const std::string& label) {
    const size_t at = line.find(label);
    if (at == std::string::npos) return "<none>";
    const size_t from = at + label.size();
    // The value ends at a backslash followed by the letter n, two characters, not at a line break.
    // With the label "Text: ", a line reading Text: one\ntwo gives "one"; without the pair the
    // value runs to the end of the line.
    const size_t end = line.find("\\n", from);
    return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// An empty string is not a number here, hence the separate test: find_first_not_of alone would
// accept it.
bool AllDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

Sandbox::Sandbox(const std::string& suffix) : dir(MakeSandbox(suffix)) {}

std::string Sandbox::Write(const std::string& name, const std::string& text) const {
    const std::string path = Path(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a program is started on it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

bool Sandbox::Exists(const std::string& name) const {
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link counts as existing even when its target
    // does not.
    return lstat(Path(name).c_str(), &st) == 0;
}

// The streams are files rather than pipes, so a program that prints a lot cannot block on a full
// pipe while this process waits for it to end. Each run overwrites the three files of the run
// before in the same sandbox.
Outcome Sandbox::Program(const std::vector<std::string>& args, const std::string& stdinText,
                         const std::vector<std::string>& env) const {
    Outcome run;
    const std::string inPath = Write("stdin.txt", stdinText);
    const std::string outPath = Path("stdout.txt");
    const std::string errPath = Path("stderr.txt");

    std::vector<std::string> argStore = ProgramCommand();
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore;
    // Copies the caller's environment without the variables that would lead the program to the
    // user's own folders, and without any TONLARK_ settings of the test run. A test that wants one
    // of these passes it in env.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (StartsWith(entry, "XDG_STATE_HOME=") || StartsWith(entry, "XDG_RUNTIME_DIR=") ||
            StartsWith(entry, "HOME=") || StartsWith(entry, "TONLARK_"))
            continue;
        envStore.push_back(entry);
    }
    // An extra entry takes the place of one of these of the same name.
    auto given = [&](const std::string& name) {
        return std::any_of(env.begin(), env.end(),
                           [&](const std::string& e) { return StartsWith(e, name + "="); });
    };
    if (!given("HOME")) envStore.push_back("HOME=" + dir);
    if (!given("XDG_STATE_HOME")) envStore.push_back("XDG_STATE_HOME=" + Path("state"));
    if (!given("XDG_RUNTIME_DIR")) envStore.push_back("XDG_RUNTIME_DIR=" + Path("runtime"));
    envStore.insert(envStore.end(), env.begin(), env.end());
    // The arrays point into the strings of argStore and envStore. Both must be complete by now and
    // stay unchanged until the spawn, since growing them would move the strings. The null at the
    // end of each is what tells the system where it stops.
    std::vector<char*> argv, envp;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added: the files are opened before the
    // change of folder, so a relative path still counts from the caller's folder.
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first word of the command must be a path. It
    // returns the error number itself rather than setting errno, which is why strerror gets
    // spawned below.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argStore[0] << ": " << std::strerror(spawned);
        return run;
    }
    const int status = WaitBounded(pid, RunLimitMs, run.timedOut);
    // Only a normal exit sets run.status; after a timeout or a signal it keeps its initial value
    // and the test is marked as failed. The output is read in each case, so it is at hand to
    // explain what went wrong.
    if (run.timedOut)
        ADD_FAILURE() << "the program did not end within " << RunLimitMs / 1000 << " s; killed";
    else if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        ADD_FAILURE() << "the program ended by signal " << WTERMSIG(status);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

// The extra arguments come after the fixed ones, and standard input is empty. The log and the
// recording always land in log.txt and rec.wav, where the test can read them afterwards.
Outcome Sandbox::Script(const std::string& script, const std::vector<std::string>& more,
                        const std::vector<std::string>& env) const {
    std::vector<std::string> args{"--headless",   "--script",      Write("script.txt", script),
                                  "--log",        Path("log.txt"), "--record",
                                  Path("rec.wav")};
    args.insert(args.end(), more.begin(), more.end());
    return Program(args, "", env);
}

// A file that cannot be opened gives an empty string and no failure; callers that need the file
// must check for that, as ReadWav does by its length.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Walks the chunks after the 12-byte header until it reaches the data chunk, and checks the format
// chunk on the way. Wrong header values fail the test but do not stop the reading, so the samples
// are still returned for comparison.
std::vector<int16_t> ReadWav(const std::string& path) {
    const std::string b = ReadFile(path);
    // The bytes go through uint8_t because char may be signed: a byte of 0x80 or more would
    // otherwise be sign-extended and set the upper bits. WAV numbers are little-endian, so the
    // second byte is the high one.
    auto u16 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<int16_t> samples;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        ADD_FAILURE() << path << " is not a RIFF WAVE file (" << b.size() << " bytes)";
        return samples;
    }
    // The RIFF size leaves out its own field and the four letters before it, hence the 8.
    EXPECT_EQ(u32(4), b.size() - 8) << path << ": RIFF size";
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            EXPECT_GE(size, 16u) << path;
            EXPECT_EQ(u16(at + 8), 1u) << path << ": format tag (PCM)";
            EXPECT_EQ(u16(at + 10), 1u) << path << ": channels";
            EXPECT_EQ(u32(at + 12), 22050u) << path << ": sample rate";
            EXPECT_EQ(u32(at + 16), 44100u) << path << ": bytes per second";
            EXPECT_EQ(u16(at + 20), 2u) << path << ": block alignment";
            EXPECT_EQ(u16(at + 22), 16u) << path << ": bits per sample";
            haveFormat = true;
        } else if (id == "data") {
            EXPECT_TRUE(haveFormat) << path << ": data before fmt";
            EXPECT_EQ(at + 8 + size, b.size()) << path << ": data size";
            // The length is limited to the bytes really there, so a recording cut short yields the
            // samples it has. An odd last byte is dropped by the division.
            samples.resize(std::min<size_t>(size, b.size() - at - 8) / 2);
            if (!samples.empty()) std::memcpy(samples.data(), b.data() + at + 8, samples.size() * 2);
            return samples;
        }
        // RIFF chunks start at even offsets, so one of odd size is followed by a padding byte its
        // size leaves out: a 5-byte chunk moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << path << " has no data chunk";
    return samples;
}

Picture ReadPng(const std::string& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read the PNG " << path;
        return picture;
    }
    // Has to come after the header is read and before PNG_IMAGE_SIZE, which works out the buffer
    // from the format as well as the width and height. libpng then converts to three bytes a
    // pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode the PNG " << path;
        return picture;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height);
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] = uint32_t{bytes[3 * i]} << 16 | uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2];
    return picture;
}

// Repeats each channel's top bits in its empty low bits, so full stays full: 31 becomes 248 + 7 =
// 255. For 0x8410 the channels 16, 32 and 16 become 132, 130 and 132, giving 0x848284.
uint32_t Rgb888(uint16_t c) {
    const uint32_t r5 = c >> 11, g6 = (c >> 5) & 0x3F, b5 = c & 0x1F;
    const uint32_t r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
    return r << 16 | g << 8 | b;
}

std::string Describe(const std::vector<Note>& notes) {
    std::ostringstream s;
    for (const Note& n : notes)
        s << "{program " << n.program << ", code " << n.code << ", note " << n.note << "} ";
    return s.str();
}

namespace {

// The frame loop's blocks on an idle synthesiser set up as the program does: the cues'
// notes start before their blocks, releaseAt >= 0 releases every voice before that block.
std::vector<int16_t> Render(const std::vector<Cue>& cues, int releaseAt) {
    BuildWaveTables();
    static Synth synth;  // as large as the program's, which lives in static storage too
    // The static object keeps its voices from the last call, so it is reset to give the same
    // blocks however many renders came before.
    synth = Synth{};
    synth.Setup(22050);
    std::vector<int16_t> out;
    std::vector<int16_t> block(Block);
    // The limit ends the loop for notes that would sound on without a release. A releaseAt of -1
    // matches no block, so nothing is released.
    for (int i = 0; i < 2000; ++i) {
        for (const Cue& cue : cues)
            if (cue.at == i)
                for (const Note& n : cue.notes)
                    synth.NoteOn(static_cast<int8_t>(n.program), static_cast<int8_t>(n.code),
                                 static_cast<int8_t>(n.note), n.durationMs, 440.0f);
        // Tested after this block's cues have started and before rendering. Some cue must
        // therefore be at block 0, and a later cue only counts if the sound before it has not died
        // away by then. The second test leaves out the block during which the synthesiser fell
        // silent.
        if (synth.silent) break;
        if (i == releaseAt) synth.NoteOff(-1);
        synth.Render(block.data(), Block);
        if (synth.silent) break;
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

}  // namespace

std::vector<int16_t> NoteBlocks(const std::vector<Note>& notes, int releaseAt) {
    return Render({{0, notes}}, releaseAt);
}

std::vector<int16_t> CueBlocks(const std::vector<Cue>& cues) { return Render(cues, -1); }

::testing::AssertionResult HoldsSounds(const std::vector<int16_t>& wav,
                                       const std::vector<std::vector<int16_t>>& sounds,
                                       std::vector<int>* starts) {
    // pos is the first sample not yet accounted for, and held is the value the recording must keep
    // until the next sound: zero at first, then the last sample of the sound before.
    size_t pos = 0;
    int16_t held = 0;
    auto heldFrom = [&](size_t from, size_t to) -> size_t {  // first sample that is not held
        for (size_t i = from; i < to; ++i)
            if (wav[i] != held) return i;
        return to;
    };
    if (starts) starts->clear();
    for (size_t s = 0; s < sounds.size(); ++s) {
        const std::vector<int16_t>& sound = sounds[s];
        if (sound.empty()) return ::testing::AssertionFailure() << "expected sound " << s << " is empty";
        const size_t change = heldFrom(pos, wav.size());
        if (change == wav.size())
            return ::testing::AssertionFailure()
                   << "sound " << s << " never starts: the recording holds " << held << " from sample " << pos
                   << " to its end (" << wav.size() << " samples)";
        // A sound may begin with samples equal to the held value, so its start is the beginning of
        // the buffer in which the first change lies: a change at 2 * Block + 37 gives 2 * Block.
        // For this to work, a sound's first block must hold at least one sample that differs from
        // the held one.
        const size_t start = change / Block * Block;
        // Possible only after a sound whose length is not a whole number of blocks, when the
        // change falls in the same buffer as its end. It cannot happen for the first sound, where
        // pos is 0, so s - 1 is valid in the message.
        if (start < pos)
            return ::testing::AssertionFailure()
                   << "sound " << s - 1 << " is followed at sample " << change << " by " << wav[change]
                   << " instead of its held last sample " << held;
        // Stored before the samples are compared, so after a failure the list also holds the
        // buffer where the failing sound was thought to start.
        if (starts) starts->push_back(static_cast<int>(start / Block));
        for (size_t i = 0; i < sound.size(); ++i) {
            if (start + i >= wav.size())
                return ::testing::AssertionFailure()
                       << "the recording ends in sound " << s << ", which starts at buffer " << start / Block
                       << ", after " << i << " of its " << sound.size() << " samples";
            if (wav[start + i] != sound[i])
                return ::testing::AssertionFailure()
                       << "sound " << s << " (from buffer " << start / Block << "), sample " << i
                       << " (block " << i / Block << ", offset " << i % Block << "): recorded "
                       << wav[start + i] << ", synthesiser " << sound[i];
        }
        pos = start + sound.size();
        held = sound.back();
    }
    const size_t change = heldFrom(pos, wav.size());
    if (change != wav.size())
        return ::testing::AssertionFailure() << "after the last sound, sample " << change << " is "
                                             << wav[change] << " instead of the held " << held;
    return ::testing::AssertionSuccess();
}

// --- The in-process organ picture ---

namespace {

// How much softer than the touch's velocity each key sounds, from the handheld's loudness
// table: a step for every two semitones above the lowest key, and a chord's notes 10 softer
// again; a chord's notes above the keyboard go on the same way. Written out as the table, not
// computed as the input handlers compute it.
constexpr int KeyLoudnessDrop[72] = {
    0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,   // C2 to B2
    6,  6,  7,  7,  8,  8,  9,  9,  10, 10, 11, 11,  // C3 to B3
    12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17,  // C4 to B4
    18, 18, 19, 19, 20, 20, 21, 21, 22, 22, 23, 23,  // C5 to B5
    24, 24, 25, 25, 26, 26, 27, 27, 28, 28, 29, 29,  // C6 to B6, chord notes only
    30, 30, 31, 31, 32, 32, 33, 33, 34, 34, 35, 35,  // C7 to B7, chord notes only
};
constexpr int ChordNoteDrop = 10;

// For velocity 100 and note 60 the table index is 24 and the drop 12, so a single note gets 88 and
// a chord note 78. A note outside the table fails the test and takes a drop of 0, which keeps the
// index within the array.
int Loudness(int velocity, int note, bool chord) {
    EXPECT_TRUE(note >= 36 && note < 36 + 72) << "note " << note << " has no row of the loudness table";
    const int drop = note >= 36 && note < 36 + 72 ? KeyLoudnessDrop[note - 36] : 0;
    return velocity - drop - (chord ? ChordNoteDrop : 0);
}

}  // namespace

// pixels gets its full size before the body runs, because background.Init is handed a pointer to
// its data and FillBox draws through it.
OrganModel::OrganModel() : pixels(ControlWidth * ControlHeight, 0) {
    // As start-up sets up the background and the keyboard.
    background.Init(ControlWidth, ControlHeight, pixels.data());
    background.fadeStep = 40;
    background.color = 0xFFFF;
    background.FillBox(0, 0, ControlWidth, ControlHeight);
    keyboard.SetSurface(&background);
    keyboard.Init();
    keyboard.SetChordType(0);
    keyboard.SetProgram(0);
    Repaint();
    Frame();
}

// Passes the press to the keyboard first and then reads mode, velocity and notes, so the result
// reflects the state after the touch. In the chord modes unused slots hold NoNote and are left
// out, so the list may be shorter than ChordNoteCount, or empty.
std::vector<Note> OrganModel::PenDown(int x, int y) {
    std::vector<Note> notes;
    keyboard.Touch(x, y, TouchPhase::Press);
    const int v = keyboard.GetVelocity();
    if (keyboard.GetMode() == KeyboardMode::SingleNote) {
        const int n = keyboard.GetCurrentNote();
        if (n != NoNote) notes.push_back({keyboard.GetProgram(), Loudness(v, n, false), n});
    } else {
        for (int i = 0; i < ChordNoteCount; ++i) {
            const int n = keyboard.ChordNote(i);
            if (n != NoNote) notes.push_back({keyboard.GetProgram(), Loudness(v, n, true), n});
        }
    }
    Repaint();
    return notes;
}

// In single-note mode the current note is returned after each move, even if it is the same as
// before; a caller that wants only changes has to compare. In the other modes a move reaches
// neither the keyboard nor the list.
std::vector<Note> OrganModel::PenMove(int x, int y) {
    std::vector<Note> notes;
    if (keyboard.GetMode() == KeyboardMode::SingleNote) {
        keyboard.Drag(x, y);
        const int n = keyboard.GetCurrentNote();
        if (n != NoNote)
            notes.push_back({keyboard.GetProgram(), Loudness(keyboard.GetVelocity(), n, false), n});
    }
    Repaint();
    return notes;
}

void OrganModel::PenUp(int x, int y) {
    // Outside single-note mode lifting the pen changes nothing: the keyboard gets no release and
    // the picture is not repainted.
    if (keyboard.GetMode() != KeyboardMode::SingleNote) return;
    keyboard.Touch(x, y, TouchPhase::Release);
    Repaint();
}

void OrganModel::SelectChord(int type) {
    keyboard.SetChordType(type);
    // The mode is read after the new type is set, so the new type decides whether the press
    // follows. The notes PenDown returns are dropped here.
    if (keyboard.GetMode() == KeyboardMode::SingleNote) PenDown(181, 1);
    Repaint();
}

void OrganModel::SelectInversion(int index) {
    keyboard.SetInversion(index);
    if (keyboard.GetMode() == KeyboardMode::SingleNote) PenDown(181, 1);
    Repaint();
}

::testing::AssertionResult SamePicture(const Picture& shot, const std::vector<uint16_t>& expected) {
    // Checked first because the loops below index both pictures by the control's size.
    if (shot.width != ControlWidth || shot.height != ControlHeight)
        return ::testing::AssertionFailure()
               << "screenshot is " << shot.width << " x " << shot.height << ", not the drawing control's "
               << ControlWidth << " x " << ControlHeight;
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < ControlHeight; ++y)
        for (int x = 0; x < ControlWidth; ++x) {
            const uint32_t want = Rgb888(expected[static_cast<size_t>(y) * ControlWidth + x]);
            if (shot.At(x, y) == want) continue;
            // Counts every difference but describes only the first eight, to keep the message
            // readable. Colours are printed in hexadecimal, and the stream is set back to decimal
            // for the next coordinates.
            if (wrong++ < 8)
                first << " (" << x << ", " << y << "): shown " << std::hex << shot.At(x, y) << ", model "
                      << want << std::dec << ";";
        }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ, first:" << first.str();
}

::testing::AssertionResult WhiteKeyIs(const Picture& control, int column, uint16_t colour) {
    if (control.width != ControlWidth || control.height != ControlHeight)
        return ::testing::AssertionFailure() << "screenshot is " << control.width << " x " << control.height
                                             << ", not the drawing control's";
    // Checks a patch 12 pixels wide and 29 high inside the key. For column 3 that is x from 60 to
    // 71 and y from 165 to 193.
    const int left = 15 + 15 * column, top = 165;
    int wrong = 0;
    for (int y = top; y < top + 29; ++y)
        for (int x = left; x < left + 12; ++x) wrong += control.At(x, y) != Rgb888(colour);
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "white key " << column << ": " << wrong << " pixels are not " << std::hex << Rgb888(colour)
           << "; (" << std::dec << left << ", " << top << ") is " << std::hex << control.At(left, top);
}

namespace {

// One font as TextAt needs it: a 32-bit word for each glyph row, the glyphs in code order from
// firstCode. advance is the distance from one character to the next, which need not equal columns.
struct FontView {
    const uint32_t* glyphs;
    int firstCode, count, columns, rows, advance;
    bool bold;
};

// Each column takes four bits, the leftmost in the highest, so column 3 is in bits 16 to 19; a
// value of 2 or more counts as ink. Bold also inks the pixel to the right of each inked one.
// Characters the font lacks have no ink.
bool Ink(const FontView& f, unsigned char c, int col, int row) {
    auto body = [&](int j) {
        if (c < f.firstCode || c >= f.firstCode + f.count || j < 0 || j >= f.columns) return false;
        const uint32_t word = f.glyphs[(c - f.firstCode) * f.rows + row];
        return ((word >> (28 - 4 * j)) & 0xFu) >= 2;
    };
    return body(col) || (f.bold && body(col - 1));
}

// The three channels together must stay below 192: 0x3F3F3F adds up to 189 and is dark, 0x404040
// to 192 and is not.
bool Dark(uint32_t rgb) { return (rgb >> 16) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 192; }

// The text at (x, y): every ink pixel of its glyphs in one dark colour, every other pixel
// of their cells in another colour.
bool TextAt(const Picture& shot, const FontView& f, const std::string& text, int x, int y) {
    const int cells = static_cast<int>(text.size());
    bool haveInk = false;
    uint32_t ink = 0;
    for (int k = 0; k < cells; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        // A bold last character has no next cell to take its extra column, so its own cell is made
        // one pixel wider.
        const int width = f.advance + ((f.bold && k == cells - 1) ? 1 : 0);
        for (int row = 0; row < f.rows; ++row)
            for (int col = 0; col < width; ++col) {
                // A bold glyph's extra column lies in the next cell.
                bool isInk = Ink(f, c, col, row);
                if (f.bold && col == 0 && k > 0)
                    isInk = isInk || Ink(f, static_cast<unsigned char>(text[k - 1]), f.advance, row);
                const uint32_t pixel = shot.At(x + k * f.advance + col, y + row);
                // The first ink pixel sets the colour that all later ones must match exactly, and
                // that no background pixel may have. Text in a light colour is therefore not
                // found.
                if (isInk && !haveInk) {
                    if (!Dark(pixel)) return false;
                    haveInk = true;
                    ink = pixel;
                }
                if (haveInk && isInk != (pixel == ink)) return false;
                if (!haveInk && Dark(pixel)) return false;  // no ink yet: only light pixels
            }
    }
    // Text without any ink, such as spaces alone, never counts as shown; otherwise it would match
    // every light area.
    return haveInk;
}

}  // namespace

// Tries each font at each position where the whole text fits in the area, clipped to the picture;
// right and bottom are exclusive. Three characters in the bold small font need 3 * 7 + 1 = 22
// pixels. Most positions fail within a few pixels, which keeps the search affordable.
bool ShowsText(const Picture& shot, const Area& area, const std::string& text) {
    if (shot.Empty() || text.empty()) return false;
    const FontView fonts[] = {
        {SmallFont, SmallFontFirstCode, SmallFontGlyphs, SmallFontWidth, SmallFontHeight, 7, false},
        {SmallFont, SmallFontFirstCode, SmallFontGlyphs, SmallFontWidth, SmallFontHeight, 7, true},
        {LargeFont, LargeFontFirstCode, LargeFontGlyphs, LargeFontWidth, LargeFontHeight, 8, false},
        {LargeFont, LargeFontFirstCode, LargeFontGlyphs, LargeFontWidth, LargeFontHeight, 8, true},
        {plat::CondensedFont, plat::CondensedFontFirstCode, plat::CondensedFontGlyphs,
         plat::CondensedFontWidth, plat::CondensedFontHeight, plat::CondensedFontWidth, false},
    };
    for (const FontView& f : fonts) {
        const int w = static_cast<int>(text.size()) * f.advance + (f.bold ? 1 : 0);
        for (int y = std::max(0, area.top); y + f.rows <= std::min(area.bottom, shot.height); ++y)
            for (int x = std::max(0, area.left); x + w <= std::min(area.right, shot.width); ++x)
                if (TextAt(shot, f, text, x, y)) return true;
    }
    return false;
}

// An area that is empty or wholly outside the picture has no ink, so an empty screenshot passes
// here while ShowsText rejects it. Check that the picture was read before relying on a true
// result.
bool NoInk(const Picture& shot, const Area& area) {
    for (int y = std::max(0, area.top); y < std::min(area.bottom, shot.height); ++y)
        for (int x = std::max(0, area.left); x < std::min(area.right, shot.width); ++x)
            if (Dark(shot.At(x, y))) return false;
    return true;
}

}  // namespace harness
