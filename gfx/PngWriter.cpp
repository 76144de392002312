// PNG output through libpng. Errors inside libpng come back through its long jump; the row
// buffer is made before the jump point so that nothing needs cleaning up after it but the
// libpng structures and the file.
#include "gfx/PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <vector>

#include <sys/stat.h>

#include "gfx/Surface.h"

namespace tonlark {

namespace {

// Upper bound that keeps the row byte count and libpng's own limits comfortably in range.
constexpr int MaxSide = 1 << 16;

bool WriteRows(std::FILE* file, const uint16_t* rgb565, int width, int height, int stride,
               std::vector<png_byte>& row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint16_t* source = rgb565 + static_cast<std::ptrdiff_t>(y) * stride;
        png_byte* target = row.data();
        for (int x = 0; x < width; ++x) {
            const uint16_t p = source[x];
            *target++ = Red8(p);
            *target++ = Green8(p);
            *target++ = Blue8(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(const char* path, const uint16_t* rgb565, int width, int height, int strideInPixels) {
    if (path == nullptr || rgb565 == nullptr) return false;
    if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide) return false;
    if (strideInPixels < width) return false;

    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    // Only a regular file is ours to remove after a failed write: a device such as
    // /dev/full, named by a caller, must survive it.
    struct stat info {};
    const bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    const bool written = WriteRows(file, rgb565, width, height, strideInPixels, row);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        if (regular) std::remove(path);
        return false;
    }
    return true;
}

bool WritePng(std::FILE* file, const uint16_t* rgb565, int width, int height, int strideInPixels) {
    if (file == nullptr || rgb565 == nullptr) return false;
    if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide) return false;
    if (strideInPixels < width) return false;
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    return WriteRows(file, rgb565, width, height, strideInPixels, row) && std::fflush(file) == 0;
}

bool WritePng(const char* path, const Surface& surface) {
    return WritePng(path, surface.pixels, surface.width, surface.height, surface.width);
}

}  // namespace tonlark
