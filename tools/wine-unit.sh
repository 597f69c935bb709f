#!/usr/bin/env bash
# The emulated unit on Wine: the Win32 build of the player and of the unit's
# programs, with Wine's window system, kernel objects, registry and GDI in
# place of ours.
#
#   tools/wine-unit.sh up [--root DIR] [--display :N] [--no-player]
#   tools/wine-unit.sh down [--root DIR]
#
# up builds the win32 preset where its programs are missing, gives the unit
# a Wine prefix of its own (<root>/run/wine-prefix, linked from a template
# made once under build/wine/), maps the device root as drive U: and the
# programs' folder as drive P: (no drive reaches the host's /), starts Xvfb
# at 800 x 480 x 16 unless --display names a display, then the middleware
# simulator, the shell, the map and the player, each once the one before
# has its window. devctl reaches the unit as any other: devctl --root DIR ...
# (it finds <root>/run/wine-unit.env). down closes the player through its
# own exit, then ends the prefix's processes and the Xvfb it started.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

command="${1:-}"
[ $# -gt 0 ] && shift
root="${UNIT_ROOT:-${XDG_STATE_HOME:-$HOME/.local/state}/korvelin/wine-unit}"
display=""
start_player=1
while [ $# -gt 0 ]; do
  case "$1" in
    --root) [ $# -ge 2 ] || { echo "wine-unit.sh: --root needs a folder" >&2; exit 2; }
            root="$2"; shift ;;
    --root=*) root="${1#--root=}" ;;
    --display) [ $# -ge 2 ] || { echo "wine-unit.sh: --display needs :N" >&2; exit 2; }
               display="$2"; shift ;;
    --headless) ;;  # it always is, unless --display names one
    --no-player) start_player=0 ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "wine-unit.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
case "$command" in up|down) ;; *) sed -n '2,18p' "$0" >&2; exit 2 ;; esac

bin="${KORVELIN_WIN32_BIN_DIR:-$here/build/win32/bin}"
template="${KORVELIN_WINE_TEMPLATE:-$here/build/wine/prefix}"
mkdir -p "$root"
root="$(cd "$root" && pwd)"
run="$root/run"
envfile="$run/wine-unit.env"

export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"

# How long each program may take to show its window before the next starts.
window_timeout_s=30

log() { printf '%s\n' "$*"; }
fail() { printf 'wine-unit.sh: %s\n' "$*" >&2; exit 1; }

devctl_exe() {
  # The unit's devctl.exe, from the programs' drive.
  wine 'P:\devctl.exe' "$@"
}

make_template() {
  [ -f "$template/system.reg" ] && return 0
  log "Making the Wine prefix template (once, about 15 s): $template"
  rm -rf "$template.new"
  mkdir -p "$(dirname "$template")"
  WINEPREFIX="$template.new" wineboot -i >/dev/null 2>&1 || true
  WINEPREFIX="$template.new" wineserver -w
  [ -f "$template.new/system.reg" ] || fail "wineboot made no prefix in $template.new"
  # The unit's Korean font, where Wine's font list looks.
  cp /usr/share/fonts/truetype/nanum/NanumGothic*.ttf \
     /usr/share/fonts/truetype/nanum/NanumBarunGothic*.ttf \
     "$template.new/drive_c/windows/Fonts/" 2>/dev/null || true
  # No crash dialog waiting for a click nobody gives; no window decorations
  # or window manager hints on the unit's screen.
  WINEPREFIX="$template.new" wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog \
    /t REG_DWORD /d 0 /f >/dev/null 2>&1
  WINEPREFIX="$template.new" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated \
    /t REG_SZ /d N /f >/dev/null 2>&1
  WINEPREFIX="$template.new" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed \
    /t REG_SZ /d N /f >/dev/null 2>&1
  WINEPREFIX="$template.new" wineserver -w
  mv "$template.new" "$template"
}

# The unit's own prefix: the template's files linked, its registry copied
# (wineserver writes the registry files anew, which would reach the template
# through a link).
make_unit_prefix() {
  local prefix="$1"
  rm -rf "$prefix"
  cp -al "$template" "$prefix" 2>/dev/null || cp -a "$template" "$prefix"
  local reg
  for reg in system.reg user.reg userdef.reg; do
    [ -f "$template/$reg" ] && cp --remove-destination "$template/$reg" "$prefix/$reg"
  done
  rm -f "$prefix/dosdevices/"*
  ln -s ../drive_c "$prefix/dosdevices/c:"
  ln -s "$root" "$prefix/dosdevices/u:"
  ln -s "$bin" "$prefix/dosdevices/p:"
  # A scenario of the caller's (MIDSIM_SCENARIO, a host path) with the
  # media and slides beside it: its folder is drive S:.
  if [ -n "${MIDSIM_SCENARIO:-}" ]; then
    ln -s "$(cd "$(dirname "$MIDSIM_SCENARIO")" && pwd)" "$prefix/dosdevices/s:"
    export MIDSIM_SCENARIO="S:\\$(basename "$MIDSIM_SCENARIO")"
  fi
}

# Xvfb at the unit's size on a display number it picks itself (written to
# a pipe once it listens); sets `display`.
start_xvfb() {
  rm -f "$run/xvfb.fd"
  mkfifo "$run/xvfb.fd"
  Xvfb -displayfd 3 -screen 0 800x480x16 -nolisten tcp 3>"$run/xvfb.fd" \
    </dev/null >"$run/xvfb.log" 2>&1 &
  echo $! >"$run/xvfb.pid"
  local number=""
  read -r -t 30 number <"$run/xvfb.fd" || true
  rm -f "$run/xvfb.fd"
  [ -n "$number" ] || fail "Xvfb did not start (see $run/xvfb.log)"
  display=":$number"
}

