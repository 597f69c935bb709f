#!/usr/bin/env bash
# Installs what is missing, builds the test build (sanitizers on) and runs
# every test with CTest.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake --preset test >/dev/null
cmake --build --preset test --parallel "$(nproc)"
ctest --preset test --parallel "$(nproc)"
