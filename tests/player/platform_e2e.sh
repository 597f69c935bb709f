#!/usr/bin/env bash
# The same player checks on either kind of unit: the emulated one (our
# platform layer and window server) or, with KORVELIN_UNIT_KIND=wine, the
# Win32 build on Wine (its window system, kernel objects, registry and GDI;
# tools/wine-unit.sh). devctl has one command line for both.
#
# Start-up log lines; television with moving pictures in the video window;
# the next service and its selection file; the volume slider and the shell's
# volume file; the PIP trip through the shell's messages (400 x 480, 600 x
# 480, back); an F7 scan to its end; a killed middleware and the picture
# back; the Escape exit with "WM_DMB_CLOSE". The round trip of a send to
# the middleware's window and the channel change's time are printed as
# FIGURE lines.
set -euo pipefail
kind=${KORVELIN_UNIT_KIND:-linux}
. "$(dirname "$0")/../support/unit_e2e.sh" "platform-$kind"
black=0x000000

now_ms() { echo $(($(date +%s%N) / 1000000)); }
file_bytes() { od -An -tx1 -N"$2" "$root/$1" 2>/dev/null | tr -d ' \n'; }
wait_file_change() {
  for _ in $(seq 1 80); do
    [ "$(file_bytes "$1" "$2")" != "$3" ] && return 0
    sleep 0.25
  done
  return 1
}
wait_file() {
  for _ in $(seq 1 80); do
    [ "$(file_bytes "$1" "$2")" = "$3" ] && return 0
    sleep 0.25
  done
  return 1
}
wait_rect() {
  for _ in $(seq 1 80); do
    [ "$(player_field 4) $(player_field 5)" = "$1" ] && return 0
    sleep 0.25
  done
  fail "player window at $(player_field 4) $(player_field 5), expected $1"
}
# The middleware's process as the host sees it: the first one from the
# unit's list of started programs, later ones from their windows.
mid_pid() { awk '$1 == "tdmb_mid_e" { print $2 }' "$root/run/unit.pids" | tail -1; }

if [ "$kind" = wine ]; then
  devctl up --wine >/dev/null
else
  devctl up --headless >/dev/null
fi

# Start-up: the warning, the link, the stored service's picture.
wait_log 'OnActivate ScreenMode = 8' 60
wait_log 'InitDMB CHInfo' 60
wait_log '9.SetScreen' 60

echo "FIGURE: $kind: SendMessageTimeout to the middleware's window: $(devctl ping class:TDMB_MID 200)"

# Television: the test card moves inside the video window (158, 86, 484 x 260).
wait_pixel 170 100 ! "$black" || fail "television: no picture in the video window"
screen_moves "$root/television.png" || fail "television: the picture does not move"
if [ -n "${KORVELIN_SCREENSHOTS:-}" ]; then
  cp "$root/television.png" "$KORVELIN_SCREENSHOTS/$kind-television.png"
fi

# The next service: the selection file names it.
selection=$(file_bytes "NAND FLASH/Channel_DMB.dat" 4)
playing=$(log_count '9.SetScreen')
start=$(now_ms)
tap_until 'PlayService' 81 302
wait_count '9.SetScreen' $((playing + 1))
echo "FIGURE: $kind: channel change, tap to the video's start: $(($(now_ms) - start)) ms"
wait_file_change "NAND FLASH/Channel_DMB.dat" 4 "$selection" || fail "the selection file did not change"

# The volume slider: x 506 is level 8, told to the shell, which stores it.
tap_until '_rTouchVolume:: currentVolume 8' 506 24
wait_log 'shellsim: player volume 8'
wait_file "NAND FLASH/Volume_Shell.dat" 4 08000000 ||
  fail "volume file: $(file_bytes "NAND FLASH/Volume_Shell.dat" 4)"

# The PIP trip through the shell's messages: the half window, the wide one,
# and back to the full screen, with the picture in each.
devctl post title:Korvelin WM_SH_DMBPIP >/dev/null
wait_rect "400,0 400x480"
wait_pixel 600 100 ! "$black" || fail "PIP half: no picture"
devctl post title:Korvelin WM_SH_DMBPIP >/dev/null
wait_rect "200,0 600x480"
wait_pixel 300 100 ! "$black" || fail "PIP wide: no picture"
devctl post title:Korvelin WM_SH_DMBFULL >/dev/null
wait_rect "0,0 800x480"
wait_log 'WM_SH_DMBFULL'

# A scan (F7) to its end, and the picture after it.
playing=$(log_count '9.SetScreen')
devctl key F7 >/dev/null
wait_log 'search done' 120
wait_count '9.SetScreen' $((playing + 1))
wait_pixel 170 100 ! "$black" || fail "after the scan: no picture"

# A killed middleware: the player starts it again and the picture moves.
departures=$(log_count 'Middleware gone')
kill -9 "$(mid_pid)"
wait_count 'Middleware gone' $((departures + 1))
playing=$(log_count '9.SetScreen')
wait_count '9.SetScreen' $((playing + 1))
wait_pixel 170 100 ! "$black" || fail "after the restart: no picture"
screen_moves "$root/restarted.png" || fail "after the restart: the picture does not move"

# Escape leaves the player through its exit: everyone hears WM_DMB_CLOSE.
devctl key ESCAPE >/dev/null
wait_log 'WM_DMB_CLOSE' 30
devctl down >/dev/null
echo "platform end to end ($kind): all checks passed"
