#!/usr/bin/env bash
# Installs what is missing, builds Tonlark-EO and starts the organ. Arguments go to the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$(nproc)" --target tonlark-eo
exec "$top/build/tonlark-eo" "$@"
