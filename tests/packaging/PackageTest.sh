#!/usr/bin/env bash
# The Debian package of a build folder: its name, version and dependencies, every file in
# its place and nothing outside /usr, the AppStream metadata and the desktop entry valid as
# installed, the version in the metadata and the manual page, and lintian without an error
# (its warnings are printed).
#
#   PackageTest.sh [--install] [--compare PROGRAM] BUILD_DIR
#       checks the package scripts/package.sh wrote in BUILD_DIR; with --install (as root),
#       installs it with apt-get, runs the installed program (--version and a headless run
#       whose WAV must equal PROGRAM's of the same script, when given), removes and purges it,
#       and checks that every path it installed is gone
#   PackageTest.sh --cpack WORK BUILD_DIR
#       makes the package of BUILD_DIR with cpack in WORK first, then checks it
#
# Without the Debian tools it needs the check is skipped (status 77). An install is never
# made over a tonlark-eo that is already installed, and one made here is always removed.
set -euo pipefail

usage() {
  echo "Usage: $0 [--install] [--compare PROGRAM] BUILD_DIR | $0 --cpack WORK BUILD_DIR" >&2
  exit 2
}

install=0 compare= cpack_work=
while [ $# -gt 1 ]; do
  case $1 in
    --install) install=1; shift ;;
    --compare) compare=$2; shift 2 ;;
    --cpack) cpack_work=$2; shift 2 ;;
    *) usage ;;
  esac
