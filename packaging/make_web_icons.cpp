// Writes the web page's icons (icon 101, the organ art of res/Pictures.h) as PNG files:
// OUT/icon-N.png for every size N given, the large art enlarged by a whole factor, pixel
// for pixel, on its white ground. Built by the web build and run under node.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/PngWriter.h"
#include "res/Pictures.h"

using namespace tonlark;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int art = res::IconLargeSize;
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size % art != 0) {
            std::fprintf(stderr, "%s: size %s is not a multiple of %d\n", argv[0], argv[i], art);
            return 2;
        }
        const int factor = size / art;
        std::vector<uint16_t> pixels(static_cast<size_t>(size) * size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                pixels[static_cast<size_t>(y) * size + x] =
                    res::IconLargePixels[(y / factor) * art + x / factor];
        const std::string path = folder + "/icon-" + std::to_string(size) + ".png";
        if (!WritePng(path.c_str(), pixels.data(), size, size, size)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
