#!/usr/bin/env bash
# Volume and the channel list end to end on a headless unit with the
# simulated shell and middleware: taps on the slider, the mute button and the
# plus button reach the shell as announcements and the shell's volume file,
# each with the unit's click; the list opens from the control bar, a row is
# chosen and OK plays it. With SCREENSHOT_DIR set, the list screen is saved
# there as list.png.
set -euo pipefail
. "$(dirname "$0")/../support/unit_e2e.sh" volume-list-e2e
# The first bytes of a file of the unit, as hex.
file_bytes() { od -An -tx1 -N"$2" "$root/$1" 2>/dev/null | tr -d ' \n'; }
wait_file() {
  for _ in $(seq 1 40); do
    [ "$(file_bytes "$1" "$2")" = "$3" ] && return 0
    sleep 0.25
  done
  return 1
}
tap() { controls_up; devctl tap "$1" "$2" >/dev/null; }
sounds_played() { devctl status | sed -n 's/^sounds played //p'; }

devctl up --headless >/dev/null
wait_log 'OnActivate ScreenMode = 8' 20
wait_log '9.SetScreen' 30
[ -s "$root/Windows/effect.wav" ] || fail "the unit has no click sound"

# The slider: x 506 is level 8.
tap_until '_rTouchVolume:: currentVolume 8' 506 24
wait_log 'shellsim: player volume 8'
wait_file "NAND FLASH/Volume_Shell.dat" 4 08000000 || fail "volume file: $(file_bytes "NAND FLASH/Volume_Shell.dat" 4)"
[ "$(sounds_played)" -ge 1 ] || fail "the click was not played"
devctl status | grep -q '^last sound .*effect\.wav' || fail "the last sound is not the click"

# Mute, then plus: one step up ends the mute.
tap_until 'shellsim: player mute 1' 650 22
tap_until 'shellsim: player volume 9' 575 24
wait_log 'shellsim: player mute 0'
wait_file "NAND FLASH/Volume_Shell.dat" 4 09000000 || fail "volume file after plus"

# The list of the television band, one page of six services.
tap_until 'LIST bMuteStat 0' 556 430
wait_log 'iCurrentPageDMB 0  0'
if [ -n "${SCREENSHOT_DIR:-}" ]; then
  devctl screenshot "$SCREENSHOT_DIR/list.png" >/dev/null
fi
# Row 1 chosen, then OK plays it and stores the choice.
sleep 0.4
devctl tap 400 174 >/dev/null
sleep 0.4
devctl tap 395 424 >/dev/null
wait_file "NAND FLASH/Channel_DMB.dat" 1 01 || fail "the chosen service was not played"
echo "volume and list end to end: all checks passed"
