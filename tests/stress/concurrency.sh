#!/usr/bin/env bash
# Builds (with the tests) and runs the concurrency command full size: 50 employees, each with 100
# submissions and re-submissions, beside managers' approvals and an administrator's deletions,
# exports and compactions, all through tallibox-server. Prints clients, requests and failures.
# Run by hand: bash tests/stress/concurrency.sh [--postgres] [clients] [submissions]
#
# --postgres: the site's database is in a private PostgreSQL cluster (tests/postgres/cluster.sh),
# served by two tallibox-server processes on two ports, as several servers share one database.
set -euo pipefail
cd "$(dirname "$0")/../.."
postgres=no
if [ "${1:-}" = "--postgres" ]; then postgres=yes; shift; fi
bash scripts/build.sh -DBUILD_TESTING=ON >/dev/null
command=(build/tests/tallibox-concurrency --clients "${1:-50}" --submissions "${2:-100}")
if [ "$postgres" = yes ]; then
  state=build/tests/postgres-stress
  trap 'bash tests/postgres/cluster.sh stop "$state"' EXIT
  bash tests/postgres/cluster.sh start "$state"
  bash tests/postgres/with_database.sh "$state" "${command[@]}" --servers 2
else
  "${command[@]}"
fi
