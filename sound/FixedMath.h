// Wrapping 32-bit integer helpers for the synthesiser's fixed-point arithmetic.
// The sound engine's products and sums are defined as two's-complement 32-bit operations
// that may wrap; computing them in unsigned arithmetic and converting back gives exactly
// that value without signed-overflow undefined behaviour. Right shifts of the results are
// arithmetic (floor) shifts, as C++20 defines them for negative values.
#pragma once

#include <cstdint>

namespace tonlark {

namespace fixed {

// a * b modulo 2^32, read as a signed 32-bit value.
constexpr int32_t Mul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// a + b modulo 2^32, read as a signed 32-bit value.
constexpr int32_t Add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// a - b modulo 2^32, read as a signed 32-bit value.
constexpr int32_t Sub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace fixed

}  // namespace tonlark
