#include "platform/kernel/WavWriter.h"

namespace plat {

namespace {

constexpr uint32_t HeaderBytes = 44;
// RIFF sizes are 32-bit; the data stops growing before the file size would overflow.
constexpr uint32_t MaxDataBytes = 0xFFFFFFFFu - HeaderBytes;

void Put16(unsigned char*& p, uint32_t v) {
    *p++ = static_cast<unsigned char>(v);
    *p++ = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char*& p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p, v >> 16);
}

void PutTag(unsigned char*& p, const char* tag) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<unsigned char>(tag[i]);
}

}  // namespace

bool WavWriter::Open(const std::string& path, const PcmFormat& pcm) {
    Close();
    format = pcm;
    dataBytes = 0;
    file = std::fopen(path.c_str(), "wb");
    failed = file == nullptr;
    if (!file) return false;
    std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    return UpdateHeader();
}

bool WavWriter::Takes(const PcmFormat& played) const {
    return file && played.channels == format.channels &&
           played.samplesPerSecond == format.samplesPerSecond &&
           played.bitsPerSample == format.bitsPerSample;
}

bool WavWriter::Append(const void* data, size_t bytes) {
    if (!file || failed) return false;
    if (bytes > MaxDataBytes - dataBytes) bytes = MaxDataBytes - dataBytes;
    if (bytes && std::fwrite(data, 1, bytes, file) != bytes) failed = true;
    dataBytes += static_cast<uint32_t>(bytes);
    return !failed;
}

bool WavWriter::UpdateHeader() {
    if (!file) return false;
    unsigned char header[HeaderBytes];
    unsigned char* p = header;
    PutTag(p, "RIFF");
    Put32(p, HeaderBytes - 8 + dataBytes);
    PutTag(p, "WAVE");
    PutTag(p, "fmt ");
    Put32(p, 16);
    Put16(p, format.formatTag);
    Put16(p, format.channels);
    Put32(p, format.samplesPerSecond);
    Put32(p, format.averageBytesPerSecond);
    Put16(p, format.blockAlign);
    Put16(p, format.bitsPerSample);
    PutTag(p, "data");
    Put32(p, dataBytes);
    if (std::fseek(file, 0, SEEK_SET) != 0 ||
        std::fwrite(header, 1, HeaderBytes, file) != HeaderBytes ||
        std::fseek(file, 0, SEEK_END) != 0 || std::fflush(file) != 0) {
        failed = true;
    }
    return !failed;
}

bool WavWriter::Close() {
    if (!file) return !failed;
    UpdateHeader();
    if (std::fclose(file) != 0) failed = true;
    file = nullptr;
    return !failed;
}

}  // namespace plat
