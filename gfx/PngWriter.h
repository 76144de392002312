// Writes RGB565 pixels as an 8-bit RGB PNG file, so that tests and tools can show what was
// drawn. The 5- and 6-bit channels are widened by bit replication (0x1F -> 0xFF). The
// bytes depend only on the pixels: the file carries no time or other varying chunk.
// Not part of the core: this is the only code that needs libpng.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tonlark {

struct Surface;

// Writes width x height pixels whose rows lie strideInPixels apart. Returns false when the
// arguments are unusable or the file cannot be written; a partly written file is removed.
bool WritePng(const char* path, const uint16_t* rgb565, int width, int height, int strideInPixels);

// Writes the same into a file open for writing, which the caller closes (and removes when
// this fails).
bool WritePng(std::FILE* file, const uint16_t* rgb565, int width, int height, int strideInPixels);

// Writes the whole surface; false as above, also for a surface without a pixel array.
bool WritePng(const char* path, const Surface& surface);

}  // namespace tonlark
