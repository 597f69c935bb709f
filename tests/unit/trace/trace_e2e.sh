#!/usr/bin/env bash
# The message trace on a headless unit: a channel change (the next-service
# button of the television screen) traces, in order, the touch, the link's
# TDMB_CheckService and TDMB_PlayService, the middleware's play-start
# notification and the video placed and shown, each between the right
# processes; devctl trace --follow sees the same requests as they end, with
# their notes; the JSON parses, its spans close and nest on every track and
# its flows pair up; the SVG parses as XML.
set -euo pipefail
. "$(dirname "$0")/../../support/unit_e2e.sh" trace-e2e
full_screen() { devctl reg get 'HKCU\Software\Teluvar' DM_FULL 2>/dev/null | grep -q '^REG_DWORD 1 '; }
last_tick() { devctl trace | tail -1 | awk '{ print $1 }'; }

# The player's window in front: the navigation application, when it comes up
# late, takes the foreground for itself; the shell's full-screen message
# brings the player back.
player_in_front() { devctl windows | awk '$2 == "#32770" && $8 == "yes"' | grep -q .; }
bring_player_forward() {
  for attempt in 1 2; do
    for _ in $(seq 1 40); do player_in_front && return 0; sleep 0.25; done
    devctl post title:Korvelin WM_SH_DMBFULL >/dev/null
  done
  fail "the player does not come to the front"
}
devctl up --headless >/dev/null
wait_log '9.SetScreen' 30
bring_player_forward

devctl trace --follow --message 'TDMB_*' >"$root/followed.txt" &
follower=$!
trap 'kill $follower 2>/dev/null || true; cleanup' EXIT

# The next-service button; full-screen video takes a first tap for its
# controls. On a slow machine full screen can come back in between: the tap
# is then made again.
mark=$(last_tick)
for _ in 1 2 3; do
  if full_screen; then
    devctl tap 400 200 >/dev/null
    for _ in $(seq 1 40); do full_screen || break; sleep 0.25; done
  fi
  sleep 0.4  # past the release debounce
  devctl tap 81 302 >/dev/null
  for _ in $(seq 1 20); do
    devctl trace --since "$mark" --message TDMB_CheckService | grep -q . && break 2
    sleep 0.25
  done
done
for _ in $(seq 1 80); do
  devctl trace --since "$mark" --message TDMB_ShowVideo | grep -q 'show 1' && break
  sleep 0.25
done
devctl trace --since "$mark" >"$root/change.txt"

python3 - "$root/change.txt" <<'PY' || fail "the channel change is not traced in order"
import re, sys
lines = open(sys.argv[1]).read().splitlines()
steps = [
    r" touch +windowserver\[\d+\] -> korvelin\[\d+\] WM_LBUTTONUP: at 81,302$",
    r" send +korvelin\[\d+\] -> midsim\[\d+\] TDMB_CheckService = .*: service \d+, band DMB; status 1, reply 4 bytes: answer ",
    r" send +korvelin\[\d+\] -> midsim\[\d+\] TDMB_PlayService = .*: service \d+, band DMB; status 1",
    r" post +midsim\[\d+\] -> korvelin\[\d+\] WM_MID_TDMB_PLAYSTART_VIDEO",
    r" send +korvelin\[\d+\] -> midsim\[\d+\] TDMB_SetVideoWindow = .*: 158,86 484x260; status 1",
    r" send +korvelin\[\d+\] -> midsim\[\d+\] TDMB_ShowVideo = .*: show 1; status 1",
]
at = 0
for line in lines:
    if at < len(steps) and re.search(steps[at], line):
        at += 1
if at < len(steps):
    sys.exit("missing, in order: " + steps[at] + "\n" + "\n".join(lines))
PY

# The follower printed the requests as they ended, notes included.
for _ in $(seq 1 20); do grep -q 'TDMB_ShowVideo .*show 1' "$root/followed.txt" && break; sleep 0.25; done
grep -q 'TDMB_PlayService .*: service [0-9]*, band DMB; status 1' "$root/followed.txt" ||
  fail "devctl trace --follow did not show the request with its note: $(cat "$root/followed.txt")"
[ "$(grep -vc ' TDMB_' "$root/followed.txt" || true)" -eq 0 ] || fail "--message let other lines through"
kill $follower

devctl trace --since "$mark" --json "$root/change.json" --svg "$root/change.svg"
python3 - "$root/change.json" "$root/change.svg" <<'PY' || fail "the JSON or the SVG is not sound"
import json, sys, xml.etree.ElementTree as ET
trace = json.load(open(sys.argv[1]))
events = trace["traceEvents"]
names = {e["pid"]: e["args"]["name"] for e in events if e["ph"] == "M" and e["name"] == "process_name"}
spans = [e for e in events if e["ph"] == "X"]
assert all(isinstance(e["dur"], int) and e["dur"] >= 0 for e in spans), "a span without its end"
assert not [e for e in events if e["ph"] in "BE"], "begin and end events are not used"
flows = {}
for e in spans:
    if "bind_id" in e:
        flows.setdefault(e["bind_id"], []).append("out" if e.get("flow_out") else "in")
assert flows and all(sorted(v) == ["in", "out"] for v in flows.values()), "unpaired flows"
tracks = {}
for e in spans:
    tracks.setdefault((e["pid"], e["tid"]), []).append((e["ts"], e["ts"] + e["dur"]))
for track, slices in tracks.items():
    open_ = []
    for start, end in sorted(slices, key=lambda s: (s[0], s[0] - s[1])):
        while open_ and open_[-1] <= start and not (open_[-1] == start == end):
            open_.pop()
        assert not open_ or end <= open_[-1], f"slices of {track} overlap without nesting"
        open_.append(end)
play = [(names[e["pid"]], e["cat"]) for e in spans if e["name"] == "TDMB_PlayService"]
assert ("korvelin", "send") in play and ("midsim", "handle") in play, play
svg = ET.parse(sys.argv[2]).getroot()
assert svg.tag == "{http://www.w3.org/2000/svg}svg"
texts = [t.text for t in svg.iter("{http://www.w3.org/2000/svg}text")]
assert "TDMB_PlayService" in texts and "korvelin[" in " ".join(t for t in texts if t), texts
PY

# Recording stops and starts again.
signals() { devctl trace --message MIDSIM_SIGNAL_GOOD | grep -c 'devctl\[[0-9]*\] -> midsim\[[0-9]*\] MIDSIM_SIGNAL_GOOD = ' || true; }
devctl trace --off
before=$(signals)
devctl send class:TDMB_MID MIDSIM_SIGNAL_GOOD >/dev/null
[ "$(signals)" -eq "$before" ] || fail "recorded while off"
devctl trace --on
devctl send class:TDMB_MID MIDSIM_SIGNAL_GOOD >/dev/null
[ "$(signals)" -eq $((before + 1)) ] || fail "not recorded once on again"
[ -s "$root/trace.log" ] || fail "no trace file"
echo "trace end to end: all checks passed"
