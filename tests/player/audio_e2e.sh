#!/usr/bin/env bash
# The unit's sound end to end on a headless unit: the output follows the
# player's slider by the shell's curve (4.82 dB a step), mute is silence,
# the phone's ringing and a scan lower the middleware's level by what 3277
# maps to (-26.02 dB), a PIP switch does not cut the sound, a touch's click
# is heard and exit leaves silence. Then a world whose first television
# service names a file that is no media (logged, the generated tune plays
# instead) and whose second plays a media file made here with ffmpeg: its
# red picture letter-boxed in the video rectangle, its 3 kHz tone heard.
set -euo pipefail
. "$(dirname "$0")/../support/unit_e2e.sh" audio-e2e
probe() { "$bin/wav_probe" "$@"; }
level() { devctl audio level; }
# Levels are numbers or -inf; compare with awk, which reads -inf as minus infinity.
check() { awk -v a="$1" -v b="$2" "BEGIN { exit !($3) }" || fail "$4 ($1, $2)"; }
full_screen() { devctl reg get 'HKCU\Software\Teluvar' DM_FULL 2>/dev/null | grep -q '^REG_DWORD 1 '; }
controls_up() {
  if full_screen; then
    devctl tap 400 200 >/dev/null
    for _ in $(seq 1 40); do full_screen || break; sleep 0.25; done
  fi
  sleep 0.4  # past the release debounce
}
tap_until() {
  local pattern=$1 before
  shift
  before=$(log_count "$pattern")
  for _ in 1 2 3; do
    controls_up
    devctl tap "$@" >/dev/null
    for _ in $(seq 1 40); do
      [ "$(log_count "$pattern")" -gt "$before" ] && return 0
      sleep 0.25
    done
  done
  fail "no log entry like: $pattern after a tap at $*"
}
# The level once it is within TOL dB of TARGET (-inf: silence), polled for
# 10 s at most; prints it.
level_near() {
  local target=$1 tol=$2 what=$3 got=""
  for _ in $(seq 1 40); do
    got=$(level)
    if awk -v a="$got" -v b="$target" -v t="$tol" \
        'BEGIN { exit !(a == b || (a - b < t && b - a < t)) }'; then
      echo "$got"
      return 0
    fi
    sleep 0.25
  done
  fail "$what (the level stays at $got, not $target within $tol dB)"
}
below() { awk -v a="$1" -v d="$2" 'BEGIN { printf "%.2f", a - d }'; }
wait_after() { devctl log --after "$1" --wait "$2" --timeout "${3:-20}" >/dev/null || fail "no log entry like: $2"; }
count_after() { devctl log --after "$1" | grep -c -E -- "$2" || true; }
wait_sound() {
  for _ in $(seq 1 80); do
    [ "$(level)" != "-inf" ] && return 0
    sleep 0.25
  done
  fail "the unit stays silent"
}
record() { devctl audio record "$root/$1" --seconds "$2"; }
# Records from an audio mark taken before the action it must hear, so the
# recorder's own start is no race with the action.
record_from() { devctl audio record "$root/$1" --seconds "$2" --from "$3"; }

devctl up --headless >/dev/null
wait_log '9.SetScreen' 40
wait_log 'shellsim: device volume 0x80008000'
wait_sound
step5=$(level_near -33.2 0.5 "step 5 is the tune (-9.03 dBFS) at -24.08 dB")

tap_until 'shellsim: device volume 0x33333333' 428 24   # the slider at step 2
level_near "$(below "$step5" 14.45)" 0.5 "step 2 is 14.45 dB below step 5" >/dev/null
tap_until 'shellsim: device volume 0x80008000' 467 24   # and back to 5
level_near "$step5" 0.5 "back at step 5" >/dev/null

tap_until 'shellsim: device volume 0x00000000' 650 22   # mute
level_near -inf 0 "muted but not silent" >/dev/null
tap_until 'shellsim: player mute 0' 575 24              # plus: step 6, unmuted
tap_until 'shellsim: device volume 0x80008000' 467 24
level_near "$step5" 0.5 "unmuted at step 5" >/dev/null

# A click: the tune has nothing at 2 kHz, the click does.
record quiet.wav 1
controls_up
clicks=$(devctl status | sed -n 's/^sounds played //p')
start=$(devctl audio mark)
devctl tap 467 24 >/dev/null
record_from click.wav 3 "$start"
[ "$(devctl status | sed -n 's/^sounds played //p')" -gt "$clicks" ] || fail "the tap played no click"
check "$(probe "$root/quiet.wav" tone 2000)" -65 'a < b' "2 kHz heard without a click"
check "$(probe "$root/click.wav" tone 2000)" -55 'a > b' "the click is not heard"

# Ringing lowers the middleware's level to 3277: -26.02 dB.
mark=$(devctl log --mark)
devctl post title:Vornhalle SHELLSIM_RING 1
wait_after "$mark" 'TDMB_SetAudioLevel 30131'
level_near "$(below "$step5" 26.02)" 0.5 "ringing is 26.02 dB lower" >/dev/null
mark=$(devctl log --mark)
devctl post title:Vornhalle SHELLSIM_RING 0
wait_after "$mark" 'TDMB_SetAudioLevel 65534'
level_near "$step5" 0.5 "the level is back after ringing" >/dev/null

