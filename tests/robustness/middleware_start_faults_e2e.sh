#!/usr/bin/env bash
# A middleware that fails as it starts, end to end on a headless unit with
# the simulator's start faults (unit/midsim/README.md). At the player's own
# start, a first initialisation of six seconds is waited for and logged.
# Started again by the player after a kill -9, a simulator that ends before
# its window, shows it only after 12 s, is busy for 5 s before its loop,
# refuses its first TDMB_Init or dies inside it is tried again until one
# links up, and the picture moves again.
set -euo pipefail
. "$(dirname "$0")/../support/unit_e2e.sh" mid-start-faults
faults="$root/run/midsim-start-faults"
mid_pid() { devctl windows | awk '$2 == "TDMB_MID" { print $NF }' | sed 's/.*\[\([0-9]*\)\]/\1/'; }

mkdir -p "$root/run"
echo "slow-init=6000" >"$faults"
devctl up --headless >/dev/null
wait_log 'TDMB_Init answered after' 40
wait_log '9.SetScreen' 40
[ "$(log_count 'Failed TDMB_Init')" = 0 ] || fail "a slow first initialisation ended the player"
devctl down >/dev/null

for fault in exit window-after=12000 busy=5000 refuse-init die-in-init; do
  devctl up --headless >/dev/null
  wait_log '9.SetScreen' 40
  echo "$fault" >"$faults"
  mark=$(devctl log --mark)
  kill -9 "$(mid_pid)"
  devctl log --after "$mark" --wait 'Middleware linked up again' --timeout 60 >/dev/null ||
    fail "$fault: the player did not link up again"
  devctl log --after "$mark" --wait '9\.SetScreen' --timeout 30 >/dev/null ||
    fail "$fault: no picture after the restart"
  video_moves 0 0 800 480 || fail "$fault: the picture does not move"
  echo "$fault: $(devctl log --after "$mark" | grep -c 'Middleware restart') start(s), $(devctl log --after "$mark" | grep -c 'relink failed') failed handshake(s)"
  [ ! -e "$faults" ] || fail "$fault: the start fault was not taken"
  devctl down >/dev/null
done
echo "middleware start faults end to end: all checks passed"
