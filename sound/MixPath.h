// Which instruction set the voice loop uses. Every path gives the same samples and leaves the
// voices in the same state; they differ only in speed. The program takes the best one the
// processor has; tests force each path in turn.
#pragma once

#include <cstdint>

namespace tonlark {

enum class MixPath : uint8_t {
    Best,    // the fastest path this processor runs
    Scalar,  // plain integer code, for any x86-64
    Avx2,    // eight samples at a time; only on processors with AVX2
};

// Whether this processor runs the path; Best and Scalar always.
bool MixPathAvailable(MixPath path);

// The concrete path that Best stands for here; any other path is returned as it is.
MixPath ResolvedMixPath(MixPath path);

}  // namespace tonlark
