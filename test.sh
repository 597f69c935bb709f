#!/usr/bin/env bash
# Installs what is missing, builds the test build (sanitizers on), runs
# every test with CTest, then runs the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake --preset test >/dev/null
cmake --build --preset test --parallel "$(nproc)"
ctest --preset test --parallel "$(nproc)"

# Then every fuzz target for a bounded time (about 20 seconds each) on its
# corpus; a crash fails the run.
tools/run-fuzz.sh --seconds 20
