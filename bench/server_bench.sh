#!/usr/bin/env bash
# Measures tallibox-server with wrk on loopback, at 1, 8 and 64 connections, for
#   (a) a static image under /zel/,
#   (b) the login page through the program,
#   (c) the same server running a trivial program that writes a fixed page.
# Run by hand after a build: bash bench/server_bench.sh [seconds per run]
# Needs wrk (apt-get install wrk). Prints requests per second and latency percentiles.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)"; exit 1; }

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
build/tallibox-admin create "$work/site" --password bench-password >/dev/null

# The trivial program: a fixed page into the output file the profile names.
cat > "$work/trivial.c" <<'C'
#include <stdio.h>
#include <string.h>
int main(int argc, char **argv) {
  char line[4096], out[4096] = "";
  FILE *profile = fopen(argv[1], "r");
  while (profile && fgets(line, sizeof line, profile)) {
    if (strncmp(line, "Output File=", 12) == 0) {
      strcpy(out, line + 12);
      out[strcspn(out, "\r\n")] = 0;
    }
  }
  FILE *o = fopen(out, "w");
  fputs("Content-type: text/html\r\n\r\n<HTML><BODY>fixed page</BODY></HTML>\r\n", o);
  return fclose(o) != 0;
}
C
cc -O2 -o "$work/trivial" "$work/trivial.c"

start() {  # port, extra args
  build/tallibox-server --site "$work/site" --listen "127.0.0.1:$1" "${@:2}" >/dev/null 2>&1 &
  sleep 0.5
}
start 18081
start 18082 --program "$work/trivial"

run() {  # label, url
  for c in 1 8 64; do
    printf '%-28s %3s conn: ' "$1" "$c"
    wrk -t "$(( c < 2 ? 1 : 2 ))" -c "$c" -d "${seconds}s" --latency "$2" |
      awk '/Requests\/sec/ {rps=$2} /^ +50%/ {p50=$2} /^ +99%/ {p99=$2}
           END {printf "%10s req/s   p50 %8s   p99 %8s\n", rps, p50, p99}'
  done
}
run "(a) static /zel/title.jpg" "http://127.0.0.1:18081/zel/title.jpg"
run "(b) login page (program)" "http://127.0.0.1:18081/cgi-bin/Tallibox.exe/"
run "(c) trivial program" "http://127.0.0.1:18082/cgi-bin/Tallibox.exe/"
