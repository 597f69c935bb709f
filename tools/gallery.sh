#!/usr/bin/env bash
# Renders the player's screens from a running emulated unit into PNG files:
# each screen in the full screen and in both PIP windows, as a person would
# reach it (touches, keys, the shell's messages and the simulator's faults),
# captured with devctl from the unit's composed display.
#
#   tools/gallery.sh [--bin DIR] [--out DIR] [--wine]
#
# --bin: the programs (default build/release/bin, built when missing);
# --out: where the pictures go (default docs/gallery). Headless, in a
# scratch device root; takes about two minutes. --wine: only the television
# on the unit on Wine (the Win32 build, tools/wine-unit.sh), as
# wine-television.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=build/release/bin
out=docs/gallery
wine=0
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --wine) wine=1; shift ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "gallery: unknown option $1" >&2; exit 2 ;;
  esac
done
. tools/scratch_unit.sh
build_if_missing
mkdir -p "$out"

fail() { echo "gallery: $*" >&2; exit 1; }
start_unit() { new_unit gallery || fail "the unit does not start"; }
wait_log() { devctl log --wait "$1" --timeout "${2:-30}" >/dev/null || fail "no log entry like: $1"; }
# Waits until the pixel is (=) or is not (!) a colour; 20 s at most.
wait_pixel() {
  local got
  for _ in $(seq 1 80); do
    got=$(devctl pixel "$1" "$2")
    if [ "$3" = "=" ] && [ "$got" = "$4" ]; then return 0; fi
    if [ "$3" = "!" ] && [ "$got" != "$4" ]; then return 0; fi
    sleep 0.25
  done
  fail "pixel $1,$2 never became $3 $4"
}
shot() {
  devctl screenshot "$out/$1.png" >/dev/null || fail "no screenshot $1"
  echo "  $out/$1.png"
}
black=0x000000

# Places on the screen (the layout's rectangles, their middles).
tap_radio_band() { devctl tap 241 432 >/dev/null; }
tap_tv_band() { devctl tap 88 432 >/dev/null; }
tap_list() { devctl tap 556 431 >/dev/null; }
to_pip() { devctl post title:Korvelin WM_SH_DMBPIP >/dev/null; }
to_full() { devctl post title:Korvelin WM_SH_DMBFULL >/dev/null; }
# In the PIP window of kind 1 (400 x 480 at 400, 0): a touch shows the dial;
# its zoom sector widens the window to kind 2 (600 x 480 at 200, 0).
show_dial() { devctl tap 600 400 >/dev/null; sleep 1; }
zoom_dial() { devctl tap 467 117 >/dev/null; sleep 3; }

if [ "$wine" -eq 1 ]; then
  echo "gallery: the unit on Wine"
  root=$(mktemp -d /tmp/korvelin-gallery-wine-XXXXXX)
  devctl up --wine >/dev/null || fail "the unit on Wine does not start"
  wait_log '9.SetScreen' 90
  wait_pixel 170 100 ! "$black"
  sleep 1
  shot wine-television
  stop_unit
  echo "gallery: done"
  exit 0
fi

echo "gallery: a unit with the simulator's default world"
start_unit
wait_log 'OnActivate ScreenMode = 8' 20
shot full-start
wait_log '9.SetScreen' 30
wait_pixel 170 100 ! "$black"
shot full-television
wait_pixel 20 470 ! "$(devctl pixel 20 470)"
shot full-video
devctl tap 400 240 >/dev/null
sleep 1
tap_radio_band
sleep 0.3
shot full-tuning
wait_log 'TDMB_PLAYSTART( |$)' 20
sleep 6
shot full-radio
tap_list
sleep 1
shot full-list
devctl key ESCAPE >/dev/null
sleep 1
devctl send class:TDMB_MID MIDSIM_SIGNAL_BAD 0 0 >/dev/null
sleep 6
shot full-nosignal
devctl send class:TDMB_MID MIDSIM_SIGNAL_GOOD >/dev/null
sleep 4

# The PIP windows: the radio screen first (the band chosen above), then the
# television, the dial, and the wide window.
to_pip
sleep 3
shot pip1-radio
devctl send class:TDMB_MID MIDSIM_SIGNAL_BAD 0 0 >/dev/null
sleep 6
shot pip1-nosignal
devctl send class:TDMB_MID MIDSIM_SIGNAL_GOOD >/dev/null
sleep 4
show_dial
shot pip1-dial
zoom_dial
shot pip2-radio
show_dial
shot pip2-dial
to_full
sleep 2
tap_tv_band
sleep 0.3
shot full-tuning-television
sleep 3
sleep 2
to_pip
sleep 3
shot pip1-television
show_dial
devctl tap 534 90 >/dev/null   # the dial's channel-up sector
sleep 0.3
shot pip1-tuning
sleep 4
show_dial
zoom_dial
shot pip2-television
show_dial
devctl tap 334 90 >/dev/null   # the dial's channel-up sector, in the wide window
sleep 0.3
shot pip2-tuning
sleep 4
devctl send class:TDMB_MID MIDSIM_SIGNAL_BAD 0 0 >/dev/null
sleep 6
shot pip2-nosignal
devctl send class:TDMB_MID MIDSIM_SIGNAL_GOOD >/dev/null
sleep 4
to_full
sleep 3
devctl key F7 >/dev/null   # the scan hot key
wait_log 'ScanStart\(\)' 20
sleep 2
shot full-scan
to_pip
sleep 2
shot pip1-scan
to_pip   # again: the other size
sleep 2
shot pip2-scan
wait_log 'Data No' 90
sleep 4
stop_unit

echo "gallery: a unit whose simulator has no stored services"
export MIDSIM_EMPTY_STORE=1
start_unit
wait_log 'OnActivate ScreenMode = 8' 20
wait_log 'SCR_NOCHANNEL|NOCHANNEL|CHInfo = 0' 30 || true
sleep 4
shot full-nochannel
to_pip
sleep 3
shot pip1-nochannel
to_pip
sleep 3
shot pip2-nochannel
stop_unit
unset MIDSIM_EMPTY_STORE
echo "gallery: done"
