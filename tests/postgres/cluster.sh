#!/usr/bin/env bash
# A private PostgreSQL 15 cluster for the tests: in a temporary folder, reached only through a
# Unix socket in that folder (no TCP port), run as the postgres user when the tests run as root.
#
#   cluster.sh start STATE_DIR [SITE_DATABASE_PROGRAM]
#       starts one, makes the database every test site starts from (tallibox_template) with the
#       program when one is given, and writes the URI of the cluster's postgres database to
#       STATE_DIR/uri
#   cluster.sh stop STATE_DIR
#       stops the cluster that STATE_DIR names and removes its folder (nothing when there is none)
set -euo pipefail
bin=/usr/lib/postgresql/15/bin

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  local state=$1
  [ -f "$state/folder" ] || return 0
  local folder
  folder=$(cat "$state/folder")
  if [ -d "$folder/data" ]; then
    as_owner "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$folder"
  rm -f "$state/folder" "$state/uri"
}

case "${1:-}" in
  start)
    state=$2
    mkdir -p "$state"
    stop "$state"
    folder=$(mktemp -d /tmp/tallibox-pg-XXXXXX)
    echo "$folder" >"$state/folder"
    if [ "$(id -u)" -eq 0 ]; then chown postgres "$folder"; fi
    chmod 755 "$folder"
    as_owner "$bin/initdb" -D "$folder/data" -U postgres --auth=trust --locale=C --encoding=UTF8 \
      >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
    # A test cluster: nothing it holds must outlive a crash, so it never waits for the disk.
    as_owner "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -o \
      "-c listen_addresses='' -c unix_socket_directories=$folder -c max_connections=300 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
      start >/dev/null || { cat "$folder/server.log" >&2; exit 1; }
    base="postgresql://postgres@/postgres?host=$folder"
    if [ -n "${3:-}" ]; then
      "$bin/psql" -q -v ON_ERROR_STOP=1 "$base" -c "CREATE DATABASE tallibox_template"
      "$3" "postgresql://postgres@/tallibox_template?host=$folder"
    fi
    echo "$base" >"$state/uri"
    ;;
  stop) stop "$2" ;;
  *) echo "usage: cluster.sh start STATE_DIR [SITE_DATABASE_PROGRAM] | stop STATE_DIR" >&2; exit 2 ;;
esac
