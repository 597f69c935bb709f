#!/usr/bin/env bash
# Installs what is missing, builds the unit and the player, prepares the
# device root and starts the emulated unit. Stays until the unit is closed.
#
#   ./run.sh [--headless] [--root DIR]
set -euo pipefail
cd "$(dirname "$0")"

# Through sudo the build folder would become root's, which the user's next
# build cannot write, and the unit would run as root, out of the user's reach.
# Root itself (a container, a CI machine) is fine.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  echo "run.sh: run it as $SUDO_USER, without sudo: it asks for sudo only to install packages." >&2
  exit 2
fi

headless=0
root_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --headless) headless=1 ;;
    --root) [ $# -ge 2 ] || { echo "run.sh: --root needs a folder" >&2; exit 2; }
            root_args=(--root "$2"); shift ;;
    --root=*) root_args=(--root "${1#--root=}") ;;
    -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --parallel "$(nproc)"

bin=build/release/bin
up_args=("${root_args[@]}")
[ "$headless" -eq 1 ] && up_args+=(--headless)
exec "$bin/devctl" up --foreground "${up_args[@]}"
