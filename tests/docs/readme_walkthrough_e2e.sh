#!/usr/bin/env bash
# The README's first hour, as a newcomer types it. The commands of the
# README's blocks marked "<!-- walkthrough -->" run as written, one after
# another in one shell, in a stand-in checkout: run.sh and the dependency
# installer as they are, build/release/bin this build's programs, the
# scenarios of the source tree. HOME is a scratch folder, so the default
# device root is the README's ~/.local/state/korvelin/unit. The block marked
# "<!-- walkthrough: terminal 1 -->" runs in the background, as the README
# starts it in a terminal of its own, with a cmake that does nothing: the
# programs are built already.
#
# The lines the README shows under a command must each match a line of its
# output, in order, with others allowed between them: numbers and 0x values
# may differ, runs of spaces may be longer or shorter, leading and trailing
# spaces do not count, /home/you is HOME, and "..." stands for any lines.
# A command that fails fails the test.
# No pipefail: the commands run as in a person's shell, where `... | head`
# is fine.
set -eu
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
bin=${KORVELIN_BIN_DIR:?}
readme=$source_dir/README.md
scratch=$(mktemp -d /tmp/korvelin-walkthrough-XXXXXX)
checkout=$scratch/korvelin
export HOME=$scratch/home/you
unset XDG_STATE_HOME UNIT_ROOT DISPLAY WAYLAND_DISPLAY MIDSIM_SCENARIO MIDSIM_EMPTY_STORE
terminal1=
cleanup() {
  # Every unit the walkthrough started, wherever its root is.
  find "$HOME" -name unit.pids -path '*/run/*' 2>/dev/null | while read -r pids; do
    "$bin/devctl" --root "$(dirname "$(dirname "$pids")")" down >/dev/null 2>&1 || true
  done
  if [ -n "$terminal1" ]; then kill "$terminal1" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
# On a failure, the end of each unit's log tells what the unit was doing.
fail() {
  find "$HOME" -name system.log 2>/dev/null | while read -r log; do
    echo "--- the end of $log:" >&2
    tail -n 25 "$log" >&2
  done
  echo "FAIL: $*" >&2
  exit 1
}

mkdir -p "$HOME" "$checkout/tools" "$checkout/build/release" "$checkout/unit/midsim" \
  "$scratch/stubs" "$scratch/steps"
cp "$source_dir/run.sh" "$checkout/"
cp "$source_dir/tools/install-deps.sh" "$checkout/tools/"
ln -s "$bin" "$checkout/build/release/bin"
ln -s "$source_dir/unit/midsim/scenarios" "$checkout/unit/midsim/scenarios"
printf '#!/bin/sh\nexit 0\n' > "$scratch/stubs/cmake"
chmod +x "$scratch/stubs/cmake"

# The README's walkthrough as records: "B terminal1|main" opens a block,
# "C command" is a command, "E line" a line of its expected output. A
# marker counts only on the line right before a block's opening fence.
records=$scratch/records
awk '
  inblock && /^```/ { inblock = 0; next }
  inblock && /^\$ / { print "C " substr($0, 3); next }
  inblock { print "E " $0; next }
  mark != "" { if (/^```/) { inblock = 1; print "B " mark } mark = ""; next }
  /^<!-- walkthrough -->$/ { mark = "main"; next }
  /^<!-- walkthrough: terminal 1 -->$/ { mark = "terminal1"; next }
' "$readme" > "$records"
grep -q '^B terminal1$' "$records" || fail "the README has no terminal 1 block"
[ "$(grep -c '^C ' "$records")" -ge 10 ] || fail "the README's walkthrough has too few commands"

