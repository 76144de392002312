// The two bitmap fonts: 94 glyphs each, for character codes 35 to 128 (glyph index =
// code - 35). Each glyph is one 32-bit word per row, top row first; column 0 sits in bits
// 31-28 and every column is a 4-bit code: 0 leaves the pixel, 1 paints the edge colour,
// any other value the body colour. The small font has 9 rows of 7 columns (bits 3-0 stay
// 0), the large font 12 rows of 8 columns.
#pragma once

#include <cstdint>

extern const uint32_t SmallFont[94 * 9];
extern const uint32_t LargeFont[94 * 12];
