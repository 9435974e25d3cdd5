#!/usr/bin/env bash
# Builds (with the tests) and runs the concurrency command full size: 50 employees, each with 100
# submissions and re-submissions, beside managers' approvals and an administrator's deletions,
# exports and compactions, all through tallibox-server. Prints clients, requests and failures.
# Run by hand: bash tests/stress/concurrency.sh [clients] [submissions]
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/build.sh -DBUILD_TESTING=ON >/dev/null
build/tests/tallibox-concurrency --clients "${1:-50}" --submissions "${2:-100}"
