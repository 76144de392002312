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

# Each build is a preset of CMakePresets.json (default, asan, tsan, fuzz), configured, built
# and tested as its presets say; the builds for tests have the program's test seams.
cd "$top"
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

echo "== normal build"
build default
ctest --preset default -j "$jobs"

echo "== web build, its end-to-end tests under node and the page in headless Chromium"
"$top/scripts/web.sh" test

echo "== Debian package: release build, lintian, install, run, removal"
"$top/scripts/package.sh" "$top/build-package"
"$top/tests/packaging/PackageTest.sh" --install --compare "$top/build/tonlark-eo" "$top/build-package"

echo "== address and undefined-behaviour sanitizers"
build asan
ctest --preset asan -j "$jobs"

echo "== thread sanitizer"
build tsan
ctest --preset tsan -j "$jobs"

if command -v clang++ >/dev/null 2>&1; then
  echo "== fuzz targets (clang's libFuzzer, address and undefined-behaviour sanitizers)"
  build fuzz
  ctest --preset fuzz -j "$jobs"
fi