# Waits until a window of CLASS exists; false when PID ended first or time ran out.
wait_for_window() {
  local class="$1" pid="$2" deadline=$((SECONDS + window_timeout_s))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if devctl_exe windows 2>/dev/null | awk -v c="$class" '$2 == c { found = 1 } END { exit !found }'; then
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

start_program() {
  local name="$1" path="$2" class="$3"
  wine "$path" </dev/null >>"$run/$name.log" 2>&1 &
  local pid=$!
  echo "$name $pid" >>"$run/unit.pids"
  if ! wait_for_window "$class" "$pid"; then
    if kill -0 "$pid" 2>/dev/null; then
      echo "wine-unit.sh: $name made no window within $window_timeout_s s; see $run/$name.log" >&2
    else
      echo "wine-unit.sh: $name ended before it made a window; see $run/$name.log" >&2
    fi
  fi
}

prepare_root() {
  mkdir -p "$root/NAND FLASH/Ex" "$root/ResidentFlash" "$root/Storage Card/Wendmap_Orlu/Bin" \
    "$root/Windows" "$run"
  chmod 0700 "$root" "$run"
  # The programs that live at device paths, as on the unit.
  cp -f "$bin/midsim.exe" "$root/ResidentFlash/tdmb_mid_e.exe"
  cp -f "$bin/midsim_default.json" "$root/ResidentFlash/"
  cp -f "$bin/navisim.exe" "$root/Storage Card/Wendmap_Orlu/Bin/Orlu_CAV.exe"
  cp -f "$bin/fmtx.exe" "$root/NAND FLASH/Ex/fmt.exe"
}

# KEY=VALUE lines, read by devctl too: no quoting.
read_env() {
  local key value
  while IFS='=' read -r key value; do
    case "$key" in
      WINEPREFIX|DISPLAY|WINE_UNIT_BIN|WINE_UNIT_OWN_DISPLAY|WINE_UNIT_PLAYER_PID)
        printf -v "$key" '%s' "$value" ;;
    esac
  done <"$envfile"
}

up() {
  if [ -f "$envfile" ]; then
    read_env
    if [ -n "${WINE_UNIT_PLAYER_PID:-}" ] && kill -0 "$WINE_UNIT_PLAYER_PID" 2>/dev/null; then
      log "The unit at $root is already up."
      exit 0
    fi
    down >/dev/null
  fi
  if [ ! -f "$bin/korvelin.exe" ] || [ ! -f "$bin/devctl.exe" ]; then
    (cd "$here" && cmake --preset win32 >/dev/null && cmake --build --preset win32 --parallel "$(nproc)")
  fi
  make_template
  prepare_root
  rm -f "$run/unit.pids" "$envfile"
  export WINEPREFIX="$run/wine-prefix"
  make_unit_prefix "$WINEPREFIX"
  local own_display=0
  if [ -z "$display" ]; then
    start_xvfb
    own_display=1
    # Headless, without a sound card: ALSA would only fill the logs.
    export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv=d"
  fi
  export DISPLAY="$display"
  export UNIT_ROOT='U:\'
  wineserver -p </dev/null >/dev/null 2>&1
  devctl_exe prepare-root >>"$run/devctl.log" 2>&1 || fail "cannot prepare the root (see $run/devctl.log)"
  {
    printf 'WINEPREFIX=%s\n' "$WINEPREFIX"
    printf 'DISPLAY=%s\n' "$DISPLAY"
    printf 'WINE_UNIT_BIN=%s\n' "$bin"
    printf 'WINE_UNIT_OWN_DISPLAY=%s\n' "$own_display"
  } >"$envfile"
  start_program tdmb_mid_e 'U:\ResidentFlash\tdmb_mid_e.exe' TDMB_MID
  start_program shellsim 'P:\shellsim.exe' VornhalleShell
  start_program navisim 'U:\Storage Card\Wendmap_Orlu\Bin\Orlu_CAV.exe' OrluMap
  if [ "$start_player" -eq 1 ]; then
    start_program korvelin 'P:\korvelin.exe' '#32770'
    printf 'WINE_UNIT_PLAYER_PID=%s\n' "$(awk '$1 == "korvelin" { p = $2 } END { print p }' "$run/unit.pids")" >>"$envfile"
  fi
  log "The unit at $root is up (Wine, display $DISPLAY)."
  log "Reach it with devctl, for example:"
  log "  devctl --root '$root' windows"
  log "  devctl --root '$root' screenshot screen.png"
}

down() {
  [ -f "$envfile" ] || { log "No Wine unit runs at $root."; return 0; }
  read_env
  export WINEPREFIX DISPLAY
  # The player first, through its own exit, as on the unit.
  if devctl_exe post 'class:#32770' 0x0010 >/dev/null 2>&1; then
    local pid="${WINE_UNIT_PLAYER_PID:-}" waited=0
    while [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 50 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
  fi
  wineserver -k || true
  wineserver -w || true
  if [ "${WINE_UNIT_OWN_DISPLAY:-0}" = 1 ] && [ -f "$run/xvfb.pid" ]; then
    kill "$(cat "$run/xvfb.pid")" 2>/dev/null || true
    rm -f "$run/xvfb.pid"
  fi
  rm -f "$envfile" "$run/unit.pids"
  log "The unit at $root is down."
}

"$command"
