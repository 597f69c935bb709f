#!/usr/bin/env bash
# A failing middleware, end to end on a headless unit: the simulator hangs
# inside a request, then crashes in the middle of play. The player keeps
# answering touches and the shell, logs what failed, exits cleanly when the
# unit goes down, and its selection and volume files stay whole and are what
# the next start plays.
set -euo pipefail
bin=${KORVELIN_BIN_DIR:?}
root=$(mktemp -d /tmp/korvelin-failing-mid-XXXXXX)
devctl() { "$bin/devctl" --root "$root" "$@"; }
cleanup() {
  devctl down >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
wait_log() { devctl log --wait "$1" --timeout "${2:-20}" >/dev/null || fail "no log entry like: $1"; }
log_count() { devctl log | grep -c -- "$1" || true; }
wait_count() {
  for _ in $(seq 1 80); do
    [ "$(log_count "$1")" -ge "$2" ] && return 0
    sleep 0.25
  done
  fail "fewer than $2 log entries like: $1"
}
player_field() { devctl windows | awk -v f="$1" '$2 == "#32770" { print $f }'; }
player_pid() { player_field 9 | sed 's/.*\[\([0-9]*\)\]/\1/'; }
wait_rect() {
  for _ in $(seq 1 40); do
    [ "$(player_field 4) $(player_field 5)" = "$1" ] && return 0
    sleep 0.25
  done
  fail "player window at $(player_field 4) $(player_field 5), expected $1"
}
flash="$root/NAND FLASH"
size_of() { stat -c %s "$flash/$1"; }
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
devctl send class:TDMB_MID MIDSIM_HANG 0 2500 >/dev/null
devctl tap 375 24 >/dev/null
sleep 3
devctl tap 556 431 >/dev/null
wait_log 'LIST bMuteStat' 20
devctl log | grep -q 'given up' && fail "a request was given up during a hang shorter than the limit"
devctl key ESCAPE >/dev/null
sleep 1

# A crash in the middle of play: the next service is asked of a middleware
# that is gone; the player says so, and still follows the shell into PIP
# and back.
devctl post class:TDMB_MID MIDSIM_CRASH >/dev/null
for _ in $(seq 1 40); do
  devctl windows | grep -q 'TDMB_MID' || break
  sleep 0.25
done
devctl windows | grep -q 'TDMB_MID' && fail "the simulator did not crash"
before=$(log_count '\[TDMB_IF\]')
devctl tap 81 302 >/dev/null
wait_count '\[TDMB_IF\]' $((before + 1))
devctl post title:Korvelin WM_SH_DMBPIP >/dev/null
wait_rect "400,0 400x480"
devctl post title:Korvelin WM_SH_DMBFULL >/dev/null
wait_rect "0,0 800x480"

# The unit goes down: the player runs its exit sequence and is gone.
pid=$(player_pid)
[ -n "$pid" ] || fail "no player process"
devctl down >/dev/null
for _ in $(seq 1 40); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.25
done
kill -0 "$pid" 2>/dev/null && fail "the player did not exit"
whole_files
band=$(od -An -tu1 "$flash/CurMode_DMB.dat" | tr -d ' ')

# The next start plays in the stored band with a healthy simulator.
devctl up --headless >/dev/null
wait_log 'InitDMB CHInfo' 30
wait_log "PlayService $band " 30
whole_files
echo "failing middleware end to end: all checks passed"
