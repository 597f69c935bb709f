#!/usr/bin/env bash
# The SDL display back end, on SDL's offscreen video driver (no X server
# needed): the server comes up with it, composes, and takes input through
# the window system as usual.
set -euo pipefail
bin=${KORVELIN_BIN_DIR:?}
root=$(mktemp -d /tmp/korvelin-sdl-XXXXXX)
devctl() { "$bin/devctl" --root "$root" "$@"; }
cleanup() {
  [ -n "${demo:-}" ] && kill "$demo" 2>/dev/null || true
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$bin/windowserver" --root "$root" --display sdl \
  2>"$root/server.err" &
server=$!
for _ in $(seq 1 100); do devctl status >/dev/null 2>&1 && break; sleep 0.1; done
devctl log | grep -q 'windowserver: up, display sdl' || fail "not up with the SDL display: $(cat "$root/server.err")"

UNIT_ROOT=$root "$bin/unit_demo" 2>/dev/null &
demo=$!
devctl log --wait '^demo: ready' --timeout 10 >/dev/null || fail "the demo did not come up"
devctl tap 50 60
devctl log --wait '^demo: tap 50 60' --timeout 10 >/dev/null || fail "tap not delivered"
[ "$(devctl pixel 55 65)" = "0xFFFFFF" ] || fail "tap mark missing"
echo "SDL display: all checks passed"
