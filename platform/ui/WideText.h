// The one conversion of the organ's 8-bit texts to the platform's wide characters, made
// where a text crosses into the platform: each byte becomes one character, and the text
// is cut to what the buffer holds.
#pragma once

#include <cstddef>

// Writes at most capacity - 1 characters of text and a terminating zero into wide.
inline void WidenText(const char* text, wchar_t* wide, std::size_t capacity) {
    std::size_t n = 0;
    for (; n + 1 < capacity && text[n] != '\0'; ++n) wide[n] = static_cast<unsigned char>(text[n]);
    wide[n] = L'\0';
}

// The same into a whole array.
template <std::size_t N>
inline void WidenText(const char* text, wchar_t (&wide)[N]) {
    WidenText(text, wide, N);
}
