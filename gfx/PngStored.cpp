// PNG output without libpng, for the builds that have none (the web build): the same 8-bit
// RGB pixels as the libpng writer, each row with filter 0, in a zlib stream of stored
// (uncompressed) blocks. The file is larger than libpng's and its bytes differ, but every
// reader gets the same pixels.
#include "gfx/PngWriter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "gfx/Surface.h"

namespace tonlark {

namespace {

constexpr int MaxSide = 1 << 16;
constexpr size_t StoredBlockMax = 65535;  // the largest stored deflate block

// Built once, on first use. Entry n is what eight shifts make of byte n, with the polynomial
// folded in whenever a 1 bit drops out: 128 reaches 1 after seven shifts, so entry 128 is
// 0xEDB88320 itself.
const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Returns the running value without the final inversion, which PutChunk applies. Empty input gives
// crc back unchanged.
uint32_t Crc(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
    const std::array<uint32_t, 256>& table = CrcTable();
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// The length counts the data alone, while the CRC also covers the four type bytes. The start is
// kept as an index because the inserts may move the vector's storage.
void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    PutBig32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBig32(out, Crc(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

// The zlib stream of raw in stored blocks, with its Adler-32.
std::vector<uint8_t> Stored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z;
    // Five header bytes for each full block; the 16 covers the last block's five, the two bytes of
    // the zlib header and the four of the Adler-32.
    z.reserve(raw.size() + raw.size() / StoredBlockMax * 5 + 16);
    z.push_back(0x78);
    z.push_back(0x01);
    size_t done = 0;
    // The body runs at least once, so even empty input gets a final block. 70000 bytes make blocks
    // of 65535 and 4465.
    do {
        const size_t n = std::min(StoredBlockMax, raw.size() - done);
        const bool last = done + n == raw.size();
        // Bit 0 marks the last block and the zero type bits mean stored. A whole byte can be
        // written since stored blocks end on byte boundaries.
        z.push_back(last ? 1 : 0);
        // The length and its complement, low byte first: 4465 (0x1171) gives 71 11 8E EE.
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(done),
                 raw.begin() + static_cast<std::ptrdiff_t>(done + n));
        done += n;
    } while (done < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        // Reducing at each byte keeps both sums below 65521, so they fit the 16-bit halves joined
        // below.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(z, (b << 16) | a);
    return z;
}

// The whole file in memory; empty when the arguments are unusable.
std::vector<uint8_t> PngFile(const uint16_t* rgb565, int width, int height, int strideInPixels) {
    if (rgb565 == nullptr) return {};
    if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide) return {};
    if (strideInPixels < width) return {};
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        // The stride counts pixels, not bytes; the product is widened first so that it can't
        // overflow int.
        const uint16_t* source = rgb565 + static_cast<std::ptrdiff_t>(y) * strideInPixels;
        raw.push_back(0);  // filter: none
        for (int x = 0; x < width; ++x) {
            raw.push_back(Red8(source[x]));
            raw.push_back(Green8(source[x]));
            raw.push_back(Blue8(source[x]));
        }
    }
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(header, static_cast<uint32_t>(width));
    PutBig32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter 0, no interlace
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", Stored(raw));
    PutChunk(file, "IEND", {});
    return file;
}

}  // namespace

// The stream stays open for the caller. The flush brings out write errors that buffering would
// hide.
bool WritePng(std::FILE* out, const uint16_t* rgb565, int width, int height, int strideInPixels) {
    if (out == nullptr) return false;
    const std::vector<uint8_t> file = PngFile(rgb565, width, height, strideInPixels);
    if (file.empty()) return false;
    return std::fwrite(file.data(), 1, file.size(), out) == file.size() && std::fflush(out) == 0;
}

bool WritePng(const char* path, const uint16_t* rgb565, int width, int height, int strideInPixels) {
    if (path == nullptr) return false;
    // Made before the file is opened, so unusable arguments leave an existing file untouched.
    const std::vector<uint8_t> file = PngFile(rgb565, width, height, strideInPixels);
    if (file.empty()) return false;
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return false;
    struct stat info {};
    // Asked while the stream is open; a failed write then removes only a regular file, not a
    // device such as /dev/null.
    const bool regular = fstat(fileno(out), &info) == 0 && S_ISREG(info.st_mode);
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // Closing writes out what is still buffered, so its failure counts as a failed write.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        if (regular) std::remove(path);
        return false;
    }
    return true;
}

bool WritePng(const char* path, const Surface& surface) {
    return WritePng(path, surface.pixels, surface.width, surface.height, surface.width);
}

}  // namespace tonlark
