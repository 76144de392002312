// Placeholder glyph data until the generated font lands.
#include "gfx/Fonts.h"

extern const uint32_t SmallFont[94 * 9] = {};
