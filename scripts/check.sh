#!/usr/bin/env bash
# Installs what building, running and testing need, then builds Tonlark-EO and runs every
# test three times: the normal build (warnings as errors), address + undefined-behaviour
# sanitizers, and the thread sanitizer. The desktop tests under Xvfb run in all three; the
# set-up tests in the normal build only. The web build follows the normal one: its
# end-to-end tests under node and the page in headless Chromium (scripts/web.sh test). Then
# the Debian package is built from a release build, checked with lintian and, as root,
# installed, run and removed again. With clang there, the fuzz targets then run for a few
# seconds each under libFuzzer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" run test web package
jobs=$(nproc)

build() {
  local dir=$1; shift
  cmake -S "$top" -B "$top/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONLARK_WERROR=ON "$@" >/dev/null
  cmake --build "$top/$dir" -j "$jobs"
}

echo "== normal build"
build build -DTONLARK_BUILD_TESTS=ON -DTONLARK_BUILD_BENCH=ON
ctest --test-dir "$top/build" -j "$jobs" --output-on-failure -LE web

echo "== web build, its end-to-end tests under node and the page in headless Chromium"
"$top/scripts/web.sh" test

echo "== Debian package: release build, lintian, install, run, removal"
"$top/scripts/package.sh" "$top/build-package"
"$top/tests/packaging/PackageTest.sh" --install --compare "$top/build/tonlark-eo" "$top/build-package"

echo "== address and undefined-behaviour sanitizers"
build build-asan -DTONLARK_SANITIZE=address -DTONLARK_BUILD_BENCH=OFF
ctest --test-dir "$top/build-asan" -j "$jobs" --output-on-failure -LE setup

echo "== thread sanitizer"
build build-tsan -DTONLARK_SANITIZE=thread -DTONLARK_BUILD_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$top/build-tsan" -j "$jobs" --output-on-failure -LE setup

if command -v clang++ >/dev/null 2>&1; then
  echo "== fuzz targets (clang's libFuzzer, address and undefined-behaviour sanitizers)"
  CC=clang CXX=clang++ build build-fuzz -DTONLARK_FUZZ=ON -DTONLARK_SANITIZE=address \
    -DTONLARK_BUILD_TESTS=OFF -DTONLARK_BUILD_BENCH=OFF -DTONLARK_DESKTOP=OFF
  ctest --test-dir "$top/build-fuzz" -j "$jobs" --output-on-failure -L fuzz
fi
