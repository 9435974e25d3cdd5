#!/usr/bin/env bash
# Counts the instructions that one run of the program costs, with callgrind, for pages that end
# in different ways: the login page, a login, the main menu, the two forms with the biggest
# script blocks, and the Unauthorized Access page
# (an early end), and a login refused unchecked after too many wrong passwords. Instruction counts are stable on a busy machine, unlike times.
# Run by hand after a build: bash bench/program_cost.sh [program]
set -euo pipefail
cd "$(dirname "$0")/.."
program="$(realpath "${1:-build/tallibox}")"
for tool in valgrind sqlite3; do
  command -v $tool >/dev/null || { echo "$tool is not installed (apt-get install $tool)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/tallibox-admin create "$work/site" --admin admin --password 'cost-password-1' >/dev/null
export VENDRAKE_INI="$work/site/Vendrake.ini"

profile() {  # name, method, logical path, referer, extra [CGI]/[Extra Headers]/[Form Literal] lines
  local dir="$work/$1"
  mkdir -p "$dir"
  cat > "$dir/profile.ini" <<INI
[CGI]
Request Protocol=HTTP/1.1
Request Method=$2
Logical Path=$3
Executable Path=/cgi-bin/Tallibox.exe
Server Name=127.0.0.1
Server Port=8080
Remote Address=127.0.0.1
Referer=$4
[System]
GMT Offset=0
Output File=$dir/out.txt
Content File=$dir/content.txt
$5
INI
  : > "$dir/content.txt"
  echo "$dir/profile.ini"
}

host=$'[Extra Headers]\nHost=127.0.0.1:8080'
login=$(profile login POST /checkpassword "http://127.0.0.1:8080/cgi-bin/Tallibox.exe/" \
  "$host"$'\nOrigin=http://127.0.0.1:8080\n[Form Literal]\nUsername=admin\nPassword=cost-password-1')
"$program" "$login"
token=$(sed -n 's/^Set-Cookie: TallimoSession=\([0-9a-f]*\).*/\1/p' "$work/login/out.txt")
[ -n "$token" ] || { echo "the login failed:"; cat "$work/login/out.txt"; exit 1; }

count() {  # label, profile
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$program" "$2" >/dev/null 2>&1
  printf '%-34s %12s instructions\n' "$1" \
    "$(sed -n 's/^summary: //p' "$work/cg.out")"
}
count "login page" "$(profile page0 GET / '' "$host")"
count "login (Argon2id)" "$login"
count "main menu" "$(profile menu GET /menu/1 'http://127.0.0.1:8080/cgi-bin/Tallibox.exe/checkpassword' \
  "$host"$'\nCookie=TallimoSession='"$token")"
# The forms with the biggest script blocks.
count "timesheet form" "$(profile timesheet GET /create_ts/1 'http://127.0.0.1:8080/cgi-bin/Tallibox.exe/menu/1' \
  "$host"$'\nCookie=TallimoSession='"$token")"
count "expense report form" "$(profile expense GET /create/1 'http://127.0.0.1:8080/cgi-bin/Tallibox.exe/menu/1' \
  "$host"$'\nCookie=TallimoSession='"$token")"
count "Unauthorized Access (no Referer)" "$(profile refused GET /menu/1 '' \
  "$host"$'\nCookie=TallimoSession='"$token")"
# Five wrong passwords for the name from this address: the next login is refused unchecked.
for i in 1 2 3 4 5; do
  sqlite3 "$work/site/db/Tallibox.mdb" \
    "INSERT INTO LoginFailures VALUES ('ADMIN', '127.0.0.1', strftime('%s', 'now'))"
done
count "login refused (too many failures)" "$login"
