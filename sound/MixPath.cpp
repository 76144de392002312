/*
 * Tells which voice-loop paths can run here and turns Best into a concrete one.
 */
#include "sound/MixPath.h"

namespace tonlark {

bool MixPathAvailable(MixPath path) {
    if (path != MixPath::Avx2) {
        return true;
    }
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#elif defined(__wasm_simd128__)
    return true;  // the same path on WebAssembly's 128-bit vectors (Voice.cpp)
#else
    return false;
#endif
}

MixPath ResolvedMixPath(MixPath path) {
    if (path != MixPath::Best) {
        return path;
    }
    // Worked out on the first call with Best and kept, so later calls skip the processor query.
    static const MixPath best = MixPathAvailable(MixPath::Avx2) ? MixPath::Avx2 : MixPath::Scalar;
    return best;
}

}  // namespace tonlark