# An expected line as an extended regular expression for a whole output line.
escape() { sed -e 's/[][\.*^$(){}+?|]/\\&/g'; }
home_re=$(printf '%s' "$HOME" | escape)
to_regex() {
  printf '%s' "$1" | sed -E -e 's/^[[:space:]]+//' -e 's/[[:space:]]+$//' | escape | sed -E \
    -e 's#/home/you#@HOME@#g' -e 's/\b0x[0-9a-fA-F]+/@HEX@/g' -e 's/[0-9]+/@NUM@/g' \
    -e 's/ +/@SP@/g' -e 's/@HEX@/0x[0-9a-fA-F]+/g' -e 's/@NUM@/[0-9]+/g' -e 's/@SP@/ +/g' \
    -e "s#@HOME@#$home_re#g"
}
# Checks that the expected lines (file $1) match lines of the output (file
# $2) in order; prints the first that does not and fails.
check_output() {
  local expected=$1 output=$2 line regex got
  local -a lines=()
  mapfile -t lines < <(sed -E -e 's/^[[:space:]]+//' -e 's/[[:space:]]+$//' "$output")
  local at=0
  while IFS= read -r line; do
    [ "$(printf '%s' "$line" | sed -E 's/^[[:space:]]+|[[:space:]]+$//g')" = "..." ] && continue
    regex=$(to_regex "$line")
    while [ "$at" -lt "${#lines[@]}" ]; do
      got=${lines[$at]}
      at=$((at + 1))
      if [[ $got =~ ^${regex}$ ]]; then continue 2; fi
    done
    echo "expected a line like: $line" >&2
    echo "--- output:" >&2
    cat "$output" >&2
    return 1
  done < "$expected"
}
# Whether any line of the output matches the expected line $1.
output_has() {
  local regex
  regex=$(to_regex "$1")
  sed -E -e 's/^[[:space:]]+//' -e 's/[[:space:]]+$//' "$2" | grep -Eq "^${regex}$"
}

# The steps: step N's command in steps/N.command, its expected lines in
# steps/N.expected, its block in steps/N.block.
count=0
block=
while IFS= read -r record; do
  case "$record" in
    "B "*) block=${record#B } ;;
    "C "*)
      count=$((count + 1))
      printf '%s\n' "${record#C }" > "$scratch/steps/$count.command"
      printf '%s\n' "$block" > "$scratch/steps/$count.block"
      : > "$scratch/steps/$count.expected" ;;
    "E "*) [ "$count" -gt 0 ] && printf '%s\n' "${record#E }" >> "$scratch/steps/$count.expected" ;;
  esac
done < "$records"

cd "$checkout"
background=()
for step in $(seq 1 "$count"); do
  command=$(cat "$scratch/steps/$step.command")
  expected=$scratch/steps/$step.expected
  output=$scratch/steps/$step.output
  if [ "$(cat "$scratch/steps/$step.block")" = terminal1 ]; then
    # Its own terminal: in the background, until its first expected line
    # (the unit is up) shows; the rest is checked once the walkthrough ends.
    PATH="$scratch/stubs:$PATH" bash -c "$command" > "$output" 2>&1 &
    terminal1=$!
    background+=("$step")
    first=$(grep -v -x '[[:space:]]*\.\.\.[[:space:]]*' "$expected" | head -n 1)
    for _ in $(seq 1 600); do
      if [ -n "$first" ] && output_has "$first" "$output"; then break; fi
      kill -0 "$terminal1" 2>/dev/null || { cat "$output" >&2; fail "$command ended early"; }
      sleep 0.2
    done
    output_has "$first" "$output" || { cat "$output" >&2; fail "$command: no line like: $first"; }
    continue
  fi
  if ! eval "$command" > "$output" 2>&1; then
    cat "$output" >&2
    fail "the walkthrough's command failed: $command"
  fi
  check_output "$expected" "$output" || fail "the walkthrough's command printed otherwise: $command"
done

# The first terminal's command ends with the unit it started.
for _ in $(seq 1 300); do
  kill -0 "$terminal1" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$terminal1" 2>/dev/null && fail "./run.sh did not end with its unit"
wait "$terminal1" || fail "./run.sh ended with status $?"
terminal1=
for step in "${background[@]}"; do
  check_output "$scratch/steps/$step.expected" "$scratch/steps/$step.output" ||
    fail "the walkthrough's first terminal printed otherwise: $(cat "$scratch/steps/$step.command")"
done
echo "README walkthrough: $count commands as written, all checks passed"
