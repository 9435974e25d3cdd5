#!/usr/bin/env bash
# Installs what is missing, builds, creates a local site on first use (with demo data) and runs
# the web application in the foreground. TALLIMO_LISTEN=host:port chooses another address. A site
# made by an earlier build is upgraded first, after a backup of its database.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

site=local-site
listen="${TALLIMO_LISTEN:-127.0.0.1:8080}"
if [ ! -f "$site/Vendrake.ini" ]; then
  build/tallibox-admin create "$site" --admin admin --demo
else
  echo "Using the site in $site/. The administrator is 'admin'; its password was shown when the"
  echo "site was created (set a new one with: build/tallibox-admin set-password $site admin)."
fi
echo
echo "Open http://$listen/ in a browser. Stop with Ctrl+C."
exec build/tallibox-server --site "$site" --listen "$listen" --upgrade
