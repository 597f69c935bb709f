#!/usr/bin/env bash
# A middleware that hangs and one that dies, end to end on a headless unit
# with the real programs. The simulator stopped (SIGSTOP) for three seconds
# loses nothing. Stopped for good, the player's next touch waits until the
# window system counts the simulator as hung, the touches after it are taken
# at once, the first touch after it runs again goes through, and Escape
# leaves the player without a wait for every request of the exit. Killed
# (kill -9) in full-screen video and in both PIP windows, the simulator is
# started again by the player and the picture moves again in the same place;
# three deaths within a minute stop the restarts.
#
# The times are printed as FIGURE lines, never asserted (docs/robustness.md
# has the figures and the command).
set -euo pipefail
. "$(dirname "$0")/../support/unit_e2e.sh" mid-recovery

now_ms() { echo $(($(date +%s%N) / 1000000)); }
figure() { echo "FIGURE: $*"; }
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
# Polls a pixel until it has a colour (or, with "!", has another); 20 s at
# most.
wait_colour() {
  local x=$1 y=$2 op=$3 colour=$4
  for _ in $(seq 1 200); do
    local got
    got=$(pixel "$x" "$y")
    if [ "$op" = "=" ] && [ "$got" = "$colour" ]; then return 0; fi
    if [ "$op" = "!" ] && [ "$got" != "$colour" ]; then return 0; fi
    sleep 0.1
  done
  return 1
}
moving() {
  devctl screenshot "$root/one.png" >/dev/null
  sleep 1
  devctl screenshot "$root/two.png" >/dev/null
  ! cmp -s "$root/one.png" "$root/two.png"
}
unit_up() {
  devctl up --headless >/dev/null
  wait_log 'InitDMB CHInfo' 40
  wait_log '9.SetScreen' 40
}
black=0x000000

# --- Hangs -------------------------------------------------------------
unit_up
playing=$(log_count '9.SetScreen')

# Three seconds stopped, shorter than the platform's hung time: the next
# service is asked, answered once the simulator runs again, and plays.
mid=$(mid_pid)
kill -STOP "$mid"
devctl tap 81 302 >/dev/null
sleep 3
kill -CONT "$mid"
wait_count '9.SetScreen' $((playing + 1))
devctl log | grep -q 'given up' && fail "a request was given up during a three-second hang"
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
# Running again: the next touch finds it answering.
kill -CONT "$mid"
sleep 0.5
devctl tap 81 302 >/dev/null
wait_log 'Middleware answers again' 10
wait_count '9.SetScreen' $((playing + 2))

# Stopped for good once more, and Escape: the exit waits once, not for
# every request it sends.
sleep 1
kill -STOP "$mid"
before=$(log_count 'No reply within')
start=$(now_ms)
devctl key ESCAPE >/dev/null
wait_log 'WM_DMB_CLOSE' 30
figure "exit with a hung middleware: WM_DMB_CLOSE $(($(now_ms) - start)) ms after the Escape key"
line=$(devctl log | grep 'No reply within' | tail -1)
waited=$(echo "$line" | sed 's/.*within \([0-9]*\) ms.*/\1/')
first=$(($(echo "$line" | awk '{ print $1 }') - waited))
figure "exit with a hung middleware: WM_DMB_CLOSE $(($(last_tick 'WM_DMB_CLOSE') - first)) unit ms after its first request"
[ "$(log_count 'No reply within')" = $((before + 1)) ] || fail "the exit waited more than once"
devctl log | grep -q '\[TDMB_IF\] Closed' && fail "a close never answered was logged as done"
kill -CONT "$mid"
devctl down >/dev/null

# --- Deaths ------------------------------------------------------------
# Kills the simulator while the picture shows at (x, y), and waits until
# the same picture shows there again and moves, from a simulator the player
# started afresh.
kill_and_recover() {
  local name=$1 x=$2 y=$3 colour old start gone back departures
  colour=$(pixel "$x" "$y")
  [ "$colour" != "$black" ] || fail "$name: no picture at $x,$y before the kill"
  old=$(mid_pid)
  departures=$(log_count 'Middleware gone +')
  start=$(now_ms)
  kill -9 "$old"
  wait_count 'Middleware gone +' $((departures + 1))
  wait_colour "$x" "$y" = "$colour" || fail "$name: no picture at $x,$y after the restart"
  figure "$name: picture back $(($(now_ms) - start)) ms after kill -9 (screen polled)"
  gone=$(last_tick 'Middleware gone +')
  back=$(last_tick '9.SetScreen')
  figure "$name: player's video start $((back - gone)) unit ms after it saw the middleware gone"
  [ -n "$(mid_pid)" ] && [ "$(mid_pid)" != "$old" ] || fail "$name: no new simulator"
  moving || fail "$name: the picture does not move"
}

unit_up
# Full-screen video: the control bar goes eight seconds after the start.
for _ in $(seq 1 60); do
  devctl reg get 'HKCU\Software\Teluvar' DM_FULL | grep -q '^REG_DWORD 1 ' && break
  sleep 0.25
done
sleep 0.5
kill_and_recover "full-screen video" 400 100
devctl post title:Korvelin WM_SH_DMBPIP >/dev/null
wait_rect "400,0 400x480"
wait_colour 600 100 ! "$black" || fail "PIP half: no picture"
sleep 1
kill_and_recover "PIP half" 600 100
devctl down >/dev/null

unit_up
devctl post title:Korvelin WM_SH_DMBPIP >/dev/null
wait_rect "400,0 400x480"
devctl post title:Korvelin WM_SH_DMBPIP >/dev/null
wait_rect "200,0 600x480"
wait_colour 300 100 ! "$black" || fail "PIP wide: no picture"
sleep 1
picture=$(pixel 300 100)
kill_and_recover "PIP wide" 300 100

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
[ "$(pixel 300 100)" != "$picture" ] || fail "the picture is still shown without a middleware"
devctl screenshot "$root/given-up.png" >/dev/null
devctl down >/dev/null
echo "middleware recovery end to end: all checks passed"
