#!/usr/bin/env bash
# Lays out the tree's C++ sources as .clang-format says, or checks that they are.
#   format.sh --check   lists the files that differ and how many lines each would change;
#                       status 1 when any does
#   format.sh --apply   rewrites them in place
# The generated tables (the fonts and the test picture) are left as their generators write
# them. Uses Debian's clang-format.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

usage() { echo "Usage: $0 --check | --apply"; }
case ${1:-} in
  --check|--apply) mode=$1 ;;
  -h|--help) usage; exit 0 ;;
  *) usage >&2; exit 2 ;;
esac
command -v clang-format >/dev/null || { echo "$0: clang-format is not installed (Debian package clang-format)" >&2; exit 2; }

generated='^(gfx/(SmallFont|LargeFont|TestPicture)\.cpp|platform/ui/CondensedFont\.cpp)$'
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -Ev "$generated")

if [ "$mode" = --apply ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 clang-format -i --style=file
  exit 0
fi
status=0 total=0
for f in "${files[@]}"; do
  n=$(clang-format --style=file "$f" | diff -U0 "$f" - | grep -c '^-[^-]' || true)
  if [ "$n" -gt 0 ]; then
    echo "$f: $n lines"
    total=$((total + n))
    status=1
  fi
done
echo "$total lines would change in ${#files[@]} files"
exit $status
