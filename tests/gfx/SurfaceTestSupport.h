// Helpers shared by the gfx tests: a surface with its own pixel array, and pictures of
// surfaces written to the test's temporary folder when a check fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gfx/PngWriter.h"
#include "gfx/Surface.h"

using namespace tonlark;

// A Surface together with the array it draws into, every pixel preset to fill.
struct OwnedSurface {
    std::vector<uint16_t> store;
    Surface surface;

    OwnedSurface(int32_t width, int32_t height, uint16_t fill = 0)
        : store(static_cast<size_t>(width) * height, fill) {
        surface.Init(width, height, store.data());
    }
    OwnedSurface(const OwnedSurface&) = delete;
    OwnedSurface& operator=(const OwnedSurface&) = delete;

    uint16_t At(int32_t x, int32_t y) const { return store[static_cast<size_t>(y) * surface.width + x]; }
};

// Writes the surface as <temp dir>/<test name>-<label>.png and returns the path, so that a
// failure message can point at the picture.
inline std::string SaveFailurePicture(const Surface& surface, const std::string& label) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                       : std::string("gfx");
    name += "-" + label;
    for (char& c : name)
        if (c == '/' || c == ' ' || c == '\n') c = '_';
    const std::string path = testing::TempDir() + name + ".png";
    return WritePng(path.c_str(), surface) ? path : std::string("(picture not written)");
}

// Compares two surfaces of the same size pixel by pixel. On a difference it reports the
// first few differing pixels and writes both surfaces as pictures.
inline testing::AssertionResult SameSurfaces(const Surface& actual, const Surface& expected,
                                             const std::string& label) {
    if (actual.width != expected.width || actual.height != expected.height)
        return testing::AssertionFailure() << label << ": sizes differ";
    std::string report;
    int differences = 0;
    for (int32_t y = 0; y < actual.height; ++y) {
        for (int32_t x = 0; x < actual.width; ++x) {
            const uint16_t a = actual.pixels[y * actual.width + x];
            const uint16_t e = expected.pixels[y * expected.width + x];
            if (a == e) continue;
            if (++differences <= 8) {
                char line[96];
                std::snprintf(line, sizeof line, "\n  (%d, %d): 0x%04X, expected 0x%04X", x, y, a, e);
                report += line;
            }
        }
    }
    if (differences == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << label << ": " << differences << " pixels differ" << report
                                       << "\n  pictures: " << SaveFailurePicture(actual, label + "-actual")
                                       << " " << SaveFailurePicture(expected, label + "-expected");
}
