// Placeholder test picture of the right size (black); the real picture replaces it.
#include "gfx/TestPicture.h"

const unsigned char TestPicture[12 + 229 * 47 * 3] = {229, 0, 0, 0, 47, 0, 0, 0, 3, 0, 0, 0};
