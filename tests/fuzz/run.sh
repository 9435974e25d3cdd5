#!/usr/bin/env bash
# The long fuzz runs: builds the fuzz targets (clang, sanitizers) in build-sanitize/, the folder
# of the test command's sanitizer build, and runs each target for at least EXECUTIONS inputs
# (default 10,000,000), split over parallel jobs, starting from its seed corpus and what earlier
# runs added. Prints each target's executions, time and crashes. Findings (crash-*, oom-*,
# timeout-* files) and the grown corpus stay in build-sanitize/fuzz-runs/<target>/.
# Usage: tests/fuzz/run.sh [EXECUTIONS]
#   TARGETS="a b" only these targets (names as in fuzz_<name>; default: all)
#   JOBS=n        parallel jobs per target (default: the number of processors)
#   MAX_TIME=s    stop each target after s seconds even short of EXECUTIONS (the figures printed
#                 are what ran)
set -euo pipefail
executions=${1:-10000000}
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build-sanitize"
jobs=${JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTALLIBOX_FUZZ=ON >/dev/null
targets=${TARGETS:-$(sed -n 's/^set(FUZZ_TARGETS \(.*\))$/\1/p' "$here/CMakeLists.txt")}
cmake --build "$build" -j "$jobs" --target $(printf 'fuzz_%s ' $targets)

export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
per_job=$(( (executions + jobs - 1) / jobs ))
summary=()
status=0
for what in $targets; do
  work="$build/fuzz-runs/$what"
  mkdir -p "$work/corpus"
  rm -f "$work"/fuzz-*.log
  printf 'Client, "A"' >"$work/one"
  : >"$work/empty"
  options=(-runs="$per_job" -rss_limit_mb=1024 -timeout=10 -print_final_stats=1
           -artifact_prefix="$work/")
  if [ -f "$here/$what.dict" ]; then options+=(-dict="$here/$what.dict"); fi
  if [ -n "${MAX_TIME:-}" ]; then options+=(-max_total_time="$MAX_TIME"); fi
  echo "== fuzz_$what: $jobs job(s) of $per_job inputs"
  start=$(date +%s)
  pids=()
  for ((j = 0; j < jobs; j++)); do
    (cd "$work" && exec "$build/tests/fuzz/fuzz_$what" "${options[@]}" -seed=$((j + 1)) \
       "$work/corpus" "$here/corpus/$what" >"$work/fuzz-$j.log" 2>&1) &
    pids+=($!)
  done
  failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
  seconds=$(( $(date +%s) - start ))
  done_runs=$(cat "$work"/fuzz-*.log | sed -n 's/^stat::number_of_executed_units: *//p' |
              awk '{ s += $1 } END { print s + 0 }')
  findings=$(find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'oom-*' -o -name 'timeout-*' \
             -o -name 'leak-*' \) | wc -l)
  line="fuzz_$what: $done_runs executions in ${seconds}s, $failed failed job(s), $findings finding(s)"
  echo "$line"
  summary+=("$line")
  if [ "$failed" -ne 0 ] || [ "$findings" -ne 0 ]; then
    status=1
    grep -h -A3 -E 'ERROR: (libFuzzer|AddressSanitizer)|runtime error' "$work"/fuzz-*.log | head -20 || true
  fi
done
echo
printf '%s\n' "${summary[@]}"
exit "$status"
