#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz") and fuzzes each on its stored
# corpus, printing one summary line per target. Fails when a target finds a
# crash, a leak, a time-out or runs out of memory.
#
#   tools/run-fuzz.sh [--build-dir DIR] [--runs N] [target...]
#       What CI runs: each target for a fixed number of inputs (N, or the
#       target's own count below) from a fixed seed, starting from the stored
#       corpus alone, so the same code gives the same answer on every machine
#       (a slower one takes longer, it does not run fewer inputs).
#   tools/run-fuzz.sh --explore [--seconds N] [--build-dir DIR] [target...]
#       Exploration: fresh random seeds for N seconds (600 unless told) per
#       target, growing <build dir>/fuzz-work/<target> from one run to the
#       next. Not for CI. The seed of each run is in its log.
#
# A crashing input is kept as <build dir>/fuzz-artifacts/<target>-*; logs are
# in <build dir>/fuzz-logs/. Nothing is written into the repository.
set -uo pipefail
cd "$(dirname "$0")/.."

build_dir=build/fuzz
explore=0
seconds=600
runs=""
# Inputs per target in CI: about ten seconds each on two shared cores; the
# targets that write files through SQLite or the file store are slower, and
# so is the one that steps a whole window server through its socket.
default_runs=50000
declare -A target_runs=([registry_store]=6000 [settings_files]=20000 [window_server]=10000)
# Any fixed number: what matters is that it never changes between runs.
ci_seed=16
# Seconds one input may take before it counts as a hang. libFuzzer measures
# wall-clock time, and on a busy shared machine a process can wait that long
# for a core (an exploring run at nice 19 once reported a 3-byte input that
# takes a millisecond); every input here takes milliseconds, and a real hang
# never ends, so a generous limit loses nothing.
timeout=60
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --explore) explore=1; shift ;;
    --seconds) seconds="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    -*) echo "run-fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

cmake --preset fuzz -B "$build_dir" >/dev/null || exit 1
cmake --build "$build_dir" --parallel "$(nproc)" || exit 1

if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(grep -v '^$' "$build_dir/fuzz-targets.txt")
fi

# A fixed seed alone does not repeat a run: the addresses the comparisons
# feed back to the mutator must be the same too, so CI runs without address
# randomisation where the system lets it (and the corpus folder is not
# re-read on a timer, -reload=0).
repeatable=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  repeatable=(setarch "$(uname -m)" -R)
elif [ $explore -eq 0 ]; then
  echo "run-fuzz.sh: address randomisation cannot be turned off here; runs may differ" >&2
fi

failed=0
summary=()
for target in "${targets[@]}"; do
  program="$build_dir/bin/fuzz_$target"
  artifacts="$build_dir/fuzz-artifacts"
  log="$build_dir/fuzz-logs/$target.log"
  if [ $explore -eq 1 ]; then
    work="$build_dir/fuzz-work/$target"
    bound=(-max_total_time="$seconds")
    launch=()
  else
    # New inputs of a CI run are thrown away: the next run starts alike.
    work="$build_dir/fuzz-ci-work/$target"
    rm -rf "$work"
    bound=(-runs="${runs:-${target_runs[$target]:-$default_runs}}" -seed="$ci_seed" -reload=0)
    launch=("${repeatable[@]}")
  fi
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  options=("${bound[@]}" -timeout="$timeout" -rss_limit_mb=2048
           -print_final_stats=1 -artifact_prefix="$artifacts/$target-")
  if [ -f "tests/fuzz/$target.dict" ]; then
    options+=(-dict="tests/fuzz/$target.dict")
  fi
  started=$SECONDS
  "${launch[@]}" "$program" "${options[@]}" "$work" "tests/fuzz/corpus/$target" >"$log" 2>&1
  status=$?
  elapsed=$((SECONDS - started))
  done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  seed=$(sed -n 's/^INFO: Seed: *//p' "$log" | head -1)
  if [ $status -eq 0 ]; then
    line="fuzz $target: ok, ${done_runs:-?} runs in ${elapsed}s, coverage ${coverage:-?}, seed ${seed:-?}"
  else
    failed=1
    artifact=$(grep -o "$artifacts/$target-[^ ]*" "$log" | tail -1)
    reason=$(grep -m1 -o 'ERROR: [A-Za-z]*: [^(]*\|ERROR: libFuzzer: [^(]*\|SUMMARY: [^ ]* [^ ]*' "$log" | head -1)
    line="fuzz $target: FAILED (${reason:-exit $status}), seed ${seed:-?}, input ${artifact:-none}, log $log"
  fi
  echo "$line"
  summary+=("$line")
done
if [ $explore -eq 0 ]; then
  rm -rf "$build_dir/fuzz-ci-work"
fi

echo "---- fuzzing summary ----"
printf '%s\n' "${summary[@]}"
exit $failed
