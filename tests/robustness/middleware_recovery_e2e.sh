#!/usr/bin/env bash
# A middleware that hangs and one that dies, end to end on a headless unit
# with the real programs. The simulator stopped (SIGSTOP) for a second loses
# nothing. Stopped for good, the player's next touch waits for its request's
# bound, the touches after it are taken at once, the player hears by itself
# when the simulator runs again and the next touch goes through, and Escape
# leaves the player without a wait for every request of the exit. Killed
# (kill -9) in full-screen video and in both PIP windows, the simulator is
# started again by the player and the picture moves again in the same place;
# a forged notice of its end changes nothing; three deaths within a minute
# stop the restarts, until a person's next choice starts it once more.
#
# The times are printed as FIGURE lines (docs/robustness.md has them and the
# command) and bounded generously, so that a regression fails: the exit
# with a stopped simulator within 8 s, the picture back within 12 s.
set -euo pipefail
. "$(dirname "$0")/../support/unit_e2e.sh" mid-recovery

now_ms() { echo $(($(date +%s%N) / 1000000)); }
figure() { echo "FIGURE: $*"; }
# Fails unless a measured time in ms is within a bound.
bounded() { [ "$2" -le "$3" ] || fail "$1 took $2 ms, more than $3"; }
mid_pid() { devctl windows | awk '$2 == "TDMB_MID" { print $NF }' | sed 's/.*\[\([0-9]*\)\]/\1/'; }
# The unit tick of the last log entry like a pattern.
last_tick() { devctl log | grep -- "$1" | tail -1 | awk '{ print $1 }'; }
wait_rect() {
  for _ in $(seq 1 40); do
    [ "$(player_field 4) $(player_field 5)" = "$1" ] && return 0
    sleep 0.25
  done
  fail "player window at $(player_field 4) $(player_field 5), expected $1"
}
unit_up() {
  devctl up --headless >/dev/null
  wait_log 'InitDMB CHInfo' 40
  wait_log '9.SetScreen' 40
}

# --- Hangs -------------------------------------------------------------
unit_up
playing=$(log_count '9.SetScreen')

# A second stopped, well inside a request's bound: the next service is
# asked, answered once the simulator runs again, and plays.
mid=$(mid_pid)
given_up=$(log_count 'given up')
kill -STOP "$mid"
devctl tap 81 302 >/dev/null
sleep 1
kill -CONT "$mid"
wait_count '9.SetScreen' $((playing + 1))
[ "$(log_count 'given up')" = "$given_up" ] || fail "a request was given up during a one-second stop"
sleep 1

# Stopped for good: the next touch (the next service) waits until the
# simulator counts as hung, then the link gives up and says so once.
kill -STOP "$mid"
start=$(now_ms)
devctl tap 81 302 >/dev/null
wait_log 'Middleware not answering' 20
figure "first touch on a hung middleware answered after $(($(now_ms) - start)) ms"
devctl log | grep 'No reply within' | tail -1
# The touches after it are taken at once: the list comes and goes.
sleep 0.5 # past the release debounce
start=$(now_ms)
devctl tap 556 431 >/dev/null
wait_log 'LIST bMuteStat' 10
figure "next touch on a hung middleware taken after $(($(now_ms) - start)) ms"
devctl key ESCAPE >/dev/null
[ "$(log_count 'Middleware not answering')" = 1 ] || fail "the hang was logged more than once"
# Running again: the player's probe hears it without a touch, and the next
# touch goes through (asked again until it plays: a release closer than the
# debounce time to the last one counts as none).
kill -CONT "$mid"
wait_log 'Middleware answers again' 10
for _ in $(seq 1 20); do
  [ "$(log_count '9.SetScreen')" -ge $((playing + 2)) ] && break
  devctl tap 81 302 >/dev/null
  sleep 1
done
wait_count '9.SetScreen' $((playing + 2))

# Stopped for good once more, and Escape: the exit waits once, not for
# every request it sends.
sleep 1
kill -STOP "$mid"
before=$(log_count 'No reply within')
start=$(now_ms)
devctl key ESCAPE >/dev/null
wait_log 'WM_DMB_CLOSE' 30
took=$(($(now_ms) - start))
figure "exit with a hung middleware: WM_DMB_CLOSE $took ms after the Escape key"
line=$(devctl log | grep 'No reply within' | tail -1)
waited=$(echo "$line" | sed 's/.*within \([0-9]*\) ms.*/\1/')
first=$(($(echo "$line" | awk '{ print $1 }') - waited))
figure "exit with a hung middleware: WM_DMB_CLOSE $(($(last_tick 'WM_DMB_CLOSE') - first)) unit ms after its first request"
bounded "the exit with a hung middleware" "$took" 8000
[ "$(log_count 'No reply within')" = $((before + 1)) ] || fail "the exit waited more than once"
[ "$(log_count '\[TDMB_IF\] Closed')" = 0 ] || fail "a close never answered was logged as done"
kill -CONT "$mid"
devctl down >/dev/null

