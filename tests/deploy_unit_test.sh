#!/usr/bin/env bash
# The service definition in deploy/ as systemd reads it: `systemd-analyze verify` must accept it
# without a word, and it must keep the protections the README promises. systemd is installed
# here when it is missing (as root, with apt-get); where it cannot be, the test is skipped.
# Usage: deploy_unit_test.sh UNIT SERVER_BINARY
set -euo pipefail
unit=$1
server=$2
skip=77

if ! command -v systemd-analyze >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing systemd for systemd-analyze"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends systemd >/dev/null ||
      { apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends systemd >/dev/null; } || true
  fi
fi
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "SKIPPED: systemd-analyze is missing and cannot be installed here (not root, or no apt-get)"
  exit $skip
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The unit as installed, but starting the server just built (verify checks that it can run).
sed "s#^ExecStart=/usr/local/bin/tallibox-server #ExecStart=$server #" "$unit" > "$work/tallimo.service"
grep -q "^ExecStart=$server " "$work/tallimo.service" || { echo "FAILED: no ExecStart of /usr/local/bin/tallibox-server"; exit 1; }

status=0
output=$(cd "$work" && systemd-analyze verify ./tallimo.service 2>&1) || status=$?
if [ "$status" -ne 0 ] || grep -q "tallimo.service" <<<"$output"; then
  echo "FAILED: systemd-analyze verify (exit $status):"
  echo "$output"
  exit 1
fi

failed=0
for line in "User=tallimo" "NoNewPrivileges=yes" "ProtectSystem=strict" "PrivateTmp=yes" \
            "Restart=on-failure" "ReadWritePaths=/var/lib/tallimo/site" \
            "ExecReload=/bin/kill -HUP \$MAINPID" "WantedBy=multi-user.target"; do
  if ! grep -qxF "$line" "$unit"; then
    echo "FAILED: the unit lacks the line: $line"
    failed=1
  fi
done
# The site folder is the only writable path.
if [ "$(grep -c '^ReadWritePaths=' "$unit")" -ne 1 ] || grep -q '^StateDirectory=\|^LogsDirectory=\|^CacheDirectory=' "$unit"; then
  echo "FAILED: a writable path beside the site folder"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "the unit verifies"
exit $failed
