// The WAV writer: its header, its claim on the file, a full disk.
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

TEST(WavWriter, HeaderFollowsTheDataAndSurvivesAFailedStart) {
    const std::string path = ::testing::TempDir() + "kernel_writer.wav";
    WavWriter writer;
    ASSERT_TRUE(writer.Open(path, MakePcmFormat(8000, 2)));
    const int16_t frames[4] = {1, -1, 2, -2};
    ASSERT_TRUE(writer.Append(frames, sizeof frames));
    ASSERT_TRUE(writer.Close());
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    const unsigned char header[44] = {'R', 'I', 'F',  'F',  44,  0,   0,    0,    'W', 'A', 'V',
                                      'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                      2,   0,   0x40, 0x1F, 0,   0,   0x00, 0x7D, 0,   0,   4,
                                      0,   16,  0,    'd',  'a', 't', 'a',  8,    0,   0,   0};
    ASSERT_EQ(bytes.size(), 52u);
    EXPECT_EQ(std::memcmp(bytes.data(), header, 44), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 44, frames, 8), 0);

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
    const uint32_t data = bytes[40] | bytes[41] << 8 | bytes[42] << 16 |
                          static_cast<uint32_t>(bytes[43]) << 24;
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
        uint64_t space, limit;  // the test seams; 0: none
        size_t keptBytes;       // data bytes left in the file
        const char* problem;    // part of the one report; nullptr: none
    } cases[] = {
        {"the disk takes it all", 0, 0, 3 * 70000, nullptr},
        // The second append fills the buffer, whose write stops three bytes into a frame.
        {"the disk fills during a write, inside a frame", 44 + 100003, 0, 100000, "No space left on device"},
        {"the disk takes only the header", 44, 0, 0, "No space left on device"},
        {"the size limit, inside a frame", 0, 50003, 50000, "has reached the 4 GiB a WAV file can hold"},
    };
    std::vector<unsigned char> sound(3 * 70000);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<unsigned char>(i * 7 + i / 251);
    const std::string path = FreshFolder("limits") + "/rec.wav";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> reports;
        {
            WavWriter writer([&](const std::string& text) { reports.push_back(text); });
            writer.SetTestLimits(c.space, c.limit);
            ASSERT_TRUE(writer.Open(path, MakePcmFormat(8000, 2)));  // 4-byte frames
            bool ok = true;
            for (int i = 0; i < 3; ++i) ok = writer.Append(sound.data() + i * 70000, 70000) && ok;
            EXPECT_EQ(ok, c.problem == nullptr);
            EXPECT_EQ(writer.Close(), c.problem == nullptr);
            EXPECT_EQ(writer.Failed(), c.problem != nullptr);
        }
        std::ifstream in(path, std::ios::binary);
        std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
        ASSERT_EQ(bytes.size(), 44 + c.keptBytes);
        auto le32 = [&](size_t at) {
            return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                   static_cast<uint32_t>(bytes[at + 3]) << 24;
        };
        EXPECT_EQ(le32(4), 36 + c.keptBytes);
        EXPECT_EQ(le32(40), c.keptBytes);
        EXPECT_TRUE(std::equal(bytes.begin() + 44, bytes.end(), sound.begin()));
        if (c.problem) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_NE(reports[0].find(c.problem), std::string::npos) << reports[0];
            EXPECT_NE(reports[0].find(path), std::string::npos) << reports[0];
        } else {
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
        EXPECT_LE(read(reader, &byte, 1), 0) << "something was written into the FIFO";
        close(reader);
    }
}

}  // namespace
}  // namespace plat
