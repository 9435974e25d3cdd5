#!/usr/bin/env bash
# The layers depend one way: platform <- cgi <- db <- app <- auth <- records <- timesheets,
# expenses, admin; on top the server, the site tool and routes (the table of every subsystem's
# pages); beside platform the pages' built-in browser scripts. Fails, naming the line, when a
# file includes a header of a layer above its own.
set -euo pipefail
cd "$(dirname "$0")/../src"
status=0
check() {  # layer, the layers it must not include
  local layer=$1; shift
  [ -d "$layer" ] || return 0
  for above in "$@"; do
    if grep -rn "#include \"$above/" "$layer"; then
      echo "^ $layer must not include $above/"
      status=1
    fi
  done
}
check platform cgi db app auth records timesheets expenses admin server site scripts routes
check scripts cgi db app auth records timesheets expenses admin server site routes
check cgi db app auth records timesheets expenses admin server site routes
check db app auth records timesheets expenses admin server site routes
check app auth records timesheets expenses admin server site routes
check auth records timesheets expenses admin server site routes
check records timesheets expenses admin server site routes
check timesheets expenses admin server site routes
check expenses timesheets admin server site routes
check admin server site routes
exit $status
