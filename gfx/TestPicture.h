// The 229 x 47 picture that the character test copies into the overlay, stored as an
// Rgb24Picture: a 12-byte header (229, 47, 3) and 47 rows of 229 R, G, B pixels.
#pragma once

extern const unsigned char TestPicture[12 + 229 * 47 * 3];
