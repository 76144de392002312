#!/usr/bin/env bash
# Builds the Debian package of Tonlark-EO, tonlark-eo_VERSION_ARCH.deb, from a release build
# with Debian's hardening flags: the programs, their help documents, the manual page, the
# desktop entry, the icons, the AppStream metadata, the copyright and changelog, and the
# dependencies dpkg-shlibdeps finds from the libraries the programs link.
#
# It installs what it needs first, as scripts/deps.sh run package does. The build folder is
# build-package/ (or the one named), where the package is written; the last line printed is
# its path. Install it with `sudo apt-get install ./build-package/tonlark-eo_*.deb`.
# CMAKE_BUILD_PARALLEL_LEVEL limits the build's jobs.
set -euo pipefail

usage() {
  echo "Usage: $0 [BUILD_DIR]"
  echo "Builds tonlark-eo_VERSION_ARCH.deb from a release build in BUILD_DIR (build-package/)."
}

case ${1:-} in
  -h|--help) usage; exit 0 ;;
  -*) echo "$0: unknown option '$1'" >&2; usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { usage >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-package}

"$top/scripts/deps.sh" run package

# Debian's build flags, with every hardening feature (bind now too); the preprocessor's flags
# (_FORTIFY_SOURCE) go with the compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DTONLARK_BUILD_TESTS=OFF -DTONLARK_BUILD_BENCH=OFF -DTONLARK_DESKTOP=ON >/dev/null
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
rm -f "$build"/tonlark-eo_*.deb
(cd "$build" && cpack --config CPackConfig.cmake -B "$build" >/dev/null)
rm -rf "$build/_CPack_Packages"
debs=("$build"/tonlark-eo_*.deb)
[ -f "${debs[0]}" ] || { echo "$0: cpack wrote no package" >&2; exit 1; }
echo "${debs[0]}"
