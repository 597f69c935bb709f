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
pixel() { devctl pixel "$1" "$2"; }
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
# A field of the player's line in the window list (class "#32770"), and the
# player's process id from it.
player_field() { devctl windows | awk -v f="$1" '$2 == "#32770" { print $f }'; }
player_pid() { player_field 9 | sed 's/.*\[\([0-9]*\)\]/\1/'; }
