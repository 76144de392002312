// The PNG writer: pixels come back with their channels widened by bit replication, the
// bytes are the same for the same pixels, and bad arguments or paths fail cleanly.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "gfx/PngWriter.h"
#include "gfx/Surface.h"
#include "tests/gfx/SurfaceTestSupport.h"

using namespace tonlark;

namespace {

std::string TempPath(const char* name) { return testing::TempDir() + "GfxPngWriterTest-" + name + ".png"; }

// A path in a folder that does not exist: the folder lies inside one made fresh (and so
// empty) for this call, so no machine can have it.
std::string MissingPath(const char* name) {
    std::string folder = testing::TempDir() + "GfxPngWriterTest-fresh-XXXXXX";
    EXPECT_NE(mkdtemp(folder.data()), nullptr);
    return folder + "/missing/" + name;
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

TEST(PngWriter, WritesEveryPixelWidenedToEightBits) {
    // Rows 5 pixels apart, of which 3 are written.
    const uint16_t pixels[] = {0xFFFF, 0x0000, 0xF800, 0x1111, 0x1111,
                               0x07E0, 0x001F, 0x0821, 0x1111, 0x1111};
    const std::string path = TempPath("pixels");
    ASSERT_TRUE(WritePng(path.c_str(), pixels, 3, 2, 5));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    const std::vector<unsigned char> expected = {
        255, 255, 255, 0, 0, 0,   255, 0, 0,
        0,   255, 0,   0, 0, 255, 8,   4, 8,  // 0x0821: 1 of 31 -> 8, 1 of 63 -> 4
    };
    EXPECT_EQ(rgb, expected);
}

TEST(PngWriter, SamePixelsGiveTheSameBytesWithoutATimeChunk) {
    std::vector<uint16_t> store(16 * 9);
    for (size_t i = 0; i < store.size(); ++i) store[i] = static_cast<uint16_t>(i * 997);
    Surface s;
    s.Init(16, 9, store.data());
    const std::string first = TempPath("first"), second = TempPath("second");
    ASSERT_TRUE(WritePng(first.c_str(), s));
    ASSERT_TRUE(WritePng(second.c_str(), s));
    const std::vector<unsigned char> a = ReadBytes(first), b = ReadBytes(second);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    const std::string text(a.begin(), a.end());
    EXPECT_EQ(text.find("tIME"), std::string::npos);
}

TEST(PngWriter, RefusesUnusableArgumentsAndUnwritablePaths) {
    const uint16_t pixels[4] = {};
    const std::string path = TempPath("refused");
    std::remove(path.c_str());
    const std::string missing = MissingPath("x.png");
    struct Case {
        const char* what;
        const char* path;
        const uint16_t* pixels;
        int w, h, stride;
    };
    const Case cases[] = {
        {"null path", nullptr, pixels, 2, 2, 2},
        {"null pixels", path.c_str(), nullptr, 2, 2, 2},
        {"zero width", path.c_str(), pixels, 0, 2, 2},
        {"negative height", path.c_str(), pixels, 2, -1, 2},
        {"stride below width", path.c_str(), pixels, 2, 2, 1},
        {"missing folder", missing.c_str(), pixels, 2, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(WritePng(c.path, c.pixels, c.w, c.h, c.stride)) << c.what;
        EXPECT_FALSE(Exists(path)) << c.what;
    }
    Surface empty;
    EXPECT_FALSE(WritePng(path.c_str(), empty));
    EXPECT_FALSE(Exists(path));
}

// A failed write to a device leaves the device alone (removing it as root would take the
// node away from the whole machine); a regular file that could not be finished goes.
TEST(PngWriter, FailedWriteToADeviceLeavesTheDevice) {
    struct stat before {};
    if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) GTEST_SKIP() << "no /dev/full";
    const uint16_t pixels[64 * 64] = {};
    EXPECT_FALSE(WritePng("/dev/full", pixels, 64, 64, 64));
    struct stat after {};
    ASSERT_EQ(stat("/dev/full", &after), 0) << "/dev/full was removed";
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

}  // namespace
