// The pictures of the mode button above the keyboard, in the stored 24-bit picture form
// (a 12-byte header {23, 30, 3}, then 30 rows of 23 R, G, B pixels): index 0 shows one
// note (single-note mode), index 1 a three-note chord (chord mode).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tonlark {

constexpr int32_t ModeButtonWidth = 23;
constexpr int32_t ModeButtonHeight = 30;

using ModeButtonPicture = std::array<unsigned char, 12 + ModeButtonWidth * ModeButtonHeight * 3>;

extern const ModeButtonPicture ModeButtonPictures[2];

}  // namespace tonlark
