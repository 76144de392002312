#!/usr/bin/env bash
# Desktop latency soak (not part of CI): runs the organ and its own X server (Xvfb) on one
# processor core with SDL's disk audio driver while busy loops keep every other core busy
# (--spread: the busy loops and the organ are not tied to cores), and prints
#   - click to first sound: from the press as SDL delivered it to the first sample with
#     sound that the organ handed to SDL, for a few clicks after silence (and from just before
#     xdotool started, which includes xdotool's own start-up);
#   - underflows: buffers the device played as a held level because no block came in time,
#     found in what SDL was given during a chord every 150 ms for the whole run.
#
#   scripts/latency-soak.sh [--program PATH] [--minutes N] [--latency MS] [--spread] [--keep DIR]
#
# SDL's disk driver waits a whole number of milliseconds for each chunk; unless
# SDL_DISKAUDIODELAY is set, the script rounds the chunk's time up, so that the simulated
# device plays no faster than a real one (SDL's own choice rounds down: a 64-frame chunk of
# 2.9 ms then plays in 2 ms, and the device runs 1.45 times too fast).
#
# Needs Xvfb, xdotool, taskset and python3. Ends with status 1 when an underflow was found.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program="$top/build/tonlark-eo"
minutes=10
latency=""
keep=""
spread=""

usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
  case "$1" in
    --program) [ $# -ge 2 ] || { usage >&2; exit 2; }; program=$2; shift 2 ;;
    --minutes) [ $# -ge 2 ] || { usage >&2; exit 2; }; minutes=$2; shift 2 ;;
    --latency) [ $# -ge 2 ] || { usage >&2; exit 2; }; latency=$2; shift 2 ;;
    --keep) [ $# -ge 2 ] || { usage >&2; exit 2; }; keep=$2; shift 2 ;;
    --spread) spread=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "latency-soak.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
done
case "$minutes" in
  ''|*[!0-9]*) echo "latency-soak.sh: --minutes needs a whole number, not '$minutes'" >&2; exit 2 ;;
esac

dir=$(mktemp -d /tmp/tonlark-soak-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "$keep" ]; then mkdir -p "$keep" && cp -r "$dir"/. "$keep"/; fi
  rm -rf "$dir"
}
trap cleanup EXIT

# The organ's core: the first one this script may use; the busy loops take the others.
cores=($(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | while IFS=- read a b; do seq "$a" "${b:-$a}"; done))
[ ${#cores[@]} -ge 2 ] || { echo "latency-soak.sh: needs at least two processor cores" >&2; exit 1; }
pin=(taskset -c "${cores[0]}")
[ -n "$spread" ] && pin=()

exec 3> "$dir/display"
"${pin[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 2> "$dir/xvfb.err" &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
display=":$(head -1 "$dir/display")"
exec 3>&-

# The sound card's period for this block length (PeriodFrames in app/main/DesktopMain.cpp):
# the largest power of two of frames a block holds.
block=$(( (${latency:-10} * 2205 + 50) / 100 ))
chunk=32
while [ $chunk -lt 2048 ] && [ $((chunk * 2)) -le $block ]; do chunk=$((chunk * 2)); done
export SDL_DISKAUDIODELAY=${SDL_DISKAUDIODELAY:-$(( (chunk * 1000 + 22049) / 22050 ))}
export DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$dir/disk.raw
export XDG_RUNTIME_DIR=$dir XDG_STATE_HOME=$dir/state TONLARK_LATENCY_LOG=$dir/latency.log
args=(--scale 2)
[ -n "$latency" ] && args+=(--latency "$latency")
"${pin[@]}" "$program" "${args[@]}" 2> "$dir/organ.err" &
organ=$!
pids+=($organ)
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Tonlark-EO$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "latency-soak.sh: the organ's window did not show" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
at() { echo $((X + $1 * 2 + 1)) $((Y + $2 * 2 + 1)); }

# Every core but the organ's is kept busy.
for c in "${cores[@]:1}"; do
  if [ -n "$spread" ]; then (while :; do :; done) & else taskset -c "$c" bash -c 'while :; do :; done' & fi
  pids+=($!)
done
sleep 1

# Click to first sound, after silence each time; the time just before xdotool sends the
# click is noted too (the X event follows it by xdotool's own start-up).
xdotool mousemove $(at 30 265)
for _ in 1 2 3 4 5 6 7 8; do
  echo "click $(date +%s%N)" >> "$dir/clicks.log"
  xdotool click 1
  sleep 3.6
done
# Chord mode, then a chord every 150 ms.
xdotool mousemove $(at 190 90) click 1
sleep 0.3
clicks=$((minutes * 60 * 1000 / 150))
start=$(stat -c %s "$dir/disk.raw")
xdotool mousemove $(at 30 265) click --repeat "$clicks" --delay 150 1
sleep 4
kill "$organ"; wait "$organ" || true

python3 - "$dir/latency.log" "$dir/disk.raw" "$start" "${latency:-10}" "$dir/clicks.log" <<'PY'
import array, sys
log, raw, start, ms, clicks = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
block = (ms * 2205 + 50) // 100
events = [(w, int(ns)) for w, ns in (line.split() for line in open(log))]
sent = [int(line.split()[1]) for line in open(clicks)]
fromDown, fromClick = [], []
for c in sent:
    down = next((ns for w, ns in events if w == "down" and ns >= c), None)
    sound = next((ns for w, ns in events if w == "sound" and down is not None and ns >= down), None)
    if down is None or sound is None: continue
    fromDown.append((sound - down) / 1e6); fromClick.append((sound - c) / 1e6)
def show(what, lat):
    print(what, " ".join("%.1f" % x for x in lat))
    if lat: print("  max %.1f, mean %.1f" % (max(lat), sum(lat) / len(lat)))
show("press (as SDL delivered it) to first sound (ms):", fromDown)
show("xdotool started to first sound (ms):", fromClick)
lat = fromDown
s = array.array("h"); s.frombytes(open(raw, "rb").read()[start - start % 2:])
first = next((i for i, v in enumerate(s) if v), len(s))
last = max((i for i in range(len(s) - 1, -1, -1) if s[i]), default=0) if first < len(s) else 0
runs, i = 0, first
while i < last:
    j = i
    while j + 1 <= last and s[j + 1] == s[i]: j += 1
    if j - i + 1 >= block: runs += 1
    i = j + 1
print("played %.1f s of chords; underflows (held levels of a whole %d-sample buffer): %d"
      % ((last - first) / 22050, block, runs))
sys.exit(1 if runs else 0)
PY
