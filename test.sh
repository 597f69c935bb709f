#!/usr/bin/env bash
# Installs what is missing, builds the test build (sanitizers on) and the
# Win32 build (for the tests that run the unit on Wine), fuzzes every target
# for a fixed number of inputs from a fixed seed, then runs every test with
# CTest (which also replays every stored fuzz input). Nothing here
# is random: the same code gives the same answer. CTest's summary comes last,
# and the run fails if either part failed.
set -euo pipefail
cd "$(dirname "$0")"

# Through sudo the build folder would become root's, which the user's next
# build cannot write. Root itself (a container, a CI machine) is fine.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  echo "test.sh: run it as $SUDO_USER, without sudo: it asks for sudo only to install packages." >&2
  exit 2
fi

tools/install-deps.sh
cmake --preset test >/dev/null
cmake --build --preset test --parallel "$(nproc)"
cmake --preset win32 >/dev/null
cmake --build --preset win32 --parallel "$(nproc)"

# Every fuzz target from its stored corpus; a crash fails the run. Exploring
# with fresh seeds is tools/run-fuzz.sh --explore, never part of CI.
fuzz_status=0
tools/run-fuzz.sh || fuzz_status=$?

ctest --preset test --parallel "$(nproc)"
if [ "$fuzz_status" -ne 0 ]; then
  echo "The fuzz run failed (see its summary above)." >&2
  exit "$fuzz_status"
fi
