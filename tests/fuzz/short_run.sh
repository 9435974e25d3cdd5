#!/usr/bin/env bash
# A short, repeatable run of one fuzz target: a fixed number of inputs from a fixed random seed,
# starting from its seed inputs. New inputs go to a fresh folder, never into the seed corpus.
# Usage: short_run.sh BINARY WHAT RUNS WORK_FOLDER
set -euo pipefail
binary=$1 what=$2 runs=$3 work=$4
here="$(cd "$(dirname "$0")" && pwd)"

rm -rf "$work"
mkdir -p "$work/corpus"
# The files that the profile target's inputs name in [Form External].
printf 'Client, "A"' >"$work/one"
: >"$work/empty"
options=(-seed=1 -runs="$runs" -rss_limit_mb=1024 -timeout=10 -print_final_stats=1
         -artifact_prefix="$work/")
if [ -f "$here/$what.dict" ]; then options+=(-dict="$here/$what.dict"); fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
cd "$work"
"$binary" "${options[@]}" "$work/corpus" "$here/corpus/$what"
