// Placeholder glyph table of the right size; the real glyph designs replace it.
#include "gfx/Fonts.h"

const uint32_t LargeFont[94 * 12] = {};
