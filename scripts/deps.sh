#!/usr/bin/env bash
# Installs the Debian packages Tonlark-EO needs, by group:
#   deps.sh run        what building and running the organ needs
#   deps.sh run test   that, and what its tests and benchmarks need besides
#   deps.sh web        the web build (scripts/web.sh) and its browser tests
#   deps.sh package    what scripts/package.sh needs besides the run group
# Only missing packages are installed, with apt's own progress; when every package of the
# groups is there it does nothing and prints nothing. With --check it installs nothing: it
# lists the missing packages and ends with status 1 if there are any.
set -euo pipefail

# Building and running: the compiler and CMake, SDL2 for the window and the sound card,
# libpng for the icons and screenshots, xdg-open to show the help documents, RtMidi for
# the MIDI ports (on the ALSA sequencer and JACK) and the JACK library, which looks for a
# JACK server first and carries the organ's own JACK client; libsoxr converts the
# organ's 22050 Hz voice to a JACK server's rate; Xlib, whose handler of a lost display lets
# the organ end in order.
run_packages=(
  build-essential cmake pkg-config
  libsdl2-dev libpng-dev libx11-dev
  xdg-utils
  librtmidi-dev libjack-jackd2-dev libsoxr-dev
)

# The tests and benchmarks: GoogleTest and Benchmark; an X server without a screen and the
# tools that drive and read it; the checkers of pictures, sounds, the desktop entry and the
# manual page; python3 for the checks of the font tables, the layers and the documents;
# GNU time for the peak memory of the soak run (scripts/soak.sh); the synthesiser's peer
# benchmark's library and General MIDI sound font (bench/SynthPeerBench); clang and its
# runtime for the fuzz targets under libFuzzer (fuzz/); the JACK server, whose dummy
# driver carries the MIDI round trip and the JACK client tests; midicsv, a reader of MIDI
# files of its own; the fluidsynth program, the peer of the JACK note-to-sound benchmark
# (scripts/jack-bench.sh); lintian and appstreamcli, the checkers of the Debian package and
# its AppStream metadata; clang-format, which lays out the sources (scripts/format.sh).
test_packages=(
  libgtest-dev libbenchmark-dev
  xvfb xdotool x11-utils
  imagemagick sox
  desktop-file-utils groff-base python3
  time
  libfluidsynth-dev fluid-soundfont-gm
  clang libclang-rt-dev
  jackd2 midicsv fluidsynth
  lintian appstream
  clang-format
)

# The Debian package (scripts/package.sh): dpkg-dev's dpkg-shlibdeps, which finds its
# dependencies from the libraries the programs link, and its build flags; file, with which
# CPack picks the programs out for dpkg-shlibdeps.
package_packages=(
  dpkg-dev file
)

# The web build and its tests: emscripten for the wasm build, node to run it headless and
# npm for the browser tests' driver, Chromium as the browser they drive, python3 for the
# page's small server, GoogleTest's source for the core's unit tests built for node.
web_packages=(
  emscripten nodejs npm chromium python3 googletest
)

usage() {
  echo "Usage: $0 [--check] GROUP..."
  echo "Installs the Debian packages a group needs: 'run' (build and run the organ),"
  echo "'test' (its tests and benchmarks besides), 'web' (the web build and its tests) or"
  echo "'package' (its Debian package besides)."
  echo "--check only lists what is missing."
}

check=0
groups=()
for arg in "$@"; do
  case $arg in
    --check) check=1 ;;
    -h|--help) usage; exit 0 ;;
    run|test|web|package) groups+=("$arg") ;;
    *) echo "$0: unknown group or option '$arg'" >&2; usage >&2; exit 2 ;;
  esac
done
if [ ${#groups[@]} -eq 0 ]; then
  echo "$0: name a group: run, test, web or package" >&2
  usage >&2
  exit 2
fi

installed() {
  # Some builds of nodejs bring npm with them: the command is what counts.
  [ "$1" = npm ] && command -v npm >/dev/null 2>&1 && return 0
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# The missing packages of group $1, one a line.
missing() {
  local list p
  case $1 in
    run) list=("${run_packages[@]}") ;;
    test) list=("${test_packages[@]}") ;;
    web) list=("${web_packages[@]}") ;;
    package) list=("${package_packages[@]}") ;;
  esac
  for p in "${list[@]}"; do
    installed "$p" || echo "$p"
  done
}

purpose() {
  case $1 in
    run) echo "to build and run the organ" ;;
    test) echo "to build and run the organ's tests" ;;
    web) echo "to build and test the organ's web page" ;;
    package) echo "to build the organ's Debian package" ;;
  esac
}

status=0
updated=0
for group in "${groups[@]}"; do
  mapfile -t want < <(missing "$group")
  [ ${#want[@]} -eq 0 ] && continue
  if [ $check -eq 1 ]; then
    echo "Missing $(purpose "$group"): ${want[*]}"
    status=1
    continue
  fi
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing ${want[*]} $(purpose "$group")"
  if [ $updated -eq 0 ]; then
    echo "Updating the package lists first"
    "${sudo[@]}" apt-get update
    updated=1
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${want[@]}"
done
exit $status
