#!/usr/bin/env bash
# scripts/deps.sh against a pretend Debian: dpkg-query answers from a list of installed
# packages, apt-get and sudo only write down how they were called. Each case gives the
# groups, what is installed, and what must be asked of apt and said to the user.
set -uo pipefail
deps=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
grep -qx -- "${!#}" "$FAKE_INSTALLED" && printf 'install ok installed' && exit 0
exit 1
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $* [DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}]" >>"$FAKE_CALLS"
STUB
cat >"$work/bin/sudo" <<'STUB'
#!/usr/bin/env bash
echo "sudo" >>"$FAKE_CALLS"
# Like sudo's env_reset: the caller's environment does not reach the command.
exec env -i PATH="$PATH" FAKE_INSTALLED="$FAKE_INSTALLED" FAKE_CALLS="$FAKE_CALLS" "$@"
STUB
mkdir "$work/user"
printf '#!/bin/sh\necho 1000\n' >"$work/user/id"
chmod +x "$work/bin/"* "$work/user/id"

# The packages of each group, as deps.sh lists them.
run_packages=$(bash -c "source <(sed -n '/^run_packages=(/,/^)/p' '$deps'); echo \${run_packages[*]}")
test_packages=$(bash -c "source <(sed -n '/^test_packages=(/,/^)/p' '$deps'); echo \${test_packages[*]}")
package_packages=$(bash -c "source <(sed -n '/^package_packages=(/,/^)/p' '$deps'); echo \${package_packages[*]}")

failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# run CASE-NAME INSTALLED-PACKAGES EXPECTED-STATUS ARGS...
run() {
  case=$1 installed=$2 want_status=$3; shift 3
  # shellcheck disable=SC2086  # one package a word
  printf '%s\n' $installed >"$work/installed"
  : >"$work/calls"
  FAKE_INSTALLED=$work/installed FAKE_CALLS=$work/calls PATH="${extra_path:-}$work/bin:$PATH" \
    "$deps" "$@" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq "$want_status" ] || fail "status $status, expected $want_status; stderr: $(cat "$work/err")"
  calls=$(grep -v '^sudo$' "$work/calls")
  out=$(cat "$work/out")
}

expect_install() {  # the one install call expected, with these packages in this order
  grep -qxF -- "apt-get install -y --no-install-recommends $* [DEBIAN_FRONTEND=noninteractive]" <<<"$calls" ||
    fail "no install of exactly '$*'; calls were: $calls"
}

# 1. A fresh machine, set up to run: only the run group, announced with its purpose, and
#    apt's progress is not silenced.
run "run, nothing installed" "" 0 run
expect_install "$run_packages"
[ "$(grep -c '^apt-get update' <<<"$calls")" -eq 1 ] || fail "expected one update: $calls"
grep -q -- '-q' <<<"$calls" && fail "apt is silenced: $calls"
grep -qF "Installing $run_packages to build and run the organ" <<<"$out" || fail "no announcement: $out"
grep -q 'libgtest-dev\|xvfb' <<<"$calls" && fail "test tools installed to run: $calls"

# 2. Set up to test after running: both groups asked for, only the test group missing.
run "run test, run group there" "$run_packages" 0 run test
expect_install "$test_packages"
[ "$(grep -c '^apt-get install' <<<"$calls")" -eq 1 ] || fail "expected one install: $calls"
grep -qF "Installing $test_packages to build and run the organ's tests" <<<"$out" || fail "no announcement: $out"

# 3. Both groups missing: one line and one install per group, one update for both.
run "run test, nothing installed" "" 0 run test
expect_install "$run_packages"
expect_install "$test_packages"
[ "$(grep -c '^apt-get update' <<<"$calls")" -eq 1 ] || fail "expected one update: $calls"
[ "$(grep -c '^Installing ' <<<"$out")" -eq 2 ] || fail "expected a line per group: $out"

# 4. Everything there: no apt, no output.
run "everything installed" "$run_packages $test_packages" 0 run test
[ -z "$calls" ] || fail "apt called: $calls"
[ -z "$out" ] || fail "output: $out"

# 5. --check lists what is missing and installs nothing.
run "check, one missing" "${run_packages/xdg-utils/}" 1 --check run
[ -z "$calls" ] || fail "apt called: $calls"
grep -qx "Missing to build and run the organ: xdg-utils" <<<"$out" || fail "not listed: $out"

# 6. Not root: apt runs through sudo, which keeps the non-interactive front end.
extra_path="$work/user:" run "not root" "" 0 run
[ "$(grep -c '^sudo$' "$work/calls")" -eq 2 ] || fail "apt not run through sudo: $(cat "$work/calls")"
expect_install "$run_packages"

# 7. The Debian package's tools after the run group: that group alone, with its purpose.
run "run package, run group there" "$run_packages" 0 run package
expect_install "$package_packages"
[ "$(grep -c '^apt-get install' <<<"$calls")" -eq 1 ] || fail "expected one install: $calls"
grep -qF "Installing $package_packages to build the organ's Debian package" <<<"$out" || fail "no announcement: $out"

# 8. A wrong or missing group is refused before anything is installed.
for args in "" "build" "run --quiet"; do
  # shellcheck disable=SC2086  # the words of the case are the arguments
  run "refused: '$args'" "" 2 $args
  [ -z "$calls" ] || fail "apt called: $calls"
  [ -s "$work/err" ] || fail "no message"
done

[ "$failures" -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
