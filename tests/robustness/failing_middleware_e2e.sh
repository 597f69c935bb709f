#!/usr/bin/env bash
# A failing middleware, end to end on a headless unit: the simulator hangs
# inside a request, then crashes in the middle of play (and is started again
# by the player), and on the next start refuses every request. The player
# keeps answering touches and the shell, logs what failed, exits cleanly when
# the unit goes down, and its selection and volume files stay whole and are
# what the next start plays.
set -euo pipefail
. "$(dirname "$0")/../support/unit_e2e.sh" failing-mid
wait_rect() {
  for _ in $(seq 1 40); do
    [ "$(player_field 4) $(player_field 5)" = "$1" ] && return 0
    sleep 0.25
  done
  fail "player window at $(player_field 4) $(player_field 5), expected $1"
}
flash="$root/NAND FLASH"
size_of() { stat -c %s "$flash/$1"; }
# The shell sends the player into its PIP window and back to full screen.
pip_and_back() {
  devctl post title:Korvelin WM_SH_DMBPIP >/dev/null
  wait_rect "400,0 400x480"
  devctl post title:Korvelin WM_SH_DMBFULL >/dev/null
  wait_rect "0,0 800x480"
}
# The unit goes down and the player process is gone within ten seconds.
down_and_exit() {
  local pid
  pid=$(player_pid)
  [ -n "$pid" ] || fail "no player process"
  devctl down >/dev/null
  for _ in $(seq 1 40); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
  done
  if kill -0 "$pid" 2>/dev/null; then fail "$1"; fi
}
whole_files() {
  for f in CurMode_DMB.dat Channel_DMB.dat Channel_DAB.dat; do
    [ "$(size_of "$f")" = 1 ] || fail "$f is not one byte"
  done
  [ "$(size_of Volume_Shell.dat)" = 4 ] || fail "Volume_Shell.dat is not four bytes"
}

devctl up --headless >/dev/null
wait_log 'InitDMB CHInfo' 30
wait_log '9.SetScreen' 30

# A request that hangs: the volume button's request waits for the simulator,
# which answers after 2.5 s; then the player takes the next touch (the list).
# Touch releases closer than the debounce time apart count as one, so the
# list is touched once the hang is over.
given_up=$(log_count 'given up')
devctl send class:TDMB_MID MIDSIM_HANG 0 2500 >/dev/null
devctl tap 375 24 >/dev/null
sleep 3
devctl tap 556 431 >/dev/null
wait_log 'LIST bMuteStat' 20
[ "$(log_count 'given up')" = "$given_up" ] ||
  fail "a request was given up during a hang shorter than the limit"
devctl key ESCAPE >/dev/null
sleep 1

# A crash in the middle of play: the player starts the simulator again and
# links up with it (middleware_recovery_e2e.sh times it and looks at the
# picture), and still follows the shell into PIP and back.
devctl post class:TDMB_MID MIDSIM_CRASH >/dev/null
wait_log 'Middleware gone' 20
wait_log 'Middleware linked up again' 30
pip_and_back

# The unit goes down: the player runs its exit sequence and is gone.
down_and_exit "the player did not exit"
whole_files
band=$(od -An -tu1 "$flash/CurMode_DMB.dat" | tr -d ' ')

# The next start plays in the stored band with a healthy simulator.
devctl up --headless >/dev/null
wait_log 'InitDMB CHInfo' 30
wait_log "PlayService $band " 30
whole_files

# Every request refused while a service plays. A refused selection changes
# nothing: no tuning screen, no play request, nothing stored; the list's
# choice is asked twice before it gives up. The volume still follows the
# touch and is stored, the shell is still followed, and the player exits when
# the unit goes down although its close is refused too.
wait_log 'WM_MID_TDMB_PLAYSTART' 30
full_screen() { devctl reg get 'HKCU\Software\Teluvar' DM_FULL 2>/dev/null | grep -q '^REG_DWORD 1 '; }
# Full-screen video takes its first tap for bringing the controls back.
tap() {
  if full_screen; then
    devctl tap 400 200 >/dev/null
    for _ in $(seq 1 40); do full_screen || break; sleep 0.25; done
  fi
  sleep 0.4  # past the release debounce
  devctl tap "$1" "$2" >/dev/null
}
selection() { cat "$flash/CurMode_DMB.dat" "$flash/Channel_DMB.dat" "$flash/Channel_DAB.dat" | od -An -tu1; }
volume() { od -An -tu4 "$flash/Volume_Shell.dat" | tr -d ' '; }
stored=$(selection)
level=$(volume)
[ "$level" -gt 0 ] || fail "no volume step left to take down"
devctl send class:TDMB_MID MIDSIM_FAIL_ALL 1 >/dev/null
plays=$(log_count 'SetChannelInfo @@@@@\|TDMB_PlayService')
refusals=$(log_count 'TDMB_CheckService refused (fault)')
tap 81 302  # the next service
wait_count 'TDMB_CheckService refused (fault)' $((refusals + 1))
tap 375 24  # volume down
for _ in $(seq 1 40); do
  [ "$(volume)" = $((level - 1)) ] && break
  sleep 0.25
done
[ "$(volume)" = $((level - 1)) ] || fail "volume $(volume) stored, expected $((level - 1))"
tap 556 431  # the list, its second row, OK
wait_log 'LIST bMuteStat' 20
tap 400 174
tap 395 424
wait_count 'TDMB_CheckService refused (fault)' $((refusals + 3))
devctl key ESCAPE >/dev/null
pip_and_back
[ "$(log_count 'SetChannelInfo @@@@@\|TDMB_PlayService')" = "$plays" ] ||
  fail "a refused selection went on to play"
[ "$(selection)" = "$stored" ] || fail "a refused selection changed the stored one"

down_and_exit "the player did not exit with its close refused"
whole_files
[ "$(selection)" = "$stored" ] || fail "the stored selection changed on the way out"
[ "$(volume)" = $((level - 1)) ] || fail "the stored volume changed on the way out"
echo "failing middleware end to end: all checks passed"