# --- Deaths ------------------------------------------------------------
# Kills the simulator while the picture moves in the video window (LEFT TOP
# RIGHT BOTTOM), and waits until it moves there again, from a simulator the
# player started afresh.
kill_and_recover() {
  local name=$1 old start took gone back departures starts
  shift
  video_moves "$@" || fail "$name: no moving picture before the kill"
  old=$(mid_pid)
  departures=$(log_count 'Middleware gone +')
  starts=$(log_count '9.SetScreen')
  start=$(now_ms)
  kill -9 "$old"
  wait_count 'Middleware gone +' $((departures + 1))
  # The player's video start first: before it, the change to the no-signal
  # screen would pass for a moving picture.
  wait_count '9.SetScreen' $((starts + 1))
  video_moves "$@" || fail "$name: no moving picture after the restart"
  took=$(($(now_ms) - start))
  figure "$name: picture back $took ms after kill -9 (screen polled)"
  gone=$(last_tick 'Middleware gone +')
  back=$(last_tick '9.SetScreen')
  figure "$name: player's video start $((back - gone)) unit ms after it saw the middleware gone"
  [ -n "$(mid_pid)" ] && [ "$(mid_pid)" != "$old" ] || fail "$name: no new simulator"
  bounded "$name: the picture back" "$took" 12000
}

unit_up
# Full-screen video: the control bar goes eight seconds after the start.
for _ in $(seq 1 60); do
  devctl reg get 'HKCU\Software\Teluvar' DM_FULL | grep -q '^REG_DWORD 1 ' && break
  sleep 0.25
done
sleep 0.5
kill_and_recover "full-screen video" 0 0 800 480
devctl post title:Korvelin WM_SH_DMBPIP >/dev/null
wait_rect "400,0 400x480"
kill_and_recover "PIP half" 400 0 800 480
devctl down >/dev/null

unit_up
devctl post title:Korvelin WM_SH_DMBPIP >/dev/null
wait_rect "400,0 400x480"
devctl post title:Korvelin WM_SH_DMBPIP >/dev/null
wait_rect "200,0 600x480"
kill_and_recover "PIP wide" 200 0 800 480

# A notice of the simulator's end posted by someone else, three times: the
# player believes only a window that is really gone.
mid_window=$(devctl windows | awk '$2 == "TDMB_MID" { print $1 }')
departures=$(log_count 'Middleware gone +')
for _ in 1 2 3; do devctl post title:Korvelin SHELLHOOK 2 "$mid_window" >/dev/null; done
wait_count 'notice ignored' 3
[ "$(log_count 'Middleware gone +')" = "$departures" ] || fail "a forged notice counted as a departure"
video_moves 200 0 800 480 || fail "a forged notice stopped the picture"

# Two more deaths within the minute: the second of them is the third, and
# the player stays on the no-signal screen without starting the program.
linked=$(log_count 'Middleware linked up again')
kill -9 "$(mid_pid)"
wait_count 'Middleware linked up again' $((linked + 1))
sleep 1
launches=$(log_count 'Middleware restart')
kill -9 "$(mid_pid)"
wait_log 'no more restarts' 10
sleep 3
[ -z "$(mid_pid)" ] || fail "a middleware was started after the third death within a minute"
[ "$(log_count 'Middleware restart')" = "$launches" ] || fail "the program was started again"
if video_moves 200 0 800 480; then fail "a picture moves without a middleware"; fi
devctl screenshot "$root/given-up.png" >/dev/null
# A person's choice (the Down key: the next service) starts it once more.
starts=$(log_count '9.SetScreen')
devctl key DOWN >/dev/null
wait_log 'Middleware wanted' 10
wait_count 'Middleware linked up again' $((linked + 2))
wait_count '9.SetScreen' $((starts + 1))
video_moves 200 0 800 480 || fail "no picture after the person's choice"
devctl down >/dev/null
echo "middleware recovery end to end: all checks passed"
