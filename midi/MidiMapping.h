// How MIDI input maps onto the organ: the velocity curve, and the instrument a program
// change picks. Pure functions over the keyboard's tables.
#pragma once

#include <cstdint>

namespace tonlark {

// The loudness (on the keyboard's scale, where a tap in a key's middle gives 120) of a
// note-on velocity. The curve is a square law: the amplitude follows (velocity / 127)^2,
// so that half the velocity is a quarter of the amplitude (12 dB softer) and the softest
// notes lie some 45 dB below the loudest. Since the
// synthesiser doubles the amplitude every 16 loudness steps, that is
//     loudness = 120 + 32 log2(velocity / 127), rounded, within 0 to 120.
// 127 gives 120 (a tap in the key's middle), 100 gives 109, 64 gives 88, 32 gives 56,
// 9 and below give 0 (the softest code, still audible). Velocity 0 gives 0; a note-on
// of velocity 0 is a note-off and never gets here.
int32_t VelocityLoudness(int32_t velocity);

// The row of InstrumentCommands whose program lies nearest to a General MIDI program
// (0 to 127); of two at the same distance the lower program wins.
int32_t NearestInstrument(int32_t program);

}  // namespace tonlark
