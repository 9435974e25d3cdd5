#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test: the C++ unit
# and request tests, the browser scripts' tests, then the browser tests (Playwright driving
# Chromium).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
bash scripts/build.sh -DTALLIBOX_WERROR=ON -DBUILD_TESTING=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"

# The pages' browser scripts, function by function, under Node's own test runner.
node --test tests/scripts/

cd tests/browser
npm ci --no-audit --no-fund --loglevel=error
node --test --test-concurrency=1
