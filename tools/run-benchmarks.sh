#!/usr/bin/env bash
# Builds the release preset and runs every benchmark: the graphics library,
# the window system and the screen composer (Google Benchmark, each figure
# beside a reference timed in the same run and reported as a ratio), then
# the unit's: a press to its pressed image on the composed screen and the
# player's start to the first frame of its start-up screen (unit_bench, also
# ratios), and on a running headless unit the player's resident memory on
# each screen it reaches and its wake-ups per second while idle on the
# full-screen video.
#
#   tools/run-benchmarks.sh [--build-dir DIR] [--min-time SECONDS] [--no-unit | --unit-only]
#
# Prints one line per figure; docs/performance.md keeps a run's results.
set -uo pipefail
cd "$(dirname "$0")/.."

build_dir=build/release
min_time=0.5
unit=1
benchmarks=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --min-time) min_time="$2"; shift 2 ;;
    --no-unit) unit=0; shift ;;
    --unit-only) benchmarks=0; shift ;;
    -h|--help) sed -n "2,13p" "$0"; exit 0 ;;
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
for program in graphics_bench window_bench link_bench screens_bench audio_bench; do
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
echo "## unit_bench"
if ! "$bin/unit_bench" 2>/dev/null | report; then
  status=1
fi

echo "## unit (headless, real time)"
root=$(mktemp -d /tmp/korvelin-bench-unit-XXXXXX)
devctl() { "$bin/devctl" --root "$root" "$@"; }
cleanup() {
  devctl down >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT

devctl up --headless >/dev/null || { echo "unit: does not start"; exit 1; }
# The start-up screen's memory once the player's window shows (it is made
# before the skin is read and shown with the start-up screen drawn).
for _ in $(seq 1 500); do
  devctl windows 2>/dev/null | grep -q '"Korvelin" .* 800x480 *yes' && break
  sleep 0.01
done
player_pid() {
  devctl windows 2>/dev/null | sed -n 's/.*"Korvelin".*\[\([0-9]*\)\]$/\1/p' | head -1
}
# Resident memory, and the part of it that is the player's own (written
# pages: heap, surfaces, bitmaps), the rest being shared libraries and the
# font file mapped from disk.
rss_kib() {
  awk '/^Rss:/ { rss = $2 } /^Private_Dirty:/ { own = $2 }
       END { printf "%s KiB, own (private dirty) %s KiB", rss, own }' "/proc/$1/smaps_rollup"
}
pid=$(player_pid)
if [ -z "$pid" ]; then
  echo "unit: no player window"
  exit 1
fi
echo "resident memory, start-up screen:   $(rss_kib "$pid")"
devctl log --wait '9.SetScreen' --timeout 30 >/dev/null
sleep 1
echo "resident memory, television:        $(rss_kib "$pid")"

# Idle: the full-screen video after the control bar's time, then ten seconds
# of context switches (each one a wake-up of the player's one thread).
sleep 10
switches() {
  awk '/^voluntary_ctxt_switches:|^nonvoluntary_ctxt_switches:/ { n += $2 } END { print n }' \
    "/proc/$1/status"
}
before=$(switches "$pid")
sleep 10
after=$(switches "$pid")
echo "idle wake-ups, full-screen video:   $(( (after - before) / 10 )) per second" \
  "(the simulator reports the signal once a second)"
echo "resident memory, full-screen video: $(rss_kib "$pid")"
devctl tap 400 240 >/dev/null   # brings the control bar back
sleep 1
devctl tap 241 432 >/dev/null   # the radio band button
devctl log --wait 'TDMB_PLAYSTART( |$)' --timeout 20 >/dev/null
sleep 3
echo "resident memory, radio:             $(rss_kib "$pid")"
devctl tap 556 431 >/dev/null   # the list button
sleep 2
echo "resident memory, list:              $(rss_kib "$pid")"
exit "$status"