# Into PIP, decoding off and on, and back: the sound goes on. Nothing that
# stops or lowers it reaches the middleware or the shell, the recording
# through the switch is at the tune's level (a cut of half of it would take
# 3 dB), and the level is step 5's after it. The longest silence in the
# recording depends on how busy the machine is: printed, not checked.
mark=$(devctl log --mark)
start=$(devctl audio mark)
record_from pip.wav 3 "$start" &
recorder=$!
devctl post title:Korvelin WM_SH_DMBPIP
devctl post title:Korvelin WM_DMB_DECODING 0
wait_after "$mark" 'TDMB_SetDecoding 1, 0'
devctl post title:Korvelin WM_DMB_DECODING 1
devctl post title:Korvelin WM_SH_DMBFULL
wait_after "$mark" 'WM_SH_DMBFULL'
wait "$recorder"
stops=$(count_after "$mark" 'TDMB_(PlayService|StopService|SetAudioLevel)|device volume 0x00000000|player mute 1')
[ "$stops" = 0 ] || fail "the PIP switch stopped or lowered the sound ($stops entries)"
check "$(probe "$root/pip.wav" level)" "$step5" 'b - a < 3' "the PIP switch cut the sound"
level_near "$step5" 0.5 "the level is not step 5's after the PIP switch" >/dev/null
echo "PIP switch: longest silence $(probe "$root/pip.wav" gap) ms"

# A scan lowers the middleware's level to 3277, even when the search is
# refused. A running search is silent, so the lowering is heard on a
# refused one, the service playing on; then a scan that runs, after which
# the first service plays at step 5 again.
devctl send class:TDMB_MID MIDSIM_REFUSE_SEARCH 1 >/dev/null
mark=$(devctl log --mark)
devctl key F7
wait_after "$mark" 'search refused \(fault\)'
wait_after "$mark" 'TDMB_SetAudioLevel 30131'
level_near "$(below "$step5" 26.02)" 0.5 "the scan does not lower the level" >/dev/null
mark=$(devctl log --mark)
devctl key F7
wait_after "$mark" 'search started'
wait_after "$mark" 'search done' 60
level_near "$step5" 0.5 "the level is not back after the scan" >/dev/null
devctl key ESCAPE                       # exit
wait_log 'shellsim: player closed'
level_near -inf 0 "sound after exit" >/dev/null
devctl down >/dev/null

# Media: a file that is no media, then a real one. The flash starts empty,
# so the simulator stores this world's services and the player the first.
rm -rf "$root/NAND FLASH"
media="$root/media"
mkdir -p "$media"
echo "no transport stream" > "$media/bad.ts"
ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:s=320x240:r=25 \
  -f lavfi -i sine=frequency=3000:sample_rate=48000 -t 2 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac "$media/red.ts"
cat > "$media/world.json" <<JSON
{"name": "media", "ensembles": [{"frequencyKhz": 181280, "name": "E", "services": [
  {"name": "BAD", "band": "tv", "id": 1, "media": "bad.ts"},
  {"name": "RED", "band": "tv", "id": 2, "media": "red.ts"}]}]}
JSON
MIDSIM_SCENARIO="$media/world.json" devctl up --headless >/dev/null
wait_log 'media .*bad.ts of BAD cannot be played' 40
wait_sound
record bad.wav 1
check "$(probe "$root/bad.wav" level)" -33.11 'a - b < 0.5 && b - a < 0.5' "BAD does not play its tune"
plays=$(log_count '9.SetScreen')
devctl key DOWN
wait_count '9.SetScreen' $((plays + 1))
record red.wav 1
# ffmpeg's sine is at 1/8 of full scale (-21.1 dBFS), here at step 5 (-24.08 dB).
check "$(probe "$root/red.wav" tone 3000)" -50 'a > b' "the media file's 3 kHz is not heard"
# The picture: red in the middle of the video rectangle, a black bar at its
# left (pixels print as 0xBBGGRR).
red() { [ $((($1 & 0xFF) >= 0xE0 && ($1 >> 8 & 0xFF) <= 0x20 && ($1 >> 16) <= 0x20)) = 1 ]; }
for _ in $(seq 1 20); do
  rect=$(devctl log | grep 'TDMB_SetVideoWindow' | tail -1 | sed 's/.*SetVideoWindow //')
  x=${rect%%,*}; rest=${rect#*,}; y=${rest%% *}; size=${rest#* }; w=${size%x*}; h=${size#*x}
  fit=$((h * 4 / 3))
  centre=$(pixel $((x + w / 2)) $((y + h / 2)))
  bar=$(pixel $((x + (w - fit) / 2 - 3)) $((y + h / 2)))
  red "$centre" && [ "$bar" = "0x000000" ] && break
  sleep 0.5
done
red "$centre" || fail "no red picture in the video rectangle: $centre at $rect"
[ "$bar" = "0x000000" ] || fail "no black bar beside the picture: $bar at $rect"
# Whether the output ran dry depends on how busy the machine is: printed,
# not checked (bench/audio_bench measures the mixer's cost).
echo "audio underruns: $(devctl status | sed -n 's/^audio underruns //p')"
echo "sound end to end: all checks passed"
