/*
 * Turns what the tests collect from outside, such as files, screenshots and recorded sound, into
 * values they can compare. Sound goes from ReadFile through Samples to SoundingSeconds, NonZero or
 * LongestHeldLevel, while picture bytes go to ParsePpm. The functions share no state.
 */
#include "DesktopHarness.h"

namespace desktop {

// A file that cannot be opened reads as empty, so callers can poll for one that does not exist
// yet.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int64_t WallClockNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Stepping by one counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::optional<Image> ParsePpm(const std::string& data) {
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    Image image;
    in >> magic >> image.width >> image.height >> maxval;
    if (magic != "P6" || maxval != 255 || image.width <= 0 || image.height <= 0) return std::nullopt;
    // Drops the single whitespace byte after maxval; skipping more could swallow pixel bytes that
    // look like whitespace.
    in.get();
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    if (in.gcount() != static_cast<std::streamsize>(image.rgb.size())) return std::nullopt;
    return image;
}

std::vector<int16_t> Samples(const std::string& bytes, size_t skip) {
    std::vector<int16_t> samples;
    for (size_t i = skip; i + 1 < bytes.size(); i += 2) {
        // Low byte first: 0x34, 0x12 gives 0x1234. The unsigned casts prevent sign extension, and
        // an odd last byte is ignored.
        samples.push_back(
            static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    }
    return samples;
}

std::optional<double> SoundingSeconds(const std::vector<int16_t>& samples) {
    size_t first = samples.size(), last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] != 0) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first == samples.size()) return std::nullopt;
    return (last - first) / 22050.0;
}

size_t NonZero(const std::vector<int16_t>& samples) {
    size_t n = 0;
    for (int16_t s : samples) n += s != 0;
    return n;
}

HeldLevel LongestHeldLevel(const std::vector<int16_t>& played) {
    HeldLevel held;
    size_t first = 0;
    while (first < played.size() && played[first] == 0) ++first;
    if (first == played.size()) return held;
    held.sound = true;
    size_t runStart = first, end = first;
    // Runs one step past the last sample so that a run reaching the end is measured too.
    for (size_t i = first + 1; i <= played.size(); ++i) {
        if (i == played.size() || played[i] != played[runStart]) {
            if (i - runStart > held.length) {
                held.length = i - runStart;
                end = i;
            }
            runStart = i;
        }
    }
    // Starts after end, so the step that leaves the held run is not itself counted.
    for (size_t i = end + 1; i < std::min(played.size(), end + 4410); ++i) {
        held.changesAfter += played[i] != played[i - 1];
    }
    return held;
}

}  // namespace desktop
