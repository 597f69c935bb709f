#!/usr/bin/env bash
# The player end to end on a headless unit: the window server, the middleware
# simulator, the shell, the navigation application and the player, started
# by devctl as the run command does. Checked with the system log, the
# registry and screen pixels: the warning screen, then television pictures
# moving inside the video window with the skin around them, full-screen video
# once the control bar has hidden itself, and a signal drop with its recovery.
set -euo pipefail
. "$(dirname "$0")/../support/unit_e2e.sh" player-e2e
black=0x000000

devctl up --headless >/dev/null
wait_log 'OnActivate ScreenMode = 8' 20

# The start-up screen, for three seconds: the skin, the video window black
# around the warning box (one frame, read at once).
read -r video box skin <<< "$(pixel 170 100 400 140 20 470)"
[ "$video" = "$black" ] || fail "start-up: the video window is not black"
[ "$box" != "$black" ] || fail "start-up: no warning box"
[ "$skin" != "$black" ] || fail "start-up: no control bar"

# The middleware comes up, the stored service is tuned and its video starts.
wait_log 'InitDMB CHInfo' 20
wait_log '9.SetScreen' 30

# Television: the simulator's moving picture shows through the video window
# (158, 86, 484 x 260).
wait_pixel 170 100 ! "$black" || fail "television: no picture in the video window"
screen_moves "$root/one.png" || fail "television: the picture does not move"

# Eight seconds after the video start the control bar goes: the video fills
# the screen and the state is stored.
wait_pixel 20 470 ! "$skin" || fail "no full-screen video after the control bar's time"
devctl reg get 'HKCU\Software\Teluvar' DM_FULL | grep -q '^REG_DWORD 1 ' || fail "DM_FULL not stored"

# A touch brings the controls back around the moving picture; held, they
# stay: the picture inside the video window, the skin around it. (Read at
# the video's start instead, this raced the simulator's first frames
# against the control bar's time.)
hold_control_bar "$skin" || fail "television: no control bar after a touch"
read -r video edge <<< "$(pixel 170 100 150 80)"
[ "$video" != "$black" ] || fail "television: no picture inside the skin"
[ "$edge" != "$video" ] || fail "television: the picture spills over the frame"
devctl release 400 240 >/dev/null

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
