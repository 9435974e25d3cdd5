#!/usr/bin/env bash
# Builds (with the tests, which have the fault points) and runs the crash command long: every
# fault point reached many times, and many kills at random moments of every operation.
# Run by hand: bash tests/stress/crash.sh [rounds per point] [random kills]
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/build.sh -DBUILD_TESTING=ON >/dev/null
build/tests/tallibox-crash --rounds "${1:-20}" --random "${2:-300}"
