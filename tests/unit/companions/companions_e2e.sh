#!/usr/bin/env bash
# The companion programs end to end: a headless unit with the device shell,
# the navigation application and the FM transmitter program, driven with
# devctl as a person would, checked through the system log, the flash files,
# the registry and screen pixels.
#
# The unit runs from a copy of the program folder without the player and the
# middleware simulator, so that what is checked here is the companions' own
# behaviour whatever state the player is in; the player's side has its own
# end-to-end test.
set -euo pipefail
. "$(dirname "$0")/../../support/unit_e2e.sh" companions
programs="$root.bin"
mkdir -p "$programs"
for program in devctl windowserver shellsim navisim fmtx; do
  cp "$bin/$program" "$programs/"
done
if [ -d "$bin/resources" ]; then ln -s "$bin/resources" "$programs/resources"; fi
devctl() { "$programs/devctl" --root "$root" "$@"; }
cleanup() {
  devctl down >/dev/null 2>&1 || true
  rm -rf "$root" "$programs"
}
flash_bytes() { od -An -tx1 "$root/NAND FLASH/$1" | tr -d ' \n'; }

# Colours as the RGB565 screen gives them back (0xBBGGRR).
car=0x2110D6          # RGB(0xD0, 0x10, 0x20)
covered=0x292021      # RGB(0x20, 0x20, 0x28)
shell_back=0x000439   # RGB(0x38, 0x06, 0x04)
box_frame=0x1082F7    # RGB(0xF0, 0x80, 0x10)

# devctl up starts the shell and then the navigation application from its
# storage-card path, each once the one before has its window.
devctl up --headless >/dev/null
wait_log '^shellsim: ready'
wait_log '^navisim: ready'
wait_log '^navisim: post MMS_MSG_BROADCAST 1015 0'
devctl windows | grep -q '"Vornhalle"' || fail "no shell window"
devctl windows | grep -q '"Orlu"' || fail "no navigation window"

# The map is in front of the shell and moves on its own.
[ "$(devctl pixel 400 220)" = "$car" ] || fail "car arrow: $(devctl pixel 400 220)"
screen_moves "$root/map.png" || fail "the map did not move"

# The player's screen-area notices: the map keeps to the uncovered part.
devctl copydata title:Orlu 1036 >/dev/null
wait_log '^navisim: screen area 1036 covered 400,0-800,480'
[ "$(devctl pixel 200 220)" = "$car" ] || fail "car beside PIP kind 1: $(devctl pixel 200 220)"
[ "$(devctl pixel 600 20)" = "$covered" ] || fail "covered part: $(devctl pixel 600 20)"
devctl copydata title:Orlu 1037 >/dev/null
[ "$(devctl pixel 100 220)" = "$car" ] || fail "car beside PIP kind 2: $(devctl pixel 100 220)"
devctl copydata title:Orlu 1038 >/dev/null
[ "$(devctl pixel 400 220)" = "$car" ] || fail "car after 1038: $(devctl pixel 400 220)"
[ "$(devctl pixel 600 20)" != "$covered" ] || fail "still drawn as covered after 1038"

# The navigation application's requests.
devctl post title:Orlu NAVISIM_ASK_PIP
wait_log '^navisim: post MMS_MSG_BROADCAST 1008 0'
devctl post title:Orlu NAVISIM_TAKE_SCREEN
wait_log '^navisim: post MMS_MSG_BROADCAST 1010 2'
devctl post title:Orlu NAVISIM_NAVI_EX 1
wait_log '^navisim: post WM_NAVI_EX 1 0'

# The shell takes the screen.
devctl post title:Vornhalle SHELLSIM_HIDE
wait_log '^shellsim: post WM_SH_MODE 0 0'
[ "$(devctl pixel 5 300)" = "$shell_back" ] || fail "shell home screen: $(devctl pixel 5 300)"

# Volume and mute, through messages and through a touch.
devctl post title:Vornhalle SHELLSIM_VOLUME 7
wait_log '^shellsim: post WM_SH_VOLSET 7 0'
devctl reg get 'HKCU\Software\Shell' volume | grep -q '^REG_DWORD 7 ' || fail "registry volume"
devctl tap 694 227   # the mute button
wait_log '^shellsim: post WM_SH_VOLSET 7 1'
devctl reg get 'HKCU\Software\Shell' 'mute state' | grep -q '^REG_DWORD 1 ' || fail "mute state"

# Phone and the message box.
devctl post title:Vornhalle SHELLSIM_RING 1
wait_log '^shellsim: post WM_SH_BT_RING 1 0'
devctl post title:Vornhalle SHELLSIM_RING 0
wait_log '^shellsim: post WM_SH_BT_RING 0 0'
devctl post title:Vornhalle SHELLSIM_MSGBOX 1
wait_log '^shellsim: post WM_SH_MSGSTART 0 0'
[ "$(devctl pixel 201 151)" = "$box_frame" ] || fail "message box: $(devctl pixel 201 151)"
devctl tap 300 200
wait_log '^shellsim: post WM_SH_MSGCLOSE 0 0'
[ "$(devctl pixel 201 151)" = "$shell_back" ] || fail "message box still shown"

# The FM transmitter: the shell's settings, then the program at its device path.
devctl post title:Vornhalle SHELLSIM_FMT_SPEAKER 0
wait_log '^shellsim: post WM_FMT_MODE 1 0'
[ "$(flash_bytes Fmt_Shell2.dat)" = "00000000" ] || fail "speaker file: $(flash_bytes Fmt_Shell2.dat)"
fmt="$root/NAND FLASH/Ex/fmt.exe"
UNIT_ROOT=$root "$fmt" 1 2>/dev/null || fail "fmt.exe 1 failed"
[ "$(flash_bytes Fmt_Shell.dat)" = "00000000" ] || fail "mode file after 1: $(flash_bytes Fmt_Shell.dat)"
wait_log '^shellsim: post WM_FMT_MODE 0 0'
UNIT_ROOT=$root "$fmt" 2 2>/dev/null || fail "fmt.exe 2 failed"
[ "$(flash_bytes Fmt_Shell.dat)" = "01000000" ] || fail "mode file after 2: $(flash_bytes Fmt_Shell.dat)"
wait_log '^shellsim: post WM_FMT_MODE 1 0'
status=0
UNIT_ROOT=$root "$fmt" 7 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "fmt.exe 7 ended with $status"
[ "$(flash_bytes Fmt_Shell.dat)" = "01000000" ] || fail "a bad parameter changed the mode file"

# Without a player in this unit, starting it is tried and the failure logged.
devctl post title:Vornhalle SHELLSIM_START_PIP
wait_log '^shellsim: launch korvelin 1 failed'

# The navigation application closes and says so.
devctl post title:Orlu NAVISIM_CLOSE
wait_log '^navisim: post MMS_MSG_BROADCAST 1005 0'
for _ in $(seq 50); do
  devctl windows | grep -q '"Orlu"' || break
  sleep 0.1
done
[ "$(devctl windows | grep -c '"Orlu"' || true)" -eq 0 ] || fail "the navigation window is still there"
navi=$(awk '$1 == "navisim" { print $2 }' "$root/run/unit.pids")
for _ in $(seq 50); do kill -0 "$navi" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$navi" 2>/dev/null; then fail "the navigation application did not end"; fi

devctl down >/dev/null
if devctl windows >/dev/null 2>&1; then fail "the unit is still up"; fi
echo "companions end to end: all checks passed"
