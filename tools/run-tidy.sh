#!/usr/bin/env bash
# clang-tidy over every project source listed in the build's compilation database.
set -euo pipefail
build=${1:?usage: run-tidy.sh BUILD_DIR}
tidy=$(command -v clang-tidy || command -v clang-tidy-14)
git ls-files '*.cpp' | grep -v '^tests/fuzz/' | xargs -P "$(nproc)" -n 8 "$tidy" -p "$build" --quiet
