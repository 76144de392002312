#!/usr/bin/env bash
# Soak run (not part of CI): plays chords headless for an hour of program time and prints
# the peak memory of the program, and the sound stream's underflow and WaitFail counts from
# the Statistics command. The same script is first played with every wait cut to 1 ms: its
# peak is what the program and the script take, so the difference is what the hour adds.
#
#   scripts/soak.sh [--program PATH] [--minutes N] [--keep DIR]
#
# The default program is build/tonlark-eo; a sanitizer build's works the same. Ends with
# status 1 when a run fails or a hand-over to the sound device timed out (WaitFail > 0).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program="$top/build/tonlark-eo"
minutes=60
keep=""

usage() { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
  case "$1" in
    --program) [ $# -ge 2 ] || { usage >&2; exit 2; }; program=$2; shift 2 ;;
    --minutes) [ $# -ge 2 ] || { usage >&2; exit 2; }; minutes=$2; shift 2 ;;
    --keep) [ $# -ge 2 ] || { usage >&2; exit 2; }; keep=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "soak.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
done
case "$minutes" in
  ''|*[!0-9]*) echo "soak.sh: --minutes needs a whole number, not '$minutes'" >&2; exit 2 ;;
esac
if [ "$minutes" -lt 1 ] || [ "$minutes" -gt 600 ]; then
  echo "soak.sh: --minutes must be from 1 to 600" >&2; exit 2
fi
[ -x "$program" ] || { echo "soak.sh: no program at '$program' (build it first)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "soak.sh: /usr/bin/time is missing (scripts/deps.sh test installs it)" >&2; exit 2; }

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work=$(cd "$keep" && pwd)
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/tonlark-soak.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

# A script of chords for the given program time: every chord type in turn, each inversion,
# roots over both rows, now and then another instrument, with waits from 100 to 700 ms
# (short enough that the organ never falls silent, so an underflow is a block that came
# late). Fixed seed: every soak plays the same.
make_script() {
  awk -v total_ms="$1" 'BEGIN {
    srand(7);
    split("18 179|28 53|93 87|190 145|215 185|70 60|160 179|120 87|50 179|140 53", roots, "|");
    split("Guitar|\"Music Box\"|Accordion|\"Church Organ\"|Violin|Saxophone|Flute|Whistle|Piano", instruments, "|");
    t = 0; n = 0;
    while (t < total_ms) {
      if (n % 27 == 0) print "menu Instruments " instruments[int(n / 27) % 9 + 1];
      print "select chord " (n % 27);
      print "select inversion " (int(n / 27) % 3);
      split(roots[n % 10 + 1], xy, " ");
      print "tap " xy[1] " " xy[2];
      w = 100 + int(rand() * 600);
      if (t + w > total_ms) w = total_ms - t;
      print "wait " w;
      t += w; n++;
    }
    print "command 40014"; print "ok"; print "ok";
  }'
}

# Runs the script $work/$1.txt; prints "PEAK_KB UNDERFLOWS WRITES WAITFAIL SECONDS".
run() {
  local name=$1
  local status=0
  /usr/bin/time -v -o "$work/$name.time" \
    "$program" --headless --script "$work/$name.txt" --log "$work/$name.log" \
    > "$work/$name.out" 2> "$work/$name.err" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "soak.sh: the $name run ended with status $status; its messages:" >&2
    tail -n 20 "$work/$name.err" >&2
    return 1
  fi
  local peak underflows writes waitfail seconds
  peak=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/$name.time")
  underflows=$(grep -o 'nSndoutUnderflow = [0-9]*' "$work/$name.log" | tail -n 1 | grep -o '[0-9]*$' || true)
  writes=$(grep -o 'nSndoutWrite = [0-9]*' "$work/$name.log" | tail -n 1 | grep -o '[0-9]*$' || true)
  waitfail=$(grep -o 'WaitFail = [0-9]*' "$work/$name.log" | tail -n 1 | grep -o '[0-9]*$' || true)
  seconds=$(grep -o 'Time From Start = [0-9]*' "$work/$name.log" | tail -n 1 | grep -o '[0-9]*$' || true)
  if [ -z "$peak" ] || [ -z "$underflows" ] || [ -z "$waitfail" ]; then
    echo "soak.sh: the $name run gave no statistics (see $work)" >&2
    return 1
  fi
  echo "$peak $underflows $writes $waitfail $seconds"
}

echo "Soak: $minutes min of chords with $program"
start=$(date +%s)
make_script $((minutes * 60000)) > "$work/long.txt"
sed 's/^wait [0-9]*$/wait 1/' "$work/long.txt" > "$work/quick.txt"
read -r quick_peak _ _ _ quick_seconds < <(run quick) || exit 1
read -r peak underflows writes waitfail seconds < <(run long) || exit 1
elapsed=$(( $(date +%s) - start ))

printf '%-38s %s\n' "script:" "$(wc -l < "$work/long.txt") lines"
printf '%-38s %s\n' "program time (Time From Start):" "$seconds s"
printf '%-38s %s\n' "blocks handed to the device:" "$writes"
printf '%-38s %s\n' "peak memory, same script in $quick_seconds s:" "$quick_peak kB"
printf '%-38s %s\n' "peak memory after $minutes min:" "$peak kB"
printf '%-38s %s\n' "underflows (nSndoutUnderflow):" "$underflows"
printf '%-38s %s\n' "WaitFail:" "$waitfail"
printf '%-38s %s\n' "real time:" "$elapsed s"
[ -n "$keep" ] && echo "scripts, logs and timings kept in $work"
[ "$waitfail" -eq 0 ] || { echo "soak.sh: hand-overs to the sound device timed out" >&2; exit 1; }
