#!/usr/bin/env bash
# Builds the release preset and runs every benchmark: the graphics library,
# the window system and the screen composer (Google Benchmark, each figure
# beside a reference timed in the same run and reported as a ratio), then
# the unit's: a press to its pressed image on the composed screen and the
# player's start to the first frame of its start-up screen (unit_bench, also
# ratios), and on a running headless unit the player's resident memory on
# each screen it reaches, its wake-ups per second while idle on the
# full-screen video, and what every program of the unit costs meanwhile (its
# share of one core).
#
#   tools/run-benchmarks.sh [--build-dir DIR] [--min-time SECONDS]
#                           [--no-unit | --unit-only | --memory-only] [--smaps DIR]
#
# --memory-only: only the headless unit's memory and wake-ups (no
# unit_bench); --smaps DIR keeps the player's /proc/PID/smaps of each screen the unit
# reaches, for seeing where its memory goes.
# Prints one line per figure; docs/performance.md keeps a run's results.
set -uo pipefail
cd "$(dirname "$0")/.."

build_dir=build/release
min_time=0.5
unit=1
benchmarks=1
unit_bench=1
smaps_dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --min-time) min_time="$2"; shift 2 ;;
    --no-unit) unit=0; shift ;;
    --unit-only) benchmarks=0; shift ;;
    --memory-only) benchmarks=0; unit_bench=0; shift ;;
    --smaps) smaps_dir="$2"; mkdir -p "$smaps_dir"; shift 2 ;;
    -h|--help) sed -n "2,18p" "$0"; exit 0 ;;
    *) echo "run-benchmarks: unknown option $1" >&2; exit 2 ;;
  esac
done

cmake --preset release -B "$build_dir" >/dev/null || exit 1
cmake --build "$build_dir" --parallel "$(nproc)" >/dev/null || exit 1
bin="$build_dir/bin"

echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
# One line per figure of a benchmark program's output.
report() {
  awk 'function us(text) {  # Google Benchmark writes 1234.5 as 1.2345k
         if (text ~ /k$/) return substr(text, 1, length(text) - 1) * 1000;
         if (text ~ /M$/) return substr(text, 1, length(text) - 1) * 1000000;
         return text + 0 }
       /ratio=/ {
         name = $1; ratio = ""; subject = ""; reference = "";
         gsub(/\/(iterations:[0-9]+|real_time)/, "", name);
         for (i = 2; i <= NF; ++i) {
           if ($i ~ /^ratio=/) ratio = substr($i, 7);
           if ($i ~ /^subject_us=/) subject = us(substr($i, 12));
           if ($i ~ /^reference_us=/) reference = us(substr($i, 14));
         }
         printf "%-28s ratio %8.2f   subject %10.1f us   reference %10.1f us\n",
                name, ratio, subject, reference }
       /ERROR OCCURRED/ { print; failed = 1 }
       END { exit failed }'
}
for program in graphics_bench window_bench link_bench screens_bench store_bench audio_bench; do
  [ "$benchmarks" -eq 1 ] || break
  echo "## $program"
  # The player's debug log goes to standard error: not part of the figures.
  if ! "$bin/$program" --benchmark_min_time="$min_time" 2>/dev/null | report; then
    status=1
  fi
done
[ "$unit" -eq 1 ] || exit "$status"

# Touch to screen and start-up: a fixed number of rounds each, as every
# round also waits out what the behaviour prescribes (untimed).
if [ "$unit_bench" -eq 1 ]; then
  echo "## unit_bench"
  if ! "$bin/unit_bench" 2>/dev/null | report; then
    status=1
  fi
fi

echo "## unit (headless, real time)"
. tools/scratch_unit.sh
start_unit() {
  new_unit bench-unit || { echo "unit: does not start"; exit 1; }
  # The start-up screen once the player's window shows (it is made before
  # the skin is read and shown with the start-up screen drawn).
  for _ in $(seq 1 500); do
    devctl windows 2>/dev/null | grep -q '"Korvelin" .* 800x480 *yes' && break
    sleep 0.01
  done
  pid=$(devctl windows 2>/dev/null | sed -n 's/.*"Korvelin".*\[\([0-9]*\)\]$/\1/p' | head -1)
  if [ -z "$pid" ]; then
    echo "unit: no player window"
    exit 1
  fi
}
wait_log() { devctl log --wait "$1" --timeout "${2:-30}" >/dev/null || echo "unit: no log entry like: $1"; }

