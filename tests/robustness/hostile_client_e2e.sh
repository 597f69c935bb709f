#!/usr/bin/env bash
# A hostile client against the window server of a unit playing television:
# shrinking surfaces, sends nobody answers, sound files of hours and FIFOs,
# descriptors passed for nothing, a name full of control characters, audio
# streams from many connections, and a second server on the same root, one
# after another. After each the player's picture still moves and devctl
# still answers within a second.
#
#   KORVELIN_BIN_DIR=DIR hostile_client_e2e.sh
set -euo pipefail
. "$(dirname "$0")/../support/unit_e2e.sh" hostile
hostile() { "$bin/hostile_client" --root "$root" "$@"; }
# A frozen server answers none of three tries; a busy machine may be slow
# for one.
answers() {
  for _ in 1 2 3; do
    timeout 1 "$bin/devctl" --root "$root" status >/dev/null && return 0
  done
  return 1
}
moving() {
  devctl screenshot "$root/one.png" >/dev/null
  for _ in $(seq 1 20); do
    sleep 0.25
    devctl screenshot "$root/two.png" >/dev/null
    cmp -s "$root/one.png" "$root/two.png" || return 0
  done
  return 1
}
still_playing() {
  answers || fail "$1: devctl does not answer within a second"
  moving || fail "$1: the picture stands still"
}
held=
end_held() {
  if [ -n "$held" ]; then
    kill "$held" 2>/dev/null || true
    wait "$held" 2>/dev/null || true
    held=
  fi
}
trap 'end_held; cleanup' EXIT

devctl up --headless >/dev/null
wait_log 'InitDMB CHInfo' 40
wait_log '9.SetScreen' 40
still_playing "before"

hostile surface || fail "a shrinking surface was taken"
still_playing "shrinking surfaces"

"$bin/hostile_client" --root "$root" sends 3000 >"$root/sends.out" &
held=$!
for _ in $(seq 1 80); do
  grep -q 'pending sends' "$root/sends.out" && break
  sleep 0.25
done
grep -q 'pending sends: the last of each connection refused' "$root/sends.out" ||
  fail "pending sends: $(cat "$root/sends.out")"
still_playing "6,000 sends never answered"
end_held

hostile sound || fail "sound files beyond the limits"
still_playing "sound files of hours and FIFOs"

hostile descriptors || fail "descriptors passed for nothing were kept"
still_playing "descriptors passed for nothing"

"$bin/hostile_client" --root "$root" name >"$root/name.out" &
held=$!
for _ in $(seq 1 80); do
  [ "$(devctl windows | grep -c 'named' || true)" -ge 1 ] && break
  sleep 0.25
done
[ "$(devctl windows | grep -c $'\x1b' || true)" = 0 ] || fail "an escape sequence in devctl windows"
[ "$(devctl log | grep -c $'\x1b' || true)" = 0 ] || fail "an escape sequence in devctl log"
[ "$(devctl log | grep -c '^0 forged' || true)" = 0 ] || fail "a forged log line"
still_playing "a name with control characters"
end_held

"$bin/hostile_client" --root "$root" streams >"$root/streams.out" &
held=$!
for _ in $(seq 1 80); do
  grep -q 'audio streams' "$root/streams.out" && break
  sleep 0.25
done
grep -q 'audio streams from 6 connections: [0-4] taken' "$root/streams.out" ||
  fail "streams: $(cat "$root/streams.out")"
level=$(devctl audio level)
[ "$level" != "-inf" ] || fail "the television is silent while another process holds streams"
still_playing "streams from many connections"
end_held

# A second window server on the same root stands down.
status=0
"$bin/windowserver" --root "$root" --headless 2>/dev/null || status=$?
[ "$status" = 1 ] || fail "a second window server ended with $status"
still_playing "a second window server"
echo "ok: the unit played through every hostile client"
