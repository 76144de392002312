#!/usr/bin/env bash
# The organ through JACK beside its peer (not part of CI). Each run starts a JACK server of
# its own (the dummy driver, 48 kHz, a unique name), an X server of its own (Xvfb) for the
# organ's window, the organ as a JACK client (--audio jack --no-connect) and, for the
# figures, fluidsynth with the General MIDI sound font (fluidsynth -a jack -m jack), and
# measures both from outside with bench/JackNoteLatency.cpp (jack-note-latency):
#
#   scripts/jack-bench.sh latency [PERIOD...]   (default 64 128 256)
#     note to sound, organ and fluidsynth (reverb and chorus off, so that its notes die
#     away before the next) alternately, 2 x 50 notes each a period; then the
#     processor time of each (all its threads) while it plays a chord every 1.5 s for
#     20 s, in turns (--cpu-rounds N, default 5), with the medians, and the resident
#     memory of each
#   scripts/jack-bench.sh soak SECONDS [PERIOD]  (default 600 s at 128 frames)
#     chords for SECONDS with a busy loop (nice 19) on every core but one, the organ alone:
#     the gaps in its recorded output and the dropouts its log counted
#
# Options (before the mode): --build DIR (default build), --keep DIR (keep the files),
# --cpu-rounds N.
# The JACK server runs with real-time scheduling when the system allows it (jackd -R),
# as a JACK server on a musician's machine does. Needs jackd, Xvfb, fluidsynth and
# fluid-soundfont-gm (scripts/deps.sh test). Status 1 when a figure could not be taken or
# the soak found a gap or a dropout.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"
keep=""
cpu_rounds=5
usage() { sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
  case "$1" in
    --build) [ $# -ge 2 ] || { usage >&2; exit 2; }; build=$(cd "$2" && pwd); shift 2 ;;
    --keep) [ $# -ge 2 ] || { usage >&2; exit 2; }; keep=$2; shift 2 ;;
    --cpu-rounds) [ $# -ge 2 ] && [ "$2" -ge 1 ] 2>/dev/null || { usage >&2; exit 2; }; cpu_rounds=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { usage >&2; exit 2; }
mode=$1; shift
organ="$build/tonlark-eo-desktop"
probe="$build/jack-note-latency"
for f in "$organ" "$probe"; do
  [ -x "$f" ] || { echo "jack-bench.sh: $f is missing (build with -DTONLARK_BUILD_BENCH=ON)" >&2; exit 1; }
done
work=$(mktemp -d /tmp/tonlark-jack-bench.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "$keep" ]; then mkdir -p "$keep"; cp -r "$work"/. "$keep"/; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM
mkdir -p "$work/run" "$work/state" "$work/config"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1

# An X server of our own, on the display it picks.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "jack-bench.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

realtime=(-R -P 70)
start_jack() {  # period name
  export JACK_DEFAULT_SERVER=$2
  jackd "${realtime[@]}" --timeout 10000 -n "$2" -d dummy -r 48000 -p "$1" >"$work/jackd-$1.log" 2>&1 &
  jackpid=$!
  sleep 0.5
  if ! kill -0 $jackpid 2>/dev/null; then
    realtime=(--no-realtime)
    jackd "${realtime[@]}" --timeout 10000 -n "$2" -d dummy -r 48000 -p "$1" >"$work/jackd-$1.log" 2>&1 &
    jackpid=$!
  fi
  pids+=($jackpid)
  for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "jack-bench.sh: jackd did not start" >&2
  return 1
}
start_organ() {
  "$organ" --audio jack --no-connect --no-settings --scale 1 --log "$work/organ-$1.log" >"$work/organ-$1.out" 2>&1 &
  organpid=$!
  pids+=($organpid)
  for _ in $(seq 200); do jack_lsp 2>/dev/null | grep -q '^Tonlark-EO:midi_in$' && return 0; sleep 0.05; done
  echo "jack-bench.sh: the organ's JACK ports did not come" >&2
  return 1
}
stop_jack() {  # SIGTERM, then SIGKILL when it has not ended within 3 s
  kill $jackpid 2>/dev/null || true
  for _ in $(seq 60); do kill -0 $jackpid 2>/dev/null || break; sleep 0.05; done
  kill -9 $jackpid 2>/dev/null || true
  wait $jackpid 2>/dev/null || true
}
# Nanoseconds on a processor of every thread of a process, from the scheduler's own count
# (finer than the clock ticks of /proc/PID/stat).
run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%.0f", t }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
cpu_while_playing() {  # pid midi audio: % of one core while the probe plays 20 s of chords
  local before after
  before=$(run_ns "$1")
  "$probe" soak "$2" "$3" 20 >/dev/null
  after=$(run_ns "$1")
  awk -v t=$((after - before)) 'BEGIN { printf "%.2f", 100 * t / 1e9 / 20 }'
}

case "$mode" in
latency)
  periods=("$@")
  [ ${#periods[@]} -gt 0 ] || periods=(64 128 256)
  for period in "${periods[@]}"; do
    start_jack "$period" "tonlark-bench-$$-$period"
    start_organ "$period"
    # Its shell on a pipe held open keeps it running, with no network server.
    rm -f "$work/fluid.in"; mkfifo "$work/fluid.in"
    fluidsynth -a jack -m jack -q -g 1 -R 0 -C 0 /usr/share/sounds/sf2/FluidR3_GM.sf2 <"$work/fluid.in" >"$work/fluid-$period.log" 2>&1 &
    fluidpid=$!
    pids+=($fluidpid)
    exec 4>"$work/fluid.in"
    for _ in $(seq 200); do
      [ "$(jack_lsp 2>/dev/null | grep -c '^fluidsynth-midi:\(midi_00\|left\)$')" -eq 2 ] && break
      sleep 0.05
    done
    echo "== JACK at 48000 Hz, $period frames a period ($(awk -v p="$period" 'BEGIN { printf "%.2f", p / 48 }') ms), jackd ${realtime[*]}"
    for round in 1 2; do
      echo -n "organ      round $round: "; "$probe" latency Tonlark-EO:midi_in Tonlark-EO:out 50 | sed 's/.*: //'
      echo -n "fluidsynth round $round: "; "$probe" latency fluidsynth-midi:midi_00 fluidsynth-midi:left 50 | sed 's/.*: //'
    done
    # In turns, so that a change of the machine's load meets both alike; the medians and
    # their ratio at the end.
    organ_cpu=() fluid_cpu=()
    for round in $(seq "$cpu_rounds"); do
      organ_cpu+=("$(cpu_while_playing $organpid Tonlark-EO:midi_in Tonlark-EO:out)")
      fluid_cpu+=("$(cpu_while_playing $fluidpid fluidsynth-midi:midi_00 fluidsynth-midi:left)")
      echo "processor while playing, round $round (% of one core): organ ${organ_cpu[-1]}, fluidsynth ${fluid_cpu[-1]}"
    done
    organ_median=$(median "${organ_cpu[@]}") fluid_median=$(median "${fluid_cpu[@]}")
    echo "processor while playing, median of $cpu_rounds: organ $organ_median, fluidsynth $fluid_median," \
         "organ / fluidsynth $(awk -v a="$organ_median" -v b="$fluid_median" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
    echo "resident memory: organ $(awk '/VmRSS/ {print $2}' /proc/$organpid/status) kB," \
         "fluidsynth $(awk '/VmRSS/ {print $2}' /proc/$fluidpid/status) kB"
    kill $organpid $fluidpid; wait $organpid $fluidpid 2>/dev/null || true
    exec 4>&-
    stop_jack
  done
  ;;
soak)
  seconds=${1:-600}
  period=${2:-128}
  start_jack "$period" "tonlark-soak-$$"
  start_organ soak
  cores=$(nproc)
  for _ in $(seq $((cores - 1))); do nice -n 19 sh -c 'while :; do :; done' & pids+=($!); done
  echo "== soak: $seconds s of chords at $period frames a period, jackd ${realtime[*]}, $((cores - 1)) busy loops on $cores cores"
  status=0
  "$probe" soak Tonlark-EO:midi_in Tonlark-EO:out "$seconds" || status=1
  kill $organpid; wait $organpid 2>/dev/null || true
  dropouts=$(grep -c '^Sound dropout' "$work/organ-soak.log" || true)
  echo "dropouts counted by the organ: $dropouts"
  [ "$dropouts" -eq 0 ] || { grep '^Sound dropout' "$work/organ-soak.log" | head -20; status=1; }
  exit $status
  ;;
*)
  usage >&2
  exit 2
  ;;
esac
