#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test: the C++ unit,
# request, server and stress tests, the request and server tests again on PostgreSQL (a private
# cluster that the tests start and stop), the readers of request texts and the server again under
# the sanitizers with short fuzz runs, the browser scripts' tests, then the browser tests
# (Playwright driving Chromium).
#
# --full: the sanitizer build runs every C++ test, not only the readers and the server (ctest
# labels unit, server and fuzz). CI runs this.
set -euo pipefail
sanitized_target=(--target tallibox_everyday_tests)
sanitized_tests=(-L 'unit|server|fuzz')
case "${1:-}" in
  "") ;;
  --full) sanitized_target=(); sanitized_tests=() ;;
  *) echo "usage: scripts/test.sh [--full]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
# The PostgreSQL tests start a private cluster for each build folder and stop it when they end;
# one left by an interrupted run is stopped here, whatever the outcome.
root=$(pwd)
stop_clusters() {
  local status=$?
  for build in build build-sanitize; do
    bash "$root/tests/postgres/cluster.sh" stop "$root/$build/tests/postgres" || true
  done
  exit "$status"
}
trap stop_clusters EXIT
bash scripts/install-deps.sh --test
bash scripts/build.sh -DTALLIBOX_WERROR=ON -DBUILD_TESTING=ON
# Most tests spend their time waiting for the programs they start, for sockets and for timers:
# twice as many run at once as there are cores. Each has its own folders and ports.
test_jobs=$((2 * $(nproc)))
ctest --test-dir build --output-on-failure -j "$test_jobs"

# The C++ tests again in a second build, with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (a finding fails its test), plus a short run of each fuzz target.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTALLIBOX_WERROR=ON \
      -DBUILD_TESTING=ON -DTALLIBOX_SANITIZE=ON -DTALLIBOX_FUZZ=ON >/dev/null
cmake --build build-sanitize -j "$(nproc)" "${sanitized_target[@]}"
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$test_jobs" "${sanitized_tests[@]}"

# The pages' browser scripts, function by function, under Node's own test runner.
node --test tests/scripts/

# Two files at a time: each starts its own site, server and Chromium.
cd tests/browser
npm ci --no-audit --no-fund --loglevel=error
node --test --test-concurrency=2
