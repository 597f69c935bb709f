#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz") and runs each for a bounded time on
# its seed corpus, printing one summary line per target. Fails when a target
# finds a crash, a leak, a time-out or runs out of memory.
#
#   tools/run-fuzz.sh [--build-dir DIR] [--seconds N] [target...]
#
# New inputs the fuzzers find go to <build dir>/fuzz-work/<target>, never into
# the repository; a crashing input is kept as <build dir>/fuzz-artifacts/<target>-*.
set -uo pipefail
cd "$(dirname "$0")/.."

build_dir=build/fuzz
seconds=20
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

cmake --preset fuzz -B "$build_dir" >/dev/null || exit 1
cmake --build "$build_dir" --parallel "$(nproc)" || exit 1

if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(grep -v '^$' "$build_dir/fuzz-targets.txt")
fi

failed=0
summary=()
for target in "${targets[@]}"; do
  program="$build_dir/bin/fuzz_$target"
  work="$build_dir/fuzz-work/$target"
  artifacts="$build_dir/fuzz-artifacts"
  log="$build_dir/fuzz-logs/$target.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
           -print_final_stats=1 -artifact_prefix="$artifacts/$target-")
  if [ -f "tests/fuzz/$target.dict" ]; then
    options+=(-dict="tests/fuzz/$target.dict")
  fi
  "$program" "${options[@]}" "$work" "tests/fuzz/corpus/$target" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  if [ $status -eq 0 ]; then
    line="fuzz $target: ok, ${runs:-?} runs in ${seconds}s, coverage ${coverage:-?}"
  else
    failed=1
    artifact=$(grep -o "$artifacts/$target-[^ ]*" "$log" | tail -1)
    reason=$(grep -m1 -o 'ERROR: [A-Za-z]*: [^(]*\|ERROR: libFuzzer: [^(]*\|SUMMARY: [^ ]* [^ ]*' "$log" | head -1)
    line="fuzz $target: FAILED (${reason:-exit $status}), input ${artifact:-none}, log $log"
  fi
  echo "$line"
  summary+=("$line")
done

echo "---- fuzzing summary ----"
printf '%s\n' "${summary[@]}"
exit $failed
