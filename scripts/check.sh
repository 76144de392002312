#!/usr/bin/env bash
# Installs what is missing, then builds Tonlark-EO and runs every test three times:
# the normal build (warnings as errors), address + undefined-behaviour sanitizers, and the
# thread sanitizer. The desktop tests under Xvfb run in all three.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
jobs=$(nproc)

build() {
  local dir=$1; shift
  cmake -S "$top" -B "$top/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONLARK_WERROR=ON "$@" >/dev/null
  cmake --build "$top/$dir" -j "$jobs"
}

echo "== normal build"
build build
ctest --test-dir "$top/build" -j "$jobs" --output-on-failure

echo "== address and undefined-behaviour sanitizers"
build build-asan -DTONLARK_SANITIZE=address -DTONLARK_BUILD_BENCH=OFF
ctest --test-dir "$top/build-asan" -j "$jobs" --output-on-failure

echo "== thread sanitizer"
build build-tsan -DTONLARK_SANITIZE=thread -DTONLARK_BUILD_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$top/build-tsan" -j "$jobs" --output-on-failure
