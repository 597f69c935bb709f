#!/usr/bin/env bash
# The player among the unit's other programs, end to end on a headless unit
# started as the run command starts it: the shell hides the player and brings
# it back, the player goes into PIP over the moving map and back to the full
# screen, the phone's ringing lowers the middleware's audio level and its end
# restores it, and the exit closes the middleware link, says "WM_DMB_CLOSE"
# and leaves no player process. Then a player the shell started again is
# taken down with SIGTERM, and one more with devctl down, each through its own
# exit sequence.
set -euo pipefail
. "$(dirname "$0")/../support/unit_e2e.sh" player-companions
player_visible() { player_field 6; }
player_rect() { echo "$(player_field 4) $(player_field 5)"; }
wait_visible() {
  for _ in $(seq 1 40); do
    [ "$(player_visible)" = "$1" ] && return 0
    sleep 0.25
  done
  fail "player window visible: $(player_visible), expected $1"
}
wait_gone() {
  for _ in $(seq 1 40); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.25
  done
  fail "process $1 is still there"
}
audio_levels() { devctl log | grep -o '\[MIDSIM\] TDMB_SetAudioLevel [0-9]*' | awk '{ print $3 }'; }

car=0x2110D6          # the map's car arrow
covered=0x292021      # the map's part under the PIP window
shell_back=0x000439   # the shell's home screen
black=0x000000

devctl up --headless >/dev/null
wait_log '^navisim: ready'
wait_log 'InitDMB CHInfo'
wait_log '9.SetScreen' 30
wait_visible yes
[ "$(player_rect)" = "0,0 800x480" ] || fail "full screen: $(player_rect)"

# The shell takes the screen: the player hides, the home screen shows.
devctl post title:Vornhalle SHELLSIM_HIDE
wait_log 'START WM_SH_MODE bPIPMode 0'
wait_visible no
for _ in $(seq 1 20); do [ "$(pixel 5 300)" = "$shell_back" ] && break; sleep 0.25; done
[ "$(pixel 5 300)" = "$shell_back" ] || fail "shell home screen: $(pixel 5 300)"

# And gives it back.
devctl post title:Vornhalle SHELLSIM_FULL
wait_log 'WM_SH_DMBFULL bPIPMode 0'
wait_visible yes
[ "$(pixel 5 300)" != "$shell_back" ] || fail "the player is not in front again"

# The map takes the screen for guidance: the player hides.
devctl post title:Orlu NAVISIM_NAVI_EX 0
wait_log 'WM_NAVI_EX \*'
wait_visible no
wait_log '^navisim: screen area 1038'

# Then it asks for the PIP window: the map on the left, the video on the
# right, and the map draws itself beside the player.
devctl post title:Orlu NAVISIM_ASK_PIP
wait_log '^navisim: screen area 1036 covered 400,0-800,480'
[ "$(player_rect)" = "400,0 400x480" ] || fail "PIP window: $(player_rect)"
[ "$(devctl reg get 'HKCU\Software\Teluvar\DMB' PIP | awk '{ print $2 }')" = 1 ] || fail "PIP not stored"
for _ in $(seq 1 40); do [ "$(pixel 200 220)" = "$car" ] && break; sleep 0.25; done
[ "$(pixel 200 220)" = "$car" ] || fail "map beside the PIP window: $(pixel 200 220)"
for _ in $(seq 1 60); do
  video=$(pixel 600 200)
  [ "$video" != "$black" ] && [ "$video" != "$covered" ] && break
  sleep 0.25
done
[ "$video" != "$black" ] && [ "$video" != "$covered" ] || fail "no video in the PIP window: $video"
screen_moves "$root/pip.png" || fail "PIP: nothing moves"
if [ -n "${KORVELIN_SCREENSHOTS:-}" ]; then cp "$root/pip.png" "$KORVELIN_SCREENSHOTS/"; fi

# Back to the full screen: the map is told the player covers nothing.
devctl post title:Vornhalle SHELLSIM_FULL
wait_count 'navisim: screen area 1038' 2
[ "$(player_rect)" = "0,0 800x480" ] || fail "back to full screen: $(player_rect)"
[ "$(devctl reg get 'HKCU\Software\Teluvar\DMB' PIP | awk '{ print $2 }')" = 0 ] || fail "PIP still stored"

