#!/usr/bin/env bash
# The simulator in a unit brought up by devctl, as people use it: started at
# its device path, the store seeded (or emptied on request), and every fault
# reachable with devctl post.
set -euo pipefail
bin=${KORVELIN_BIN_DIR:?}
root=$(mktemp -d /tmp/korvelin-midsim-XXXXXX)
devctl() { "$bin/devctl" --root "$root" "$@"; }
cleanup() {
  devctl down >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
store="$root/NAND FLASH/tdmb_services.dat"

devctl up --headless >/dev/null
[ -x "$root/ResidentFlash/tdmb_mid_e.exe" ] || fail "no launcher at the device path"
devctl log --wait '^\[MIDSIM\] ready: .*6 television and 8 radio' --timeout 10 >/dev/null ||
  fail "the simulator did not come up with the default world"
devctl windows | grep -q '^0x[0-9a-f]* *TDMB_MID ' || fail "no TDMB_MID window"
[ "$(stat -c %s "$store")" = 3620 ] || fail "the store was not seeded"

check() {  # message W L, then the log line it must produce
  devctl post class:TDMB_MID "$1" "$2" "$3"
  devctl log --wait "$4" --timeout 10 >/dev/null || fail "$1 not applied"
}
check MIDSIM_SIGNAL_BAD 4 1 'fault: signal bad for 4 reports .* at level 1'
check MIDSIM_SIGNAL_GOOD 0 0 'fault: signal good again'
check MIDSIM_REFUSE_CHECK 2 0 'fault: refuse 2 checks'
check MIDSIM_REFUSE_SEARCH 1 0 'fault: refuse 1 searches'
check MIDSIM_NO_PLAYSTART 1 0 'fault: no play start 1'
check MIDSIM_NO_FREQDONE 1 0 'fault: no frequency done 1'
check MIDSIM_FAIL_INIT 1 0 'fault: fail init 1'
check MIDSIM_FAIL_CLOSE 1 0 'fault: fail close 1'
check MIDSIM_FAIL_ALL 1 0 'fault: fail every request 1'
check MIDSIM_HANG 1141 500 'fault: request 1141 hangs 500 ms'
# A request by its name (any case), and a name that is no request.
check MIDSIM_HANG TDMB_PlayService 700 'fault: request 1134 hangs 700 ms \(TDMB_PlayService\)'
check MIDSIM_HANG tdmb_close 800 'fault: request 1126 hangs 800 ms'
check MIDSIM_HANG TDMB_NoSuchRequest 500 'fault: [0-9]+ names no request, no hang armed'
check MIDSIM_CLEAR_FAULTS 0 0 'fault: all cleared'
devctl post class:TDMB_MID MIDSIM_CRASH
# Counted, not grep -q: under pipefail a grep that stops at the match can
# leave devctl to a broken pipe, and the check would pass on the line.
middleware_windows() { devctl windows | grep -c ' TDMB_MID ' || true; }
for _ in $(seq 50); do
  [ "$(middleware_windows)" -eq 0 ] && break
  sleep 0.1
done
[ "$(middleware_windows)" -eq 0 ] || fail "MIDSIM_CRASH did not end the simulator"
devctl down >/dev/null

MIDSIM_EMPTY_STORE=1 devctl up --headless >/dev/null
devctl log --wait '^\[MIDSIM\] ready: .*0 television and 0 radio' --timeout 10 >/dev/null ||
  fail "an empty store was asked for"
[ ! -e "$store" ] || fail "the stored lists are still there"
devctl down >/dev/null

# The scenario checks need no player: a unit of the window server and the
# simulator alone comes up and goes down faster.
alone="$root/programs"
mkdir -p "$alone"
cp "$bin/devctl" "$bin/windowserver" "$bin/midsim" "$bin/midsim_default.json" "$alone/"
devctl() { "$alone/devctl" --root "$root" "$@"; }

# A refused scenario: the simulator ends, devctl up names its output file,
# and the sentence is in the system log and in that file.
cat > "$root/refused.json" <<'EOF'
{"name": "refused", "ensembles": [{"frequencyKhz": 183008, "name": "E", "services": [
  {"name": "S", "band": "radio", "id": 1, "slides": [{"ms": 1000, "file": "slides/none.bmp"}]}]}]}
EOF
said=$(MIDSIM_SCENARIO="$root/refused.json" devctl up --headless 2>&1)
grep -qF "devctl: tdmb_mid_e ended before it made a window; see $root/run/tdmb_mid_e.log" \
  <<<"$said" || fail "devctl up did not name the simulator's file: $said"
refusal='\[MIDSIM\] scenario refused: .*/refused.json: ensemble 1 service 1 slide 1: cannot use the slide file'
devctl log --wait "^$refusal" --timeout 10 >/dev/null || fail "no refusal in the system log"
grep -q "^$refusal" "$root/run/tdmb_mid_e.log" || fail "no refusal in tdmb_mid_e.log"
devctl down >/dev/null

# An ensemble off the channel plan is accepted, and logged since no scan
# would find it.
cat > "$root/elsewhere.json" <<'EOF'
{"name": "elsewhere", "ensembles": [{"frequencyKhz": 180000, "name": "Elsewhere",
  "services": [{"name": "S", "band": "tv", "id": 1}]}]}
EOF
MIDSIM_SCENARIO="$root/elsewhere.json" MIDSIM_EMPTY_STORE=1 devctl up --headless >/dev/null
devctl log --wait '^\[MIDSIM\] ensemble Elsewhere on 180000 kHz is off the channel plan' \
  --timeout 10 >/dev/null || fail "an ensemble off the channel plan was not logged"
devctl log --wait '^\[MIDSIM\] ready: elsewhere' --timeout 10 >/dev/null ||
  fail "the simulator did not come up with an ensemble off the plan"
devctl down >/dev/null
echo "midsim end to end: all checks passed"
