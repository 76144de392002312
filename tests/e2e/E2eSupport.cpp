/*
 * Starts the built program as a child process, with its input, output and state in a folder made
 * for the test, and turns the files it leaves behind into values a test can compare. The expected
 * sound is rendered in-process by one static synthesiser that RenderBlocks resets on entry, and
 * the matchers line it up with the recording at the first buffer that is not all zero. Problems
 * are mostly reported as non-fatal test failures, so callers get an empty or -1 result and carry
 * on.
 */
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "sound/WaveTables.h"

extern char** environ;

namespace e2e {

namespace {

std::string MakeTempDir() {
    const std::string root = std::string(TONLARK_BINARY_DIR) + "/e2e-work";
    mkdir(root.c_str(), 0700);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "run";
    // Parameterised tests have slashes in their names, which would read as subfolders:
    // "Sizes/Wav.Reads/0" becomes "Sizes_Wav.Reads_0".
    for (char& c : name)
        if (c == '/') c = '_';
    // mkdtemp replaces the six X in place, so the template must be a writable string, and repeated
    // runs of one test get separate folders.
    std::string tmpl = root + "/" + name + ".XXXXXX";
    const char* made = mkdtemp(tmpl.data());
    EXPECT_NE(made, nullptr) << tmpl;
    return made ? std::string(made) : root;
}

constexpr auto RunLimit = std::chrono::seconds(60);

}  // namespace

Workspace::Workspace() : dir(MakeTempDir()) {}

std::string Workspace::Write(const std::string& name, const std::string& text) const {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

RunResult Workspace::Run(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::string& stdinText) const {
    RunResult result;
    const std::string outPath = Path("stdout.txt");
    const std::string errPath = Path("stderr.txt");
    const std::string inPath = Write("stdin.txt", stdinText);

    std::vector<std::string> argStore{TONLARK_PROGRAM};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Inherited values for these names are dropped so that the result does not depend on the
        // caller's shell and no second XDG_STATE_HOME competes with the one added below.
        if (entry.rfind("XDG_STATE_HOME=", 0) == 0 || entry.rfind("TONLARK_TEST_", 0) == 0) continue;
        envStore.push_back(entry);
    }
    envStore.push_back("XDG_STATE_HOME=" + dir + "/state");
    envStore.insert(envStore.end(), env.begin(), env.end());
    // argv and envp point into the strings of the two stores, which must therefore not grow or
    // change from here until the spawn. posix_spawn finds the end of both arrays by the null
    // pointer.
    std::vector<char*> argv, envp;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
        return result;
    }

    // Wait for the program, but no longer than the limit: a waiter thread reaps it while
    // this thread waits on a condition with a time-out and kills a program that hangs.
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    int status = 0;
    // waitpid has no time-out, so it blocks in its own thread. It runs outside the lock; only the
    // result is published under it, together with finished, which the predicate below reads.
    std::thread waiter([&] {
        int s = 0;
        waitpid(pid, &s, 0);
        std::lock_guard<std::mutex> lock(m);
        status = s;
        finished = true;
        done.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        if (!done.wait_for(lock, RunLimit, [&] { return finished; })) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << "the program did not end within the time limit";
        }
    }
    // After SIGKILL the waiter's waitpid returns too, so the join ends in both cases. It also
    // makes status readable without the lock, and the program has stopped writing before its
    // output is read.
    waiter.join();
    // A program ended by a signal keeps exitCode at -1, which no real exit status (0 to 255) can
    // equal.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else
        ADD_FAILURE() << "the program ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

RunResult Workspace::RunScript(const std::string& script, const std::vector<std::string>& moreArgs,
                               const std::vector<std::string>& env) const {
    std::vector<std::string> args{"--headless", "--script", Write("script.txt", script), "--log",
                                  Path("log.txt")};
    args.insert(args.end(), moreArgs.begin(), moreArgs.end());
    return Run(args, env);
}

std::vector<int16_t> ReadWav(const std::string& path) {
    const std::string bytes = ReadFile(path);
    // Little-endian: the loop runs from the highest byte down, so 22 56 00 00 builds 0x5622, which
    // is 22050. The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended.
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
        return v;
    };
    auto u16 = [&](size_t at) {
        return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
    };
    std::vector<int16_t> samples;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        ADD_FAILURE() << path << " is not a WAV file";
        return samples;
    }
    EXPECT_EQ(u32(4), bytes.size() - 8) << "RIFF size";
    size_t at = 12;
    bool format = false;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            EXPECT_EQ(u16(at + 8), 1) << "PCM";
            EXPECT_EQ(u16(at + 10), 1) << "mono";
            EXPECT_EQ(u32(at + 12), 22050u) << "rate";
            EXPECT_EQ(u16(at + 22), 16) << "bits";
            format = true;
        } else if (id == "data") {
            EXPECT_TRUE(format);
            EXPECT_EQ(at + 8 + size, bytes.size()) << "data size";
            samples.resize(size / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            return samples;
        }
        // RIFF pads a chunk of odd length with one byte that its size does not count. After a
        // 16-byte format chunk at 12, the next chunk header is at 12 + 8 + 16 = 36.
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << path << " has no data";
    return samples;
}

Picture ReadPng(const std::string& path) {
    Picture picture;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path;
        return picture;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode " << path;
        return picture;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height);
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] = (uint32_t{bytes[3 * i]} << 16) | (uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
    return picture;
}

