#!/usr/bin/env bash
# The player end to end on a headless unit: the window server, the middleware
# simulator, the shell, the navigation application and the player, started
# by devctl as the run command does. Checked with the system log, the
# registry and screen pixels: the warning screen, then television pictures
# moving inside the video window with the skin around them, full-screen video
# once the control bar has hidden itself, and a signal drop with its recovery.
set -euo pipefail
. "$(dirname "$0")/../support/unit_e2e.sh" player-e2e
# Polls a pixel until it is (or, with "!", is not) a colour; 15 s at most.
wait_pixel() {
  local x=$1 y=$2 op=$3 colour=$4
  for _ in $(seq 1 60); do
    local got
    got=$(pixel "$x" "$y")
    if [ "$op" = "=" ] && [ "$got" = "$colour" ]; then return 0; fi
    if [ "$op" = "!" ] && [ "$got" != "$colour" ]; then return 0; fi
    sleep 0.25
  done
  return 1
}
black=0x000000

devctl up --headless >/dev/null
wait_log 'OnActivate ScreenMode = 8' 20

# The start-up screen: the skin, the video window black around the warning box.
[ "$(pixel 170 100)" = "$black" ] || fail "start-up: the video window is not black"
[ "$(pixel 400 140)" != "$black" ] || fail "start-up: no warning box"
skin=$(pixel 20 470)
[ "$skin" != "$black" ] || fail "start-up: no control bar"

# The middleware comes up, the stored service is tuned and its video starts.
wait_log 'InitDMB CHInfo' 20
wait_log '9.SetScreen' 30

# Television: the simulator's moving picture shows through the video window
# (158, 86, 484 x 260); the skin stays around it.
wait_pixel 170 100 ! "$black" || fail "television: no picture in the video window"
[ "$(pixel 20 470)" = "$skin" ] || fail "television: the control bar is gone"
[ "$(pixel 150 80)" != "$(pixel 170 100)" ] || fail "television: the picture spills over the frame"
devctl screenshot "$root/one.png" >/dev/null
sleep 1
devctl screenshot "$root/two.png" >/dev/null
cmp -s "$root/one.png" "$root/two.png" && fail "television: the picture does not move"

# Eight seconds after the video start the control bar goes: the video fills
# the screen and the state is stored.
wait_pixel 20 470 ! "$skin" || fail "no full-screen video after the control bar's time"
devctl reg get 'HKCU\Software\Teluvar' DM_FULL | grep -q '^REG_DWORD 1 ' || fail "DM_FULL not stored"

# A signal drop: bad reports bring the no-signal screen (the video hidden,
# the box in the black video window); good ones bring the television back.
devctl send class:TDMB_MID MIDSIM_SIGNAL_BAD 0 0 >/dev/null
wait_pixel 170 100 = "$black" || fail "no-signal: the video is still shown"
[ "$(pixel 400 140)" != "$black" ] || fail "no-signal: no message box"
[ "$(pixel 20 470)" = "$skin" ] || fail "no-signal: the skin is not drawn"
devctl send class:TDMB_MID MIDSIM_SIGNAL_GOOD >/dev/null
wait_log 'iSignalLock = 3' 20
wait_pixel 170 100 ! "$black" || fail "recovery: no picture"
echo "player end to end: all checks passed"
