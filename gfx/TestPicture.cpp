// Placeholder picture until the generated one lands: the header and black pixels.
#include "gfx/TestPicture.h"

extern const unsigned char TestPicture[12 + 229 * 47 * 3] = {
    229, 0, 0, 0, 47, 0, 0, 0, 3, 0, 0, 0,
};