// Copying the top bits into the low ones keeps full scale at full scale: 31 gives 248 | 7 = 255.
// As a whole, 0x8410 splits into 16, 32, 16 and gives 0x848284.
uint32_t Rgb(uint16_t c) {
    const uint32_t r5 = c >> 11, g6 = (c >> 5) & 0x3F, b5 = c & 0x1F;
    const uint32_t r = (r5 << 3) | (r5 >> 2), g = (g6 << 2) | (g6 >> 4), b = (b5 << 3) | (b5 >> 2);
    return (r << 16) | (g << 8) | b;
}

std::vector<int16_t> RenderBlocks(const std::function<void(Synth&)>& start,
                                  const std::function<void(int, Synth&)>& between) {
    BuildWaveTables();
    static Synth synth;  // large; the program's lives in static storage too
    // The static object keeps its state between calls, so it is replaced by a fresh one; a voice
    // left from an earlier render would change the samples.
    synth = Synth{};
    synth.Setup(22050);
    start(synth);
    std::vector<int16_t> out;
    std::vector<int16_t> block(BlockLength);
    // The limit of 1000 blocks, 100 s at 22050 Hz, ends the loop for a sound that never dies away.
    // The block during which the synthesiser turns silent is not kept.
    for (int n = 0; n < 1000 && !synth.silent; ++n) {
        if (n > 0 && between) between(n, synth);
        synth.Render(block.data(), BlockLength);
        if (synth.silent) break;
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

namespace {

// Makes the comparison of ExpectBlocksThenHeld without reporting a test failure, because Search
// calls it on wrong guesses too. The match starts on a buffer border: with the first sound in
// buffer 3, start is 6615.
bool MatchesAfterSilence(const std::vector<int16_t>& wav, const std::vector<int16_t>& blocks) {
    const int first = FirstSoundingBuffer(wav);
    if (first < 0 || blocks.empty()) return false;
    const size_t start = static_cast<size_t>(first) * BlockLength;
    if (wav.size() < start + blocks.size()) return false;
    if (!std::equal(blocks.begin(), blocks.end(), wav.begin() + static_cast<ptrdiff_t>(start)))
        return false;
    return std::all_of(wav.begin() + static_cast<ptrdiff_t>(start + blocks.size()), wav.end(),
                       [&](int16_t v) { return v == blocks.back(); });
}

// Depth-first search over the offsets of the later notes; offsets holds the choices made so far
// and is left complete on success, restored on failure. Only a full set is rendered and compared.
// With three starts and maxGap 2, the second can be 1 or 2 and the third up to 2 more, so at most
// 2 * 3 = 6 renders are made.
bool Search(const std::vector<int16_t>& wav, const std::vector<std::function<void(Synth&)>>& starts,
            int maxGap, std::vector<int>& offsets) {
    if (offsets.size() == starts.size()) {
        const auto blocks = RenderBlocks(starts[0], [&](int n, Synth& s) {
            for (size_t i = 1; i < starts.size(); ++i)
                if (offsets[i] == n) starts[i](s);
        });
        return MatchesAfterSilence(wav, blocks);
    }
    const int from = offsets.back();
    for (int o = from; o <= from + maxGap; ++o) {
        offsets.push_back(o);
        // Offset 0 is skipped for later notes, because RenderBlocks first calls between before
        // block 1. Two later notes may still share an offset, since o begins at the previous one.
        if (o > 0 && Search(wav, starts, maxGap, offsets)) return true;
        offsets.pop_back();
    }
    return false;
}

}  // namespace

std::vector<int> FindStaggeredStarts(const std::vector<int16_t>& wav,
                                     const std::vector<std::function<void(Synth&)>>& starts,
                                     int maxGap) {
    std::vector<int> offsets{0};
    if (starts.size() == 1) return MatchesAfterSilence(wav, RenderBlocks(starts[0])) ? offsets : std::vector<int>{};
    if (Search(wav, starts, maxGap, offsets)) return offsets;
    return {};
}

int FirstSoundingBuffer(const std::vector<int16_t>& wav) {
    for (size_t b = 0; (b + 1) * BlockLength <= wav.size(); ++b)
        for (size_t i = 0; i < BlockLength; ++i)
            if (wav[b * BlockLength + i] != 0) return static_cast<int>(b);
    return -1;
}

int ExpectBlocksThenHeld(const std::vector<int16_t>& wav, const std::vector<int16_t>& blocks) {
    const int first = FirstSoundingBuffer(wav);
    if (first < 0 || blocks.empty()) {
        ADD_FAILURE() << "no sound in the recording";
        return -1;
    }
    const size_t start = static_cast<size_t>(first) * BlockLength;
    if (wav.size() < start + blocks.size()) {
        ADD_FAILURE() << "the recording ends before the note: " << wav.size() << " samples";
        return -1;
    }
    // The comparison stops at the first wrong sample, so a shift in time gives one message rather
    // than thousands.
    for (size_t i = 0; i < blocks.size(); ++i)
        if (wav[start + i] != blocks[i]) {
            ADD_FAILURE() << "sample " << i << " of the note (block " << i / BlockLength
                          << "): recorded " << wav[start + i] << ", synthesiser " << blocks[i];
            return -1;
        }
    for (size_t i = start + blocks.size(); i < wav.size(); ++i)
        if (wav[i] != blocks.back()) {
            ADD_FAILURE() << "sample " << i - start - blocks.size() << " after the note: "
                          << wav[i] << ", held sample " << blocks.back();
            return -1;
        }
    return first;
}

}  // namespace e2e
