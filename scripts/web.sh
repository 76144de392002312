#!/usr/bin/env bash
# The organ as a web page.
#   web.sh build         installs emscripten (and the rest of deps.sh's web group) and builds
#                        build-web/: the headless program for node (tonlark-eo.js) and the
#                        site, build-web/site/, ready to serve
#   web.sh serve [PORT]  builds, then serves build-web/site/ on http://127.0.0.1:PORT/ (8080
#                        unless told) with the headers the page's threads need
#   web.sh test          builds, installs the browser tests' driver from npm (package.json)
#                        and runs the web tests: the end-to-end tests under node and the page
#                        in headless Chromium (CTest label web, in the normal build build/)
# TONLARK_WEB_BUILD_DIR chooses another folder than build-web/; CMAKE_BUILD_PARALLEL_LEVEL
# limits the build's jobs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
web=${TONLARK_WEB_BUILD_DIR:-$top/build-web}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

usage() {
  echo "Usage: $0 build | serve [PORT] | test"
  echo "Builds the organ's web page into ${web#"$top"/}/site/, serves it on 127.0.0.1, or tests it."
}

# emscripten's JavaScript steps need node's modules of Debian's packages (acorn).
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

build() {
  "$top/scripts/deps.sh" web
  # The web tests run the end-to-end tests against this build: it has their test seams.
  # The headless program under node is there for the tests: it has their seams, and the
  # pure core's unit tests come with it. The page's program has none of them.
  emcmake cmake -S "$top" -B "$web" -DCMAKE_BUILD_TYPE=Release -DTONLARK_DESKTOP=OFF \
    -DTONLARK_BUILD_TESTS=OFF -DTONLARK_BUILD_BENCH=OFF -DTONLARK_TEST_SEAMS=ON \
    -DTONLARK_WEB_UNIT_TESTS=ON >/dev/null
  cmake --build "$web" --parallel "$jobs"
}

case ${1:-} in
  build)
    [ $# -eq 1 ] || { usage >&2; exit 2; }
    build
    echo "The site is in $web/site/"
    ;;
  serve)
    [ $# -le 2 ] || { usage >&2; exit 2; }
    port=${2:-8080}
    if ! [[ $port =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
      echo "$0: the port must be a number from 1 to 65535, not '$port'" >&2
      exit 2
    fi
    build
    exec python3 "$top/platform/web/serve.py" --port "$port" "$web/site"
    ;;
  test)
    [ $# -eq 1 ] || { usage >&2; exit 2; }
    build
    "$top/scripts/deps.sh" run test
    # The driver of the browser tests, as the lock file pins it; never a browser download.
    (cd "$top" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
    cmake -S "$top" -B "$top/build" -DTONLARK_BUILD_TESTS=ON -DTONLARK_WEB_DIR="$web" >/dev/null
    cmake --build "$top/build" --parallel "$jobs"
    ctest --test-dir "$top/build" -j "$jobs" --output-on-failure -L web
    ;;
  -h|--help) usage ;;
  *) usage >&2; exit 2 ;;
esac
