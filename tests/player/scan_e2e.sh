#!/usr/bin/env bash
# The channel scan, a radio service's slide and label, end to end on a
# headless unit with the middleware simulator. The unit starts without stored
# services (the no-channel screen); the scan button searches the default
# world's band, with the counts growing on the scan screen; the scan ends on
# the first television service; the radio button then plays the first radio
# service, whose slide and label reach the radio screen. With SCREENSHOT_DIR
# set, the scan screen and the radio screen are saved there as scan.png and
# radio.png. Last, a rescan without frequency reports is started over by the
# player's watchdog and then cancelled, which keeps the stored lists.
set -euo pipefail
. "$(dirname "$0")/../support/unit_e2e.sh" scan-e2e
# Polls a pixel until it is one of the given colours; 15 s at most.
wait_pixel_in() {
  local x=$1 y=$2
  shift 2
  for _ in $(seq 1 60); do
    local got
    got=$(pixel "$x" "$y")
    for colour in "$@"; do
      [ "$got" = "$colour" ] && return 0
    done
    sleep 0.25
  done
  return 1
}
# A white pixel somewhere on row y between x0 and x1 (text drawn in white).
white_on_row() {
  local y=$1 x0=$2 x1=$3
  for x in $(seq "$x0" 2 "$x1"); do
    [ "$(pixel "$x" "$y")" = "0xFFFFFF" ] && return 0
  done
  return 1
}
# The same, polled for up to about 15 s.
wait_white_on_row() {
  for _ in $(seq 1 15); do
    white_on_row "$@" && return 0
    sleep 1
  done
  return 1
}

# The middleware simulator starts with no stored lists.
MIDSIM_EMPTY_STORE=1 devctl up --headless >/dev/null
wait_log 'OnActivate ScreenMode = 8' 20
wait_log 'No Channel Data' 20
sleep 0.4  # past the release debounce

# The scan button (control bar, 372..432 x 408..457).
devctl tap 402 432 >/dev/null
wait_log 'Channel Scan Start bSc = 1' 10
wait_log '\*\*\*\*\*\* \(1101,SBS TV\)' 10
# The counts are drawn in white on the scan panel ("Video: 1" from 340, 245).
wait_white_on_row 254 340 440 || fail "scan: no counts"
if [ -n "${SCREENSHOT_DIR:-}" ]; then
  devctl screenshot "$SCREENSHOT_DIR/scan.png" >/dev/null
fi

# The default world: 6 television and 8 radio services over four ensembles.
wait_log 'SEARCHDONE \(6,8\)' 40
wait_log 'Data No ' 5
wait_log '9.SetScreen' 20
# The first television service was chosen and stored.
[ "$(od -An -tx1 -N1 "$root/NAND FLASH/CurMode_DMB.dat" | tr -d ' ')" = "01" ] ||
  fail "the scan did not end on the television band"

# The radio button (211..271 x 408..457): radio service 0, "SBS 러브FM",
# whose first slide is diagonal stripes of 0x1E3C78 and 0xF0C83C (as the
# 16-bit screen holds them, written 0xBBGGRR).
sleep 0.4
devctl tap 241 432 >/dev/null
wait_log 'WM_MID_TDMB_PLAYSTART \r' 20
wait_pixel_in 158 86 0x7B3C18 0x39CBF7 || fail "radio: no slide at the slide area's corner ($(pixel 158 86))"
wait_pixel_in 641 345 0x7B3C18 0x39CBF7 || fail "radio: the slide does not fill its area ($(pixel 641 345))"
# The label's first line, white with a dark outline, from (160, 274).
wait_white_on_row 288 160 460 || fail "radio: no label"
if [ -n "${SCREENSHOT_DIR:-}" ]; then
  devctl screenshot "$SCREENSHOT_DIR/radio.png" >/dev/null
fi
# A rescan the middleware stays silent about: 10 s on, the player's watchdog
# asks again and the middleware starts the search over...
cp "$root/NAND FLASH/tdmb_services.dat" "$root/services-before.dat"
devctl post class:TDMB_MID MIDSIM_NO_FREQDONE 1 0 >/dev/null
sleep 0.4
devctl tap 402 432 >/dev/null
wait_count 'Channel Scan Start bSc = 1' 2
wait_log '\[MIDSIM\] search restarted' 15
wait_count 'Channel Scan Start bSc = 1' 3
# ...then the user gives up with the exit button: the scan ends on the
# previous lists, which the middleware kept.
sleep 0.4
devctl tap 771 23 >/dev/null
wait_log 'CloseDMB ==> CancelScan 1' 10
wait_count 'SEARCHDONE' 2
cmp -s "$root/services-before.dat" "$root/NAND FLASH/tdmb_services.dat" ||
  fail "a cancelled rescan changed the stored lists"
wait_count 'Data No 14' 2
devctl post class:TDMB_MID MIDSIM_NO_FREQDONE 0 0 >/dev/null
echo "scan and radio end to end: all checks passed"
