# The common start of the end-to-end scripts on a headless unit: a scratch
# device root, devctl bound to it, the unit taken down and the root removed
# when the script ends, and the helpers every script uses. A script sources
# it with a short name for its root:
#   . "$(dirname "$0")/../support/unit_e2e.sh" scan-e2e
bin=${KORVELIN_BIN_DIR:?}
root=$(mktemp -d "/tmp/korvelin-${1:?}-XXXXXX")
devctl() { "$bin/devctl" --root "$root" "$@"; }
cleanup() {
  devctl down >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
wait_log() { devctl log --wait "$1" --timeout "${2:-20}" >/dev/null || fail "no log entry like: $1"; }
pixel() { devctl pixel "$@"; }
# Polls a pixel until it is (or, with "!", is not) a colour; 15 s at most.
wait_pixel() {
  local x=$1 y=$2 op=$3 colour=$4
  for _ in $(seq 1 60); do
    local got
    got=$(pixel "$x" "$y")
    if [ "$op" = "=" ] && [ "$got" = "$colour" ]; then return 0; fi
    if [ "$op" = "!" ] && [ "$got" != "$colour" ]; then return 0; fi
    sleep 0.25
  done
  return 1
}
# How many entries of the system log match, and a wait until enough do.
log_count() { devctl log | grep -c -- "$1" || true; }
wait_count() {
  local pattern=$1 count=$2
  for _ in $(seq 1 80); do
    [ "$(log_count "$pattern")" -ge "$count" ] && return 0
    sleep 0.25
  done
  fail "fewer than $count log entries like: $pattern"
}
# Full-screen video (the state the player stores) takes its first tap for
# bringing the controls back; controls_up gives that tap when needed.
full_screen() { devctl reg get 'HKCU\Software\Teluvar' DM_FULL 2>/dev/null | grep -q '^REG_DWORD 1 '; }
controls_up() {
  if full_screen; then
    devctl tap 400 200 >/dev/null
    for _ in $(seq 1 40); do full_screen || break; sleep 0.25; done
    full_screen && fail "the control bar does not come back"
  fi
  sleep 0.4  # past the release debounce
}
# A tap that must lead to one more log entry like the pattern; made again
# when full-screen video came back between the check and the tap.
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
# A field of the player's line in the window list (class "#32770"), and the
# player's process id from it.
player_field() { devctl windows | awk -v f="$1" '$2 == "#32770" { print $f }'; }
player_pid() { player_field 9 | sed 's/.*\[\([0-9]*\)\]/\1/'; }
# Whether something on the screen moves (a picture, the map): screenshots
# are taken until one differs from the first, 15 s at most. The first goes
# to FILE, the one that differs to FILE.moved.png.
screen_moves() {
  devctl screenshot "$1" >/dev/null
  for _ in $(seq 1 60); do
    sleep 0.25
    devctl screenshot "$1.moved.png" >/dev/null
    cmp -s "$1" "$1.moved.png" || return 0
  done
  return 1
}
# Whether a picture moves inside a rectangle of the screen (LEFT TOP RIGHT
# BOTTOM), say the video window, whatever moves elsewhere (the map beside a
# PIP window): a grid of its pixels, sampled from one frame, is sampled
# again until it differs, 15 s at most. The test card's sweeping box crosses
# the grid's rows.
video_moves() {
  local left=$1 top=$2 right=$3 bottom=$4 points=() x y first
  for y in $(seq $((top + 8)) $(((bottom - top) / 12)) $((bottom - 8))); do
    for x in $(seq $((left + 8)) $(((right - left) / 16)) $((right - 8))); do
      points+=("$x" "$y")
    done
  done
  first=$(pixel "${points[@]}")
  for _ in $(seq 1 60); do
    sleep 0.25
    [ "$(pixel "${points[@]}")" != "$first" ] && return 0
  done
  return 1
}
# Television with its control bar held up: the bar hides itself eight
# seconds after a touch, too soon to look at it on a busy machine, but a
# finger on the screen stops that timer. A finger is put on the video area
# (400, 240) until the bar (COLOUR at 20, 470) shows; while the video fills
# the screen the finger is lifted, which brings the bar back, and put down
# again. The finger stays down: lift it with `devctl release 400 240`.
hold_control_bar() {
  for _ in $(seq 1 10); do
    devctl press 400 240 >/dev/null
    for _ in $(seq 1 8); do
      [ "$(pixel 20 470)" = "$1" ] && return 0
      sleep 0.25
    done
    devctl release 400 240 >/dev/null
  done
  return 1
}
