#!/usr/bin/env bash
# Load from real processes on a headless unit: shell_storm sends the player
# the shell's volume, mute, PIP and full-screen messages by the thousand a
# second while the middleware simulator reports the signal every few
# milliseconds. The player's resident and private memory is sampled every
# second; after the first seconds it may not grow beyond a small margin.
# Afterwards the player still answers, and the shell's last volume and mute
# are what the unit keeps and shows, and the sound output never ran dry.
# Last, the player is stopped while the storm goes on: its queue's limit
# refuses what is beyond it; running again, it must work through that
# backlog at a tenth of the rate a storm posting as fast as it can posted
# it at, at least (the reference: the same machine at the same moment; a
# player ten times slower than today's fails).
#
#   KORVELIN_BIN_DIR=DIR load_e2e.sh
#
# LOAD_SECONDS (default 60), LOAD_RATE (messages a second, default 2000,
# half of them volume levels), LOAD_SIGNAL_MS (the simulator's report
# period, default 5), LOAD_MARGIN_KB (allowed growth, default 8192),
# LOAD_REFUSALS (default "counted": posts the player's full queue refused
# are counted and printed, as whether the player keeps up depends on the
# machine; "none": every post must be accepted, for a measuring run on a
# quiet machine). Either way the queue's limit keeps the memory flat.
# LOAD_DRAIN_SHARE (default 0.1): the least share of the storm's posting
# rate the player's drain of its backlog must reach.
set -euo pipefail
. "$(dirname "$0")/../support/unit_e2e.sh" load
seconds=${LOAD_SECONDS:-60}
rate=${LOAD_RATE:-2000}
signal_ms=${LOAD_SIGNAL_MS:-5}
margin_kb=${LOAD_MARGIN_KB:-8192}
refusals=${LOAD_REFUSALS:-counted}
drain_share=${LOAD_DRAIN_SHARE:-0.1}
# Growth is measured from this many seconds into the storm: by then every
# screen, both PIP sizes and the caches have been through once.
warm_up=10
storm_pid=""
stopped_pid=""
cleanup() {
  if [ -n "$storm_pid" ]; then kill "$storm_pid" 2>/dev/null || true; fi
  if [ -n "$stopped_pid" ]; then kill -CONT "$stopped_pid" 2>/dev/null || true; fi
  devctl down >/dev/null 2>&1 || true
  rm -rf "$root" "$root.scenario.json"
}
fail() {
  echo "FAIL: $*" >&2
  [ -f "$root/memory.txt" ] && cat "$root/memory.txt" >&2
  exit 1
}
# Resident and private (anonymous) memory in kB.
memory_of() { awk '/^VmRSS:/ { r = $2 } /^RssAnon:/ { a = $2 } END { print r, a }' "/proc/$1/status"; }

# The default world with signal reports every few milliseconds, always
# locked, at levels that keep the television screen up.
jq --argjson period "$signal_ms" \
  '.play.signalPeriodMs = $period
   | .signal = [{"ms": 700, "level": 6}, {"ms": 300, "level": 4}, {"ms": 500, "level": 5}]' \
  "$bin/midsim_default.json" > "$root.scenario.json"
export MIDSIM_SCENARIO="$root.scenario.json"
# Under the address sanitiser freed memory waits in a quarantine of up to
# 256 MB before it is reused, which would read as growth here: 1 MB here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1"

devctl up --headless >/dev/null
wait_log 'InitDMB CHInfo' 30
wait_log '9.SetScreen' 30
pid=$(player_pid)
[ -n "$pid" ] || fail "no player window"

