#!/usr/bin/env bash
# Draws the message-trace diagrams of docs/trace/ from a headless unit with
# devctl: a channel change (the next-service button of the television
# screen) and a trip into the PIP window and back (the shell's messages),
# each as an SVG sequence diagram and as trace-event JSON, checked by
# rendering each diagram once with rsvg-convert.
#
#   tools/trace-diagrams.sh [--bin DIR] [--out DIR]
#
# --bin: the programs (default build/release/bin, built when missing);
# --out: where the files go (default docs/trace). Takes about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=build/release/bin
out=docs/trace
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) echo "trace-diagrams: unknown option $1" >&2; exit 2 ;;
  esac
done
. tools/scratch_unit.sh
build_if_missing
mkdir -p "$out"

fail() { echo "trace-diagrams: $*" >&2; exit 1; }
wait_log() { devctl log --wait "$1" --timeout "${2:-30}" >/dev/null || fail "no log entry like: $1"; }
last_tick() { devctl trace | tail -1 | awk '{ print $1 }'; }
# The tick after the last event so far: where a diagram starts.
next_tick() { echo $(($(last_tick) + 1)); }
# Waits until the trace since a tick holds a line like the pattern.
wait_trace() {
  for _ in $(seq 1 80); do
    devctl trace --since "$1" | grep -Eq "$2" && return 0
    sleep 0.25
  done
  fail "no trace line like: $2"
}
# Both forms of the trace between two ticks, the diagram rendered once.
draw() {
  devctl trace --since "$2" --to "$3" --svg "$out/$1.svg" --json "$out/$1.json"
  rsvg-convert "$out/$1.svg" -o "$root/$1.png" || fail "$out/$1.svg does not render"
  echo "  $out/$1.svg, $out/$1.json"
}

# The player's window in front: the navigation application, when it comes up
# late, takes the foreground for itself; the shell's full-screen message
# brings the player back.
player_in_front() { devctl windows | awk '$2 == "#32770" && $8 == "yes"' | grep -q .; }
bring_player_forward() {
  for attempt in 1 2; do
    for _ in $(seq 1 40); do player_in_front && return 0; sleep 0.25; done
    devctl post title:Korvelin WM_SH_DMBFULL >/dev/null
  done
  fail "the player does not come to the front"
}
new_unit trace || fail "the unit does not start"
wait_log '9.SetScreen' 30
sleep 1
bring_player_forward

# A channel change from the next-service button; full-screen video takes a
# first tap for its controls.
full_screen() { devctl reg get 'HKCU\Software\Teluvar' DM_FULL 2>/dev/null | grep -q '^REG_DWORD 1 '; }
if full_screen; then
  devctl tap 400 200 >/dev/null
  for _ in $(seq 1 40); do full_screen || break; sleep 0.25; done
  sleep 0.4  # past the release debounce
fi
mark=$(next_tick)
devctl tap 81 302 >/dev/null
wait_trace "$mark" 'TDMB_ShowVideo .*show 1'
draw channel-change "$mark" "$(last_tick)"

# Into the PIP window and back to the full screen.
sleep 2
mark=$(next_tick)
devctl post title:Korvelin WM_SH_DMBPIP >/dev/null
wait_trace "$mark" 'WM_COPYDATA .*code 103[67]'
sleep 1
devctl post title:Korvelin WM_SH_DMBFULL >/dev/null
wait_trace "$mark" 'WM_SH_DMBFULL'
sleep 1.5
draw pip-trip "$mark" "$(last_tick)"
echo "trace-diagrams: done"
