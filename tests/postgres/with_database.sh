#!/usr/bin/env bash
# Runs a command with a new, empty database of the test cluster that STATE_DIR names (see
# cluster.sh), given to it as "--database URI", and drops the database afterwards.
#
#   with_database.sh STATE_DIR COMMAND [ARGS...]
set -euo pipefail
state=$1
shift
base=$(cat "$state/uri")
name="run_$$_$(date +%s)"
psql -q -v ON_ERROR_STOP=1 "$base" -c "CREATE DATABASE $name"
trap 'psql -q "$base" -c "DROP DATABASE IF EXISTS $name WITH (FORCE)" >/dev/null 2>&1 || true' EXIT
"$@" --database "${base/\/postgres\?//$name?}"