# Resident memory on each screen, and the part of it that is the player's
# own (written pages: heap, surfaces, bitmaps), the rest being shared
# libraries' pages. With --smaps DIR each screen's smaps is kept there.
highest=0
highest_screen=""
memory() {  # LABEL FILE-NAME
  local rss own
  read -r rss own < <(awk '/^Rss:/ { rss = $2 } /^Private_Dirty:/ { own = $2 }
                           END { print rss, own }' "/proc/$pid/smaps_rollup")
  printf 'resident memory, %-28s %6s KiB, own (private dirty) %5s KiB\n' "$1:" "$rss" "$own"
  if [ "$rss" -gt "$highest" ]; then
    highest=$rss
    highest_screen=$1
  fi
  if [ -n "$smaps_dir" ]; then
    cp "/proc/$pid/smaps" "$smaps_dir/$2.smaps"
  fi
}
switches() {
  awk '/^voluntary_ctxt_switches:|^nonvoluntary_ctxt_switches:/ { n += $2 } END { print n }' \
    "/proc/$1/status"
}
to_pip() { devctl post title:Korvelin WM_SH_DMBPIP >/dev/null; }
to_full() { devctl post title:Korvelin WM_SH_DMBFULL >/dev/null; }
# In the PIP window of kind 1 a touch shows the dial; its zoom sector
# widens the window to kind 2.
show_dial() { devctl tap 600 400 >/dev/null; sleep 1; }
zoom_dial() { devctl tap 467 117 >/dev/null; sleep 3; }

# Every screen in the order a person reaches them, so that each figure
# holds whatever the screens before it left behind.
start_unit
memory "start-up" start
wait_log '9.SetScreen'
sleep 1
memory "television" television
# Idle: the full-screen video after the control bar's time, then ten seconds
# of context switches (each one a wake-up of the player's one thread).
sleep 10
before=$(switches "$pid")
sleep 10
after=$(switches "$pid")
echo "idle wake-ups, full-screen video:   $(( (after - before) / 10 )) per second" \
  "(the simulator reports the signal once a second)"
# What the whole unit costs while it plays: each program's processor time
# (user and system) over ten seconds of full-screen television, as a share
# of one core. The programs are those devctl up started (run/unit.pids).
ticks_of() {  # the process's utime + stime in clock ticks, 0 once it is gone
  local fields
  fields=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
  awk '{ print $12 + $13 }' <<< "$fields"
}
programs=()
while read -r name program_pid; do programs+=("$name:$program_pid"); done < "$root/run/unit.pids"
declare -A ticks_before
for entry in "${programs[@]}"; do ticks_before[$entry]=$(ticks_of "${entry#*:}"); done
sleep 10
hertz=$(getconf CLK_TCK)
total=0
for entry in "${programs[@]}"; do
  used=$(( $(ticks_of "${entry#*:}") - ticks_before[$entry] ))
  total=$((total + used))
  awk -v n="${entry%%:*}" -v t="$used" -v h="$hertz" \
    'BEGIN { printf "processor share, full-screen television, %-12s %5.1f %% of a core\n", n ":", 100 * t / h / 10 }'
done
awk -v t="$total" -v h="$hertz" \
  'BEGIN { printf "processor share, full-screen television, %-12s %5.1f %% of a core\n", "whole unit:", 100 * t / h / 10 }'
memory "full-screen video" video
devctl tap 400 240 >/dev/null   # brings the control bar back
sleep 1
devctl tap 241 432 >/dev/null   # the radio band button
sleep 0.3
memory "tuning" tuning
wait_log 'TDMB_PLAYSTART( |$)' 20
memory "radio" radio
sleep 6
memory "radio with a slide" radio-slide
devctl tap 556 431 >/dev/null   # the list button
sleep 2
memory "channel list" list
devctl key ESCAPE >/dev/null
sleep 1
devctl send class:TDMB_MID MIDSIM_SIGNAL_BAD 0 0 >/dev/null
sleep 6
memory "no signal" nosignal
devctl send class:TDMB_MID MIDSIM_SIGNAL_GOOD >/dev/null
sleep 4
to_pip
sleep 3
memory "PIP 400 x 480, radio" pip1-radio
show_dial
memory "PIP 400 x 480, dial" pip1-dial
zoom_dial
memory "PIP 600 x 480, radio" pip2-radio
show_dial
memory "PIP 600 x 480, dial" pip2-dial
to_full
sleep 2
devctl tap 88 432 >/dev/null   # the television band button
sleep 5
to_pip
sleep 3
memory "PIP, television" pip-television
to_full
sleep 3
devctl key F7 >/dev/null   # the scan hot key
wait_log 'ScanStart\(\)' 20
sleep 2
memory "scan" scan
stop_unit

# A unit whose simulator has no stored services: the no-channel screen.
export MIDSIM_EMPTY_STORE=1
start_unit
memory "start-up, no services" start-empty
sleep 6
memory "no channel" nochannel
to_pip
sleep 3
memory "PIP, no channel" pip-nochannel
stop_unit
unset MIDSIM_EMPTY_STORE
echo "resident memory, highest:          $highest KiB ($highest_screen)"
exit "$status"
