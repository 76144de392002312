#!/usr/bin/env bash
# The README's order on a new build folder: scripts/run.sh (here only as far as the
# program's --version), then `cmake --install` of that folder, checked file by file.
# Skipped (status 77) when the packages run.sh needs are not all there, so that the test
# never installs anything.
set -euo pipefail
top=$1 work=$2 check_install=$3 app_id=$4
"$top/scripts/deps.sh" --check run || exit 77
rm -rf "$work"
mkdir -p "$work"
TONLARK_BUILD_DIR=$work/build CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} \
  "$top/scripts/run.sh" --version >"$work/run.log" 2>&1 || { cat "$work/run.log"; exit 1; }
cmake -DBUILD_DIR="$work/build" -DSTAGE="$work/stage" -DAPP_ID="$app_id" -P "$check_install"
rm -rf "$work"
