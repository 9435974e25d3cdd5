#!/usr/bin/env bash
# Installs what is missing, builds, and starts the web application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ ! -x build/tallibox-server ]; then
  echo "Built build/tallibox. The web server (tallibox-server) is not part of this version yet." >&2
  exit 1
fi
