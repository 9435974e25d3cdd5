#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and only those that are missing.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libsqlite3-dev sqlite3 libpq-dev libsodium-dev libboost1.81-dev libarchive-dev
          libssl-dev)
# Testing adds GoogleTest, clang with the runtimes of libFuzzer and the sanitizers (the
# sanitizer build), Node.js with Chromium for the browser tests, and openssl, curl and nginx for
# the HTTPS and reverse-proxy tests (the unit test installs systemd itself when it is missing).
if [ "${1:-}" = "--test" ]; then
  packages+=(libgtest-dev libgmock-dev clang libclang-rt-14-dev chromium fonts-dejavu-core
             openssl curl nginx-light postgresql)
  command -v node >/dev/null 2>&1 || packages+=(nodejs npm)
fi
# The scale benchmark (bench/scale_bench.sh) adds its load tool and measuring helpers.
if [ "${1:-}" = "--bench" ]; then
  packages+=(wrk curl time)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