# The phone rings and stops: the middleware's level goes down and comes back.
normal=$(audio_levels | tail -n 1)
[ -n "$normal" ] || fail "no audio level sent at start"
devctl post title:Vornhalle SHELLSIM_RING 1
wait_log 'WM_SH_BT_RING 1  1 0'
ringing=$(audio_levels | tail -n 1)
[ "$ringing" -lt "$normal" ] || fail "ringing level $ringing is not below $normal"
devctl post title:Vornhalle SHELLSIM_RING 0
wait_log 'WM_SH_BT_RING 0  1 0'
[ "$(audio_levels | tail -n 1)" = "$normal" ] || fail "level after ringing: $(audio_levels | tail -n 1)"

# The shell hides the video alone and switches decoding off and on; the map's
# notices 1006 and 1007 change nothing.
devctl post title:Vornhalle SHELLSIM_SCREEN_HIDE
wait_log 'Message :: WM_DMBSCR_HIDE'
off=$(log_count 'TDMB_SetDecoding 1, 0')
on=$(log_count 'TDMB_SetDecoding 1, 1')
devctl post title:Vornhalle SHELLSIM_DECODING 0
wait_count 'TDMB_SetDecoding 1, 0' $((off + 1))
devctl post title:Vornhalle SHELLSIM_DECODING 1
wait_count 'TDMB_SetDecoding 1, 1' $((on + 1))
# The map logs a notice before it posts it, so a second 1007, logged once
# the first pair is on its way, and then a message the player logs
# (WM_SH_MSGCLOSE, a no-op here) are a barrier: once the player has logged
# it, it has taken the notices.
mark=$(devctl log --mark)
devctl post title:Orlu NAVISIM_NOTICE 1006
devctl post title:Orlu NAVISIM_NOTICE 1007
devctl post title:Orlu NAVISIM_NOTICE 1007
posted() { devctl log --after "$mark" | grep -c 'navisim: post MMS_MSG_BROADCAST 1007 0' || true; }
for _ in $(seq 1 80); do [ "$(posted)" -ge 2 ] && break; sleep 0.25; done
[ "$(posted)" -ge 2 ] || fail "the map did not post its notices"
closes=$(log_count 'WM_SH_MSGCLOSE:')
devctl post title:Korvelin WM_SH_MSGCLOSE
wait_count 'WM_SH_MSGCLOSE:' $((closes + 1))
[ "$(player_rect)" = "0,0 800x480" ] || fail "after the notices: $(player_rect)"
[ "$(player_visible)" = yes ] || fail "after the notices the player is hidden"
changes=$(devctl log --after "$mark" | grep -c -E 'TDMB_(SetDecoding|ShowVideo|SetVideoWindow)|Navi Close|ORLU_SF' || true)
[ "$changes" = 0 ] || fail "the notices changed the video ($changes entries)"

# Escape leaves the player: the link is closed, everyone hears WM_DMB_CLOSE,
# and the process ends.
pid=$(player_pid)
[ -n "$pid" ] || fail "no player process"
devctl key ESCAPE
wait_log 'TDMB_Close: the player let go'
wait_log 'SndMsg:: WM_DMB_CLOSE'
wait_log '^shellsim: player closed'
wait_gone "$pid"
[ -z "$(player_field 1)" ] || fail "the player's window is still there"

# A player the shell starts again ends on SIGTERM through the same sequence.
devctl post title:Vornhalle SHELLSIM_START_FULL
wait_count 'shellsim: player started' 2
wait_count 'InitDMB CHInfo' 2
pid=$(player_pid)
[ -n "$pid" ] || fail "the shell did not start the player"
kill -TERM "$pid"
wait_count 'TDMB_Close: the player let go' 2
wait_count 'shellsim: player closed' 2
wait_gone "$pid"

# And devctl down takes a running player down the same way, before the
# middleware and the shell go.
devctl post title:Vornhalle SHELLSIM_START_FULL
wait_count 'InitDMB CHInfo' 3
devctl down >/dev/null
grep -c 'TDMB_Close: the player let go' "$root/system.log" | grep -qx 3 || fail "devctl down: no third close"
grep -c 'shellsim: player closed' "$root/system.log" | grep -qx 3 || fail "devctl down: no third farewell"
echo "player with companions end to end: all checks passed"