done
[ $# -eq 1 ] || usage
build=$(cd "$1" && pwd)

for tool in dpkg-deb lintian appstreamcli desktop-file-validate; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: '$tool' is missing"; exit 77; }
done

fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || fail "no CPACK_PACKAGE_VERSION in $build/CPackConfig.cmake"
metainfo=("$build"/packaging/*.metainfo.xml)
app_id=$(basename "${metainfo[0]}" .metainfo.xml)
arch=$(dpkg --print-architecture)

if [ -n "$cpack_work" ]; then
  rm -rf "$cpack_work"
  mkdir -p "$cpack_work"
  (cd "$build" && cpack --config CPackConfig.cmake -B "$cpack_work" >"$cpack_work/cpack.log" 2>&1) ||
    { cat "$cpack_work/cpack.log"; fail "cpack failed"; }
  deb=$cpack_work/tonlark-eo_${version}_${arch}.deb
else
  deb=$build/tonlark-eo_${version}_${arch}.deb
fi
[ -f "$deb" ] || fail "no package $deb (scripts/package.sh writes it)"
echo "package: $deb"

work=$(mktemp -d)
installed_here=0
cleanup() {
  if [ $installed_here -eq 1 ]; then
    echo "removing the package installed by this check"
    DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -o DPkg::Lock::Timeout=300 tonlark-eo \
      >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The control fields: the dependencies come from dpkg-shlibdeps, so the libraries the two
# programs link are there with their versions.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tonlark-eo ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
for library in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16 librtmidi6; do
  [[ ", $depends" == *", $library ("* ]] || fail "Depends lacks $library with a version: $depends"
done

# The files: each one a desktop expects, everything under /usr, owned by root.
dpkg-deb -c "$deb" >"$work/contents"
awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' "$work/contents" ||
  fail "files not owned by root"
awk '{ print $6 }' "$work/contents" | sed 's|^\./|/|' >"$work/paths"
grep -v -e '^/usr/' -e '^/$' "$work/paths" && fail "paths outside /usr"
for f in /usr/bin/tonlark-eo /usr/libexec/tonlark-eo/tonlark-eo-desktop \
         /usr/share/tonlark-eo/docs/Tonlark-EO.htm /usr/share/tonlark-eo/docs/PianoGlossary.htm \
         /usr/share/man/man1/tonlark-eo.1.gz /usr/share/applications/$app_id.desktop \
         /usr/share/metainfo/$app_id.metainfo.xml \
         /usr/share/doc/tonlark-eo/copyright /usr/share/doc/tonlark-eo/changelog.gz \
         /usr/share/icons/hicolor/{16x16,32x32,64x64,128x128,256x256}/apps/tonlark-eo.png; do
  grep -qx -- "$f" "$work/paths" || fail "not in the package: $f"
done

# As installed: the metadata with its desktop entry, and the version everywhere.
dpkg-deb -x "$deb" "$work/root"
# A release build (scripts/package.sh's; a package of a test build is packed with --cpack)
# holds no test seam: the programs read no fault plan from the environment.
if [ -z "$cpack_work" ]; then
  for f in usr/bin/tonlark-eo usr/libexec/tonlark-eo/tonlark-eo-desktop; do
    grep -q TONLARK_TEST_ "$work/root/$f" && fail "$f holds the test seams"
  done
fi
appstreamcli validate-tree --no-net --explain "$work/root" || fail "appstreamcli validate-tree"
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop" || fail "desktop entry"
grep -q "<release version=\"$version\"" "$work/root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metadata's release is not $version"
zcat "$work/root/usr/share/man/man1/tonlark-eo.1.gz" | grep -q "^\.TH TONLARK-EO 1 .*\"Tonlark-EO $version\"" ||
  fail "the manual page's title line lacks version $version"
zcat "$work/root/usr/share/doc/tonlark-eo/changelog.gz" | head -1 | grep -q "^tonlark-eo ($version) " ||
  fail "the changelog's newest entry is not $version"

# lintian: no error; the warnings and the rest are shown.
status=0
lintian --fail-on error --display-info "$deb" >"$work/lintian" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian" || true
[ $status -eq 0 ] || fail "lintian found errors"
echo "lintian: $(grep -c '^E:' "$work/lintian" || true) errors, $(grep -c '^W:' "$work/lintian" || true) warnings"

[ $install -eq 1 ] || exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the install, run and removal of the package are skipped"
  exit 0
fi
# One install check at a time on this machine.
mkdir -p /run/lock
exec 9>/run/lock/tonlark-eo-package-test.lock
flock -w 600 9 || fail "another package check holds the lock"
if dpkg-query -W -f='${Status}' tonlark-eo 2>/dev/null | grep -q 'ok installed'; then
  echo "tonlark-eo is installed already: the install, run and removal are skipped, to keep it"
  exit 0
fi

apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=300)
installed_here=1
"${apt[@]}" install --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install $deb"; }
dpkg -L tonlark-eo >"$work/installed"

[ "$(/usr/bin/tonlark-eo --version)" = "tonlark-eo $version" ] || fail "tonlark-eo --version"
script='select chord 0\ntap 100 150\nwait 1000\nscreenshot '"$work"'/installed.png\n'
printf %b "$script" | /usr/bin/tonlark-eo --headless --script - --record "$work/installed.wav" ||
  fail "the installed program's headless run"
[ "$(head -c 4 "$work/installed.wav")" = RIFF ] && [ "$(stat -c %s "$work/installed.wav")" -gt 1000 ] ||
  fail "the installed program's recording is empty"
[ -s "$work/installed.png" ] || fail "the installed program's screenshot is empty"
if [ -n "$compare" ]; then
  printf %b "$script" | sed "s|installed.png|built.png|" |
    "$compare" --headless --script - --record "$work/built.wav" || fail "$compare's headless run"
  cmp "$work/installed.wav" "$work/built.wav" || fail "the installed program sounds unlike $compare"
  cmp "$work/installed.png" "$work/built.png" || fail "the installed program draws unlike $compare"
fi
# The launcher finds its desktop program: without a display, that program says so.
err=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/tonlark-eo 2>&1 >/dev/null) && fail "a desktop run without a display"
[[ $err == *display* && $err != *"cannot start the desktop program"* ]] ||
  fail "the installed tonlark-eo does not reach its desktop program: $err"
echo "installed, ran: $(stat -c %s "$work/installed.wav") bytes of sound"

"${apt[@]}" remove tonlark-eo >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove"; }
installed_here=0
# No configuration files to keep: the removal leaves nothing for a purge, which apt, knowing
# the package only from its file, leaves to dpkg.
dpkg --purge tonlark-eo >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
if dpkg-query -W -f='${Status}' tonlark-eo 2>/dev/null | grep -qv 'not-installed'; then
  fail "dpkg still knows tonlark-eo: $(dpkg-query -W -f='${Status}' tonlark-eo)"
fi
# Every path gone, but for the folders other packages share.
left=0
while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  [ -d "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
  echo "left behind: $path" >&2
  left=1
done <"$work/installed"
[ $left -eq 0 ] || fail "the removal left files behind"
echo "removed: none of the package's $(wc -l <"$work/installed") paths is left"
