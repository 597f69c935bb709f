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
# The level once the output has settled (the mix runs 100 ms ahead and the
# level spans 200 ms).
settled_level() { sleep 0.6; level; }
wait_sound() {
  for _ in $(seq 1 80); do
    [ "$(level)" != "-inf" ] && return 0
    sleep 0.25
  done
  fail "the unit stays silent"
}
record() { devctl audio record "$root/$1" --seconds "$2"; }

devctl up --headless >/dev/null
wait_log '9.SetScreen' 40
wait_log 'shellsim: device volume 0x80008000'
wait_sound
step5=$(settled_level)
check "$step5" -33.2 'a - b < 0.5 && b - a < 0.5' "step 5 is the tune (-9.03 dBFS) at -24.08 dB"

tap_until 'shellsim: device volume 0x33333333' 428 24   # the slider at step 2
step2=$(settled_level)
check "$step5" "$step2" 'a - b > 14.45 - 0.5 && a - b < 14.45 + 0.5' "step 2 is 14.45 dB below step 5"
tap_until 'shellsim: device volume 0x80008000' 467 24   # and back to 5

tap_until 'shellsim: device volume 0x00000000' 650 22   # mute
[ "$(settled_level)" = "-inf" ] || fail "muted but not silent"
tap_until 'shellsim: player mute 0' 575 24              # plus: step 6, unmuted
tap_until 'shellsim: device volume 0x80008000' 467 24

# A click: the tune has nothing at 2 kHz, the click does.
record quiet.wav 1 &
wait $!
controls_up
clicks=$(devctl status | sed -n 's/^sounds played //p')
record click.wav 3 &
recorder=$!
sleep 0.5
devctl tap 467 24 >/dev/null
wait "$recorder"
[ "$(devctl status | sed -n 's/^sounds played //p')" -gt "$clicks" ] || fail "the tap played no click"
check "$(probe "$root/quiet.wav" tone 2000)" -65 'a < b' "2 kHz heard without a click"
check "$(probe "$root/click.wav" tone 2000)" -55 'a > b' "the click is not heard"

# Ringing lowers the middleware's level to 3277: -26.02 dB.
devctl post title:Vornhalle SHELLSIM_RING 1
wait_log 'TDMB_SetAudioLevel 30131'
ringing=$(settled_level)
check "$step5" "$ringing" 'a - b > 26.02 - 0.5 && a - b < 26.02 + 0.5' "ringing is 26.02 dB lower"
devctl post title:Vornhalle SHELLSIM_RING 0
wait_log 'TDMB_SetAudioLevel 65534'
check "$(settled_level)" "$step5" 'a - b < 0.5 && b - a < 0.5' "the level is back after ringing"

# Into PIP, decoding off and on, and back: the sound goes on.
record pip.wav 3 &
recorder=$!
sleep 0.3
devctl post title:Korvelin WM_SH_DMBPIP
devctl post title:Korvelin WM_DMB_DECODING 0
wait_log 'TDMB_SetDecoding 1, 0'
devctl post title:Korvelin WM_DMB_DECODING 1
devctl post title:Korvelin WM_SH_DMBFULL
wait "$recorder"
check "$(probe "$root/pip.wav" gap)" 50 'a < b' "the PIP switch cut the sound"

# A scan: the level goes to 3277 first (the simulator's tuner then leaves
# the service for the search, so what is left is silence).
devctl key F7
wait_log 'TDMB_SetAudioLevel 30131'
check "$step5" "$(settled_level)" 'a - b >= 26.02 - 0.5' "the scan does not lower the level"
wait_log 'search done' 60               # then the first service plays again
wait_sound
devctl key ESCAPE                       # exit
wait_log 'shellsim: player closed'
[ "$(settled_level)" = "-inf" ] || fail "sound after exit"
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
