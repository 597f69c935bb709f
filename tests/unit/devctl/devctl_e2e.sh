#!/usr/bin/env bash
# The window system end to end, as a person would use it: a headless unit,
# a demo client, and devctl to touch, key, message, read the log and take
# screenshots.
set -euo pipefail
built=${KORVELIN_BIN_DIR:?}
root=$(mktemp -d /tmp/korvelin-e2e-XXXXXX)
# The unit runs from a program folder holding only the window server, devctl
# and the demo: this checks the window system, not the unit's other programs
# (which devctl up would start, and which take the foreground for themselves).
bin="$root.bin"
mkdir -p "$bin"
for program in devctl windowserver unit_demo; do cp "$built/$program" "$bin/"; done
devctl() { "$bin/devctl" --root "$root" "$@"; }
cleanup() {
  [ -n "${demo:-}" ] && kill "$demo" 2>/dev/null || true
  devctl down >/dev/null 2>&1 || true
  rm -rf "$root" "$bin"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The background RGB(0x80, 0x10, 0x00) reads back through RGB565 as 0x001084.
devctl up --headless >/dev/null
UNIT_ROOT=$root "$bin/unit_demo" &
demo=$!
devctl log --wait '^demo: ready' --timeout 10 >/dev/null || fail "the demo did not come up"

devctl windows | grep -q '"Demo"' || fail "devctl windows does not list the demo"
[ "$(devctl pixel 400 240)" = "0x001084" ] || fail "background pixel: $(devctl pixel 400 240)"

devctl tap 100 120
devctl log --wait '^demo: tap 100 120' --timeout 10 >/dev/null || fail "tap not logged"
[ "$(devctl pixel 110 130)" = "0xFFFFFF" ] || fail "tap mark missing: $(devctl pixel 110 130)"
[ "$(devctl pixel 125 130)" = "0x001084" ] || fail "tap mark too wide"

devctl key RETURN
devctl log --wait '^demo: key 13 up' --timeout 10 >/dev/null || fail "key not delivered"

[ "$(devctl send title:Demo DEMO_PING 41)" = "42" ] || fail "send did not return 42"
devctl post class:UnitDemo DEMO_PING 5
devctl log --wait '^demo: ping 5' --timeout 10 >/dev/null || fail "post not delivered"

# --new passes over what was logged before the call: the ping of 5 is old,
# a ping of 7 posted once the wait runs is new (posted again until the wait,
# which starts in the background, has read to the log's end and sees one).
devctl log --new --wait '^demo: ping 5' --timeout 2 >/dev/null 2>&1 &&
  fail "log --new matched an entry from before the call"
devctl log --new --wait '^demo: ping 7' --timeout 20 >/dev/null &
waiter=$!
for _ in $(seq 1 40); do
  kill -0 "$waiter" 2>/dev/null || break
  devctl post class:UnitDemo DEMO_PING 7
  sleep 0.5
done
wait "$waiter" || fail "log --new missed an entry after the call"
# A mark taken before an action: the wait after it sees the action's entry
# however late it starts, and a later mark leaves it out.
mark=$(devctl log --mark)
devctl send title:Demo DEMO_PING 8 >/dev/null
devctl log --after "$mark" --wait '^demo: ping 8' --timeout 10 >/dev/null ||
  fail "log --after missed the entry after the mark"
[ "$(devctl log --after "$mark" | grep -c 'demo: ping [58]$')" = 1 ] ||
  fail "log --after printed entries from before the mark"
later=$(devctl log --mark)
[ "$later" -gt "$mark" ] || fail "the mark did not move on"
devctl log --after "$later" --wait '^demo: ping 8' --timeout 2 >/dev/null 2>&1 &&
  fail "log --after matched an entry from before the mark"

devctl screenshot "$root/screen.png"
[ "$(head -c 8 "$root/screen.png" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] || fail "not a PNG"

devctl reg set 'HKCU\Software\Teluvar' DM_FULL 1
devctl reg get 'HKCU\Software\Teluvar' DM_FULL | grep -q '^REG_DWORD 1 ' || fail "registry"

devctl down >/dev/null
wait "$demo" 2>/dev/null || true
demo=
if "$bin/devctl" --root "$root" windows >/dev/null 2>&1; then fail "the unit is still up"; fi

# Without --headless where no display answers (none named, or one named that
# nothing serves, where SDL would open an invisible window), the unit runs
# headless, devctl up says so, and the window server's file says why.
for display in "-u DISPLAY" "DISPLAY=:97"; do
  rm -f "$root/run/windowserver.log"
  # shellcheck disable=SC2086 # "-u DISPLAY" is two words for env
  said=$(env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER $display XDG_RUNTIME_DIR="$root" \
    "$bin/devctl" --root "$root" up) || fail "up without a display ($display) failed"
  grep -q '^No display could be opened, so the unit runs headless (why: .*/run/windowserver.log)' \
    <<<"$said" || fail "up without a display ($display) did not say it runs headless: $said"
  grep -Eq '^windowserver: no (display|SDL window).*: headless$' "$root/run/windowserver.log" ||
    fail "windowserver.log does not say why ($display)"
  devctl down >/dev/null
done
echo "devctl end to end: all checks passed"
