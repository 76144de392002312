/*
 * Converts text by hand, without the locale, one wide character for each code point. This relies
 * on a wchar_t wide enough for any code point, as on Linux; surrogate pairs are neither made nor
 * joined.
 */
#include "platform/kernel/Utf8.h"

namespace plat {

std::wstring Widen(std::string_view utf8) {
    std::wstring out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The top bits of the first byte tell how many bytes follow: 0xC3 >> 5 is 6, so one. A
        // continuation byte (0x80 to 0xBF) cannot start a character and gives -1.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < utf8.size();
        // The mask strips the length bits: for C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 is
        // U+00E9.
        char32_t code = ok ? (extra == 0 ? c : c & (0x3F >> extra)) : 0;
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            ok = (d >> 6) == 2;
            code = (code << 6) | (d & 0x3F);
        }
        if (!ok) {
            out.push_back(static_cast<wchar_t>(0xFFFD));
            // Skips one byte only, so a good character right after a broken start is still read.
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(code));
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string Narrow(std::wstring_view wide) {
    std::string out;
    for (wchar_t w : wide) {
        const auto c = static_cast<char32_t>(w);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // U+20AC becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace plat
