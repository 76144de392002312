#!/usr/bin/env bash
# Installs what building and running need, builds Tonlark-EO and starts the organ. Arguments
# go to the program. Everything `cmake --install build` installs is built, so an install can
# follow at once.
#
# The build folder is build/ (TONLARK_BUILD_DIR chooses another). A new one is configured
# without the tests and benchmarks, whose packages only scripts/check.sh installs; a folder
# configured before keeps its settings. CMAKE_BUILD_PARALLEL_LEVEL limits the build's jobs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TONLARK_BUILD_DIR:-$top/build}
"$top/scripts/deps.sh" run

options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -f "$build/CMakeCache.txt" ] || options+=(-DTONLARK_BUILD_TESTS=OFF -DTONLARK_BUILD_BENCH=OFF)
cmake -S "$top" -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
exec "$build/tonlark-eo" "$@"
