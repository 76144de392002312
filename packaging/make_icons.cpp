// Writes the program's icon (icon 101: the organ art of res/Pictures.h) as PNG files for
// the desktop's icon theme: OUT/NxN/tonlark-eo.png for every size given. 16 uses the small
// art; the other sizes are the large art enlarged by a whole factor, pixel for pixel.
// The key colour (white) is transparent, as on the handheld.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "gfx/Surface.h"
#include "res/Pictures.h"

using namespace tonlark;

namespace {

constexpr uint16_t KeyColour = 0xFFFF;

// Enlarges the square art to size by size RGBA pixels and writes them with libpng. It needs size
// to be a positive multiple of artSize, which main checks.
bool WriteIcon(const std::string& path, const uint16_t* art, int artSize, int size) {
    const int factor = size / artSize;
    std::vector<png_byte> rgba(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Integer division repeats each art pixel in a factor by factor block: with art 32
            // wide and size 64, columns 10 and 11 both read art column 5.
            const uint16_t p = art[(y / factor) * artSize + x / factor];
            png_byte* out = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            out[0] = Red8(p);
            out[1] = Green8(p);
            out[2] = Blue8(p);
            // Alpha is all or nothing, so enlarged edges stay hard.
            out[3] = p == KeyColour ? 0 : 255;
        }
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back here, so a failure in any png call below also ends in
    // this cleanup. The pixel vector is built before this point, so the jump skips no construction
    // or destruction of it.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, &rgba[static_cast<size_t>(y) * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at the close, so its result decides success too.
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // The result is not checked: the folder may already exist, and if it cannot be made, opening
    // the icon's file fails later.
    mkdir(folder.c_str(), 0755);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const bool small = size == res::IconSmallSize;
        const int artSize = small ? res::IconSmallSize : res::IconLargeSize;
        // atoi gives 0 for text that is no number, which is refused here before it can be used as
        // a size. Sizes are handled in order, so icons written before a refused one remain.
        if (size <= 0 || size % artSize != 0) {
            std::fprintf(stderr, "%s: size %s is not a multiple of %d\n", argv[0], argv[i], artSize);
            return 2;
        }
        const std::string dir = folder + "/" + std::to_string(size) + "x" + std::to_string(size);
        mkdir(dir.c_str(), 0755);
        const uint16_t* art = small ? res::IconSmallPixels.data() : res::IconLargePixels.data();
        if (!WriteIcon(dir + "/tonlark-eo.png", art, artSize, size)) {
            std::fprintf(stderr, "%s: cannot write %s/tonlark-eo.png\n", argv[0], dir.c_str());
            return 1;
        }
    }
    return 0;
}
