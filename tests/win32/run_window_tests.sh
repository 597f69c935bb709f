#!/bin/bash
# The window back end's test programs (window_test.exe and the others of
# tests/win32) under Wine, on a Wine prefix and an Xvfb display of their
# own, both gone at exit. The programs come from KORVELIN_WIN32_BIN_DIR
# (default: the win32 preset's build/win32/bin).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
bin_dir=${KORVELIN_WIN32_BIN_DIR:-$source_dir/build/win32/bin}
programs=(window_test paint_test hotkey_test shellhook_test sound_test)

fail() {
  echo "run_window_tests: $*" >&2
  exit 1
}

for program in "${programs[@]}"; do
  [[ -f $bin_dir/$program.exe ]] || fail "no $bin_dir/$program.exe (build the win32 preset first)"
done
command -v wine >/dev/null || fail "wine is not installed"
command -v Xvfb >/dev/null || fail "Xvfb is not installed"

scratch=$(mktemp -d /tmp/korvelin-wine-window.XXXXXX)
xvfb_pid=
cleanup() {
  if [[ -d $scratch/prefix ]]; then
    WINEPREFIX=$scratch/prefix wineserver -k 2>/dev/null || true
  fi
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the pipe.
mkfifo "$scratch/displayfd"
Xvfb -displayfd 3 -screen 0 800x480x16 -nolisten tcp 3>"$scratch/displayfd" \
  >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
read -r -t 30 display <"$scratch/displayfd" || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
[[ -n $display ]] || fail "Xvfb gave no display number"

export DISPLAY=:$display
export WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers, no ALSA driver: nothing here needs them
# (without a sound card it fills stderr; the sound output is then none).
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d"
wineboot -i >"$scratch/wineboot.log" 2>&1 || fail "wineboot failed: $(tail -5 "$scratch/wineboot.log")"

# The unit's root, as a Wine drive path (Z: is the host's root here).
mkdir "$scratch/root"
export UNIT_ROOT="Z:${scratch//\//\\}\\root"

failed=()
for program in "${programs[@]}"; do
  echo "== $program"
  if ! timeout 120 wine "$bin_dir/$program.exe"; then
    failed+=("$program")
  fi
done

if ((${#failed[@]} > 0)); then
  fail "failed: ${failed[*]}"
fi
echo "run_window_tests: all ${#programs[@]} programs passed"