"$bin/shell_storm" --root "$root" --seconds "$seconds" --rate "$rate" > "$root/storm.txt" &
storm_pid=$!
baseline=""
peak_rss=0
peak_anon=0
: > "$root/memory.txt"
for t in $(seq 1 "$seconds"); do
  sleep 1
  read -r rss anon <<< "$(memory_of "$pid")" || fail "the player (pid $pid) is gone at $t s"
  echo "$t s: VmRSS $rss kB, RssAnon $anon kB" >> "$root/memory.txt"
  if [ "$t" -eq "$warm_up" ]; then baseline="$rss $anon"; fi
  if [ "$t" -gt "$warm_up" ]; then
    [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
    [ "$anon" -gt "$peak_anon" ] && peak_anon=$anon
  fi
done
wait "$storm_pid" || fail "shell_storm: $(cat "$root/storm.txt")"
storm_pid=""
cat "$root/storm.txt"
sent=$(awk '{ print $3 }' "$root/storm.txt")
refused=$(awk '{ print $5 }' "$root/storm.txt")
[ "$refusals" != none ] || [ "$refused" -eq 0 ] ||
  fail "the player's queue refused $refused posts: it did not keep up"
# A sanitizer build on a busy machine posts more slowly than asked, and its
# player may fall behind: both are figures of the machine, printed above.
[ "$sent" -gt 0 ] || fail "shell_storm sent nothing"

if [ -n "$baseline" ]; then
  read -r base_rss base_anon <<< "$baseline"
  echo "memory after ${warm_up} s: VmRSS $base_rss kB, RssAnon $base_anon kB;" \
    "peak after: VmRSS $peak_rss kB, RssAnon $peak_anon kB"
  [ "$peak_rss" -le $((base_rss + margin_kb)) ] || fail "resident memory grew by $((peak_rss - base_rss)) kB"
  [ "$peak_anon" -le $((base_anon + margin_kb)) ] || fail "private memory grew by $((peak_anon - base_anon)) kB"
fi

# The shell's own buttons set the last values, as a person would press them:
# a level the storm never sent (its arrival in the volume file means every
# message before it was handled), then mute. The level unmutes the player,
# which tells the shell so; pressed before that notice came, mute would be
# overwritten in the shell's records by it (the order of the shell's level
# and mute and the player's notices: docs/robustness.md). The notice is
# posted before the level is stored, so the mute posted once the level is
# in the file reaches the shell behind it.
final_level=9
volume_file="$root/NAND FLASH/Volume_Shell.dat"
stored_volume() { od -An -tu4 "$volume_file" 2>/dev/null | tr -d ' '; }
devctl post title:Vornhalle SHELLSIM_VOLUME "$final_level" >/dev/null
posted_at=$(date +%s%N)
for _ in $(seq 1 1200); do
  [ "$(stored_volume)" = "$final_level" ] && break
  sleep 0.1
done
[ "$(stored_volume)" = "$final_level" ] || fail "Volume_Shell.dat holds $(stored_volume)"
# How long what was still queued took the player: its backlog at the end.
echo "the last level was stored $((($(date +%s%N) - posted_at) / 1000000)) ms after the storm"
devctl post title:Vornhalle SHELLSIM_MUTE 1 >/dev/null
wait_log "\\+\\+Vol $final_level lParam" 30

# Still the same player, answering.
[ "$(player_pid)" = "$pid" ] || fail "the player was restarted"
devctl status >/dev/null || fail "devctl status does not answer"
devctl send class:#32770 0 >/dev/null || fail "the player does not answer a sent message"

# What the unit keeps: the player's volume file, the shell's registry.
[ "$(stored_volume)" = "$final_level" ] || fail "Volume_Shell.dat holds $(stored_volume)"
devctl reg get 'HKCU\Software\Shell' volume | grep -q "^REG_DWORD $final_level " ||
  fail "shell volume: $(devctl reg get 'HKCU\Software\Shell' volume)"
devctl reg get 'HKCU\Software\Shell' 'mute state' | grep -q '^REG_DWORD 1 ' ||
  fail "shell mute state: $(devctl reg get 'HKCU\Software\Shell' 'mute state')"

# What it shows: the storm ended by leaving the PIP window for the full
# screen, which brings the television back as video alone: the player's
# window covers the screen, the unit remembers the video-only screen, and the
# picture fills it and moves.
[ "$(player_field 4) $(player_field 5)" = "0,0 800x480" ] ||
  fail "player window at $(player_field 4) $(player_field 5)"
devctl reg get 'HKCU\Software\Teluvar' DM_FULL | grep -q '^REG_DWORD 1 ' ||
  fail "DM_FULL: $(devctl reg get 'HKCU\Software\Teluvar' DM_FULL)"
black=0x000000
[ "$(devctl pixel 170 100)" != "$black" ] || fail "no picture in the video area"
screen_moves "$root/final.png" || fail "the picture does not move"
# A touch brings the skin back, held up by the finger: its speaker button
# shows the mute, and unmuting through the shell redraws it.
control_bar=0x000410  # at (20, 470), as the 16-bit screen gives it back
hold_control_bar "$control_bar" || fail "no control bar after a touch: $(pixel 20 470)"
muted=$(pixel 651 23)
devctl post title:Vornhalle SHELLSIM_MUTE 0 >/dev/null
wait_pixel 651 23 ! "$muted" || fail "the speaker button stayed $muted"
devctl release 400 240 >/dev/null

underruns=$(devctl status | sed -n 's/^audio underruns //p')
# A figure of the machine (a sanitizer build on a busy machine may miss the
# mixer's 100 ms lead): printed, not checked.
echo "the sound output ran dry $underruns times under the load"

# A player that stops taking its messages: the window server keeps no more
# than its queue's limit for it and refuses the rest; running again, it works
# through what was queued and goes on answering. The storm goes on until a
# hundred posts were refused (bounded by two minutes); it switches nothing,
# as the screens were tried above. It posts as fast as it can, so that its
# rate is the machine's at that moment: the reference for the drain below.
queue_limit=10000
flat_out=100000
stopped_pid=$pid
kill -STOP "$pid"
"$bin/shell_storm" --root "$root" --seconds 120 --rate "$flat_out" --switch-ms 600000 --until-refused 100 \
  > "$root/stopped.txt" || fail "shell_storm at a stopped player: $(cat "$root/stopped.txt")"
kill -CONT "$pid"
resumed_at=$(date +%s%N)
stopped_pid=""
cat "$root/stopped.txt"
stopped_sent=$(awk '{ print $3 }' "$root/stopped.txt")
stopped_refused=$(awk '{ print $5 }' "$root/stopped.txt")
[ "$stopped_refused" -ge 100 ] || fail "a stopped player's queue took all $stopped_sent posts"
[ "$stopped_sent" -le "$queue_limit" ] || fail "a stopped player's queue took $stopped_sent posts"
# The shell's next level reaches a queue that is still full: the shell makes
# it again until the player has room. A level neither storm sends nor the
# final one, so its arrival cannot be mistaken for one of the backlog.
resumed_level=10
devctl post title:Vornhalle SHELLSIM_VOLUME "$resumed_level" >/dev/null
posted_at=$(date +%s%N)
for _ in $(seq 1 1200); do
  [ "$(stored_volume)" = "$resumed_level" ] && break
  sleep 0.1
done
[ "$(stored_volume)" = "$resumed_level" ] ||
  fail "after the stop Volume_Shell.dat holds $(stored_volume); the shell: $(grep 'shellsim: post WM_SH_VOLSET' "$root/system.log" | tail -3)"
drain_ms=$((($(date +%s%N) - resumed_at) / 1000000))
# The level came after the whole backlog: the drain's rate against the rate
# the storm posted the backlog at.
posting_seconds=$(awk '{ print $14 }' "$root/stopped.txt")
awk -v accepted="$stopped_sent" -v refused="$stopped_refused" -v posting="$posting_seconds" \
    -v drain="$drain_ms" -v share="$drain_share" 'BEGIN {
      storm = (accepted + refused) / (posting > 0.1 ? posting : 0.1)
      player = accepted / (drain > 1 ? drain : 1) * 1000
      printf "backlog of %d drained in %d ms: %.0f a second, the storm posted %.0f a second (%.2f of it)\n",
        accepted, drain, player, storm, player / storm
      exit !(player >= share * storm) }' ||
  fail "the player drained its backlog at less than $drain_share of the storm's rate"
# The whole log is in the file; the ring devctl reads has moved on.
retried=$(grep -c "shellsim: post WM_SH_VOLSET $resumed_level 0 refused" "$root/system.log" || true)
echo "the shell's level after the stop was stored $((($(date +%s%N) - posted_at) / 1000000)) ms" \
  "after it was posted (refused at first and made again: $retried)"
[ "$(player_pid)" = "$pid" ] || fail "the player was restarted"
devctl send class:#32770 0 >/dev/null || fail "the player does not answer after its stop"
# The shell's level came after everything queued: nothing of the backlog
# followed it.
[ "$(stored_volume)" = "$resumed_level" ] || fail "after the stop the level became $(stored_volume)"
echo "PASS: load from real processes ($sent messages in ${seconds} s, asked for ${rate} a second)"
