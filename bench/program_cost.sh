#!/usr/bin/env bash
# Counts the instructions that one run of the program costs, with callgrind, for pages that end
# in different ways: the login page, a login, the main menu, the two forms with the biggest
# script blocks, and the Unauthorized Access page
# (an early end), and a login refused unchecked after too many wrong passwords. Instruction counts are stable on a busy machine, unlike times.
#
# Given a number of weeks, the site first gets a history of that many weeks for 1,000
# employees (bench/fill_history.sh), and the pages that select, list, review, approve and
# export records are counted too, each with the peak memory (maximum resident set) of a plain
# run of the program beside its instructions. A site that fill_history.sh filled before (with
# the password below) may be given instead of a new one; it is left as it was found.
# Run by hand after a build: bash bench/program_cost.sh [program [weeks [site]]]
# (the site tool beside the program makes the site).
set -euo pipefail
cd "$(dirname "$0")/.."
program="$(realpath "${1:-build/tallibox}")"
weeks=${2:-0}
employees=1000
for tool in valgrind sqlite3; do
  command -v $tool >/dev/null || { echo "$tool is not installed (apt-get install $tool)"; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed (apt-get install time)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
site=${3:-$work/site}
if [ -z "${3:-}" ]; then
  "$(dirname "$program")/tallibox-admin" create "$site" --admin admin --password 'cost-password-1' >/dev/null
  if [ "$weeks" -gt 0 ]; then
    echo "Filling the site: $employees employees, $weeks weeks"
    bash bench/fill_history.sh "$site" "$weeks" "$employees"
  fi
fi
export VENDRAKE_INI="$site/Vendrake.ini"
db="$site/db/Tallibox.mdb"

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
page=http://127.0.0.1:8080/cgi-bin/Tallibox.exe
login_as() {  # user name: prints the session token
  local profile
  profile=$(profile "login-$1" POST /checkpassword "$page/" \
    "$host"$'\nOrigin=http://127.0.0.1:8080\n[Form Literal]\nUsername='"$1"$'\nPassword=cost-password-1')
  "$program" "$profile"
  sed -n 's/^Set-Cookie: TallimoSession=\([0-9a-f]*\).*/\1/p' "$work/login-$1/out.txt"
}
login=$(profile login POST /checkpassword "$page/" \
  "$host"$'\nOrigin=http://127.0.0.1:8080\n[Form Literal]\nUsername=admin\nPassword=cost-password-1')
"$program" "$login"
token=$(sed -n 's/^Set-Cookie: TallimoSession=\([0-9a-f]*\).*/\1/p' "$work/login/out.txt")
[ -n "$token" ] || { echo "the login failed:"; cat "$work/login/out.txt"; exit 1; }

count() {  # label, profile
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$program" "$2" >/dev/null 2>&1
  printf '%-42s %14s instructions\n' "$1" \
    "$(sed -n 's/^summary: //p' "$work/cg.out")"
}
# The same with the peak memory of a plain run; `restore` undoes what the page changed, after
# each of the two runs.
count_with_memory() {  # label, profile[, restore]
  local kb
  kb=$(/usr/bin/time -f %M "$program" "$2" 2>&1 >/dev/null | tail -1)
  [ -z "${3:-}" ] || sqlite3 "$db" "$3"
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$program" "$2" >/dev/null 2>&1
  [ -z "${3:-}" ] || sqlite3 "$db" "$3"
  printf '%-42s %14s instructions %8s kB\n' "$1" "$(sed -n 's/^summary: //p' "$work/cg.out")" "$kb"
}
count "login page" "$(profile page0 GET / '' "$host")"
count "login (Argon2id)" "$login"
count "main menu" "$(profile menu GET /menu/1 "$page/checkpassword" \
  "$host"$'\nCookie=TallimoSession='"$token")"
# The forms with the biggest script blocks.
count "timesheet form" "$(profile timesheet GET /create_ts/1 'http://127.0.0.1:8080/cgi-bin/Tallibox.exe/menu/1' \
  "$host"$'\nCookie=TallimoSession='"$token")"
count "expense report form" "$(profile expense GET /create/1 'http://127.0.0.1:8080/cgi-bin/Tallibox.exe/menu/1' \
  "$host"$'\nCookie=TallimoSession='"$token")"
count "Unauthorized Access (no Referer)" "$(profile refused GET /menu/1 '' \
  "$host"$'\nCookie=TallimoSession='"$token")"

if [ "$weeks" -gt 0 ]; then
  # The administrator (1) looks at the lists of employee 3, a "User" managed by employee 2.
  # Employee 3's sheet and report of the last week are approved and wait for the export.
  manager=$(login_as emp2)
  user=$(login_as emp3)
  last=$(( (weeks - 1) * employees + 2 ))
  sunday=$(date -u -d "2007-01-07 +$(( 7 * (weeks - 1) )) days" +%m/%d/%Y)
  as_admin="$host"$'\nCookie=TallimoSession='"$token"
  as_manager="$host"$'\nCookie=TallimoSession='"$manager"
  as_user="$host"$'\nCookie=TallimoSession='"$user"
  list_of() {  # UserID, EmployeeID[, Sunday_Date]
    echo $'[Form Literal]\nUserID='"$1"$'\nEmployeeID='"$2"$'\nSunday_Date='"${3:-}"
  }
  # Marks the exported records of the last week as waiting again.
  unexport="UPDATE Timesheets SET Interfaced = 0, DateInterfaced = NULL
              WHERE TimesheetID > $(( (weeks - 1) * employees )) AND Approved <> 0;
            UPDATE [Expense Reports] SET Interfaced = 0, DateInterfaced = NULL
              WHERE ExpenseReportID > $(( (weeks - 1) * employees )) AND Approved <> 0;"

  count_with_memory "main menu" "$(profile menu GET /menu/1 "$page/checkpassword" "$as_admin")"
  count_with_memory "review timesheets: select employee" \
    "$(profile review_ts GET /review_ts/1 "$page/menu/1" "$as_admin")"
  count_with_memory "review timesheets: list of all weeks" \
    "$(profile ts_list POST /gettimesheet "$page/review_ts/1" "$as_admin"$'\n'"$(list_of 1 3)")"
  count_with_memory "review timesheets: one week" \
    "$(profile ts_week POST /gettimesheet "$page/review_ts/1" "$as_admin"$'\n'"$(list_of 1 3 "$sunday")")"
  count_with_memory "timesheet (read only)" \
    "$(profile ts_view GET "/gettimesheet/$last/1" "$page/approvetimesheet" "$as_admin")"
  count_with_memory "approve timesheets: select employee" \
    "$(profile approve_ts GET /approve_ts/2 "$page/menu/2" "$as_manager")"
  count_with_memory "approve timesheets: list" \
    "$(profile ts_approval POST /approvetimesheet "$page/approve_ts/2" "$as_manager"$'\n'"$(list_of 2 3)")"
  count_with_memory "delete timesheets: own list" \
    "$(profile delete_ts GET /delete_ts/3 "$page/menu/3" "$as_user")"
  count_with_memory "interface timesheets: confirmation" \
    "$(profile interface_ts GET /interface_ts/1 "$page/menu/1" "$as_admin")"
  count_with_memory "interface timesheets: export" \
    "$(profile export_ts POST /interface_ts "$page/interface_ts/1" "$as_admin"$'\n[Form Literal]\nUserID=1')" \
    "$unexport"
  count_with_memory "review expense reports: select employee" \
    "$(profile review GET /review/1 "$page/menu/1" "$as_admin")"
  count_with_memory "review expense reports: list of all weeks" \
    "$(profile ex_list POST /getexpense "$page/review/1" "$as_admin"$'\n'"$(list_of 1 3)")"
  count_with_memory "review expense reports: one week" \
    "$(profile ex_week POST /getexpense "$page/review/1" "$as_admin"$'\n'"$(list_of 1 3 "$sunday")")"
  count_with_memory "expense report (read only)" \
    "$(profile ex_view GET "/getexpense/$last/1" "$page/approveexpense" "$as_admin")"
  count_with_memory "approve expense reports: select employee" \
    "$(profile approve GET /approve/2 "$page/menu/2" "$as_manager")"
  count_with_memory "approve expense reports: list" \
    "$(profile ex_approval POST /approveexpense "$page/approve/2" "$as_manager"$'\n'"$(list_of 2 3)")"
  count_with_memory "delete expense reports: own list" \
    "$(profile delete GET /delete/3 "$page/menu/3" "$as_user")"
  count_with_memory "interface expense reports: confirmation" \
    "$(profile interface GET /interface/1 "$page/menu/1" "$as_admin")"
  count_with_memory "interface expense reports: export" \
    "$(profile export POST /interface "$page/interface/1" "$as_admin"$'\n[Form Literal]\nUserID=1')" \
    "$unexport"
fi

# Five wrong passwords for the name from this address: the next login is refused unchecked.
for i in 1 2 3 4 5; do
  sqlite3 "$db" \
    "INSERT INTO LoginFailures VALUES ('ADMIN', '127.0.0.1', strftime('%s', 'now'))"
done
count "login refused (too many failures)" "$login"
sqlite3 "$db" "DELETE FROM LoginFailures WHERE Username = 'ADMIN'"
