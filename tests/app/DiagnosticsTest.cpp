// The diagnostic log: every line on the disk as soon as it is written, and a file another
// writer holds is refused with its bytes left as they were.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app/Diagnostics.h"

namespace {

std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DebugLog, EachLineReachesTheFileAtOnceAndASecondWriterIsRefused) {
    std::string folder = ::testing::TempDir() + "debuglog_XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/log.txt";
    DebugLog log;
    std::string refusal;
    ASSERT_TRUE(log.Open(path.c_str(), refusal)) << refusal;
    log.WriteLine("first");
    EXPECT_EQ(Text(path), "first\n") << "held back in a buffer";
    log.WriteLine("second");
    EXPECT_EQ(Text(path), "first\nsecond\n");

    DebugLog other;
    EXPECT_FALSE(other.Open(path.c_str(), refusal));
    EXPECT_EQ(refusal, "cannot write the log '" + path + "': another program is writing it");
    EXPECT_EQ(Text(path), "first\nsecond\n");
    log.Close();
    EXPECT_EQ(log.Problem(), "");
    EXPECT_TRUE(other.Open(path.c_str(), refusal)) << "free again once closed: " << refusal;
    other.Close();
}

}  // namespace
