#!/usr/bin/env bash
# The program's pages at scale, through tallibox-server on loopback, logged in as a browser is:
#   - requests per second, median and 99th-percentile latency (wrk) of each page on a site of
#     1,000 employees with 1 week of records and on one with 1,000 weeks (a million timesheets
#     and a million expense reports), beside the same request answered by a no-op program
#     (bench/noop_program.cpp: process start and a fixed page) through the same server;
#   - the export of 1,000, 5,000 and 10,000 waiting timesheet series and expense reports;
#   - the program's peak memory (max RSS, GNU time) for one request of each page;
#   - the light pages and the submissions answered by the server's resident programs (its
#     default) beside the program run per request (--workers 0) and the no-op program, at 2 and
#     at 64 connections;
#   - part "postgres": the pages of the small site through resident programs with its database
#     file, beside the same site copied into PostgreSQL (a private cluster, tests/postgres).
# It builds a release build into build/release and generates the two sites with
# `tallibox-admin generate` into build/scale-sites/ (kept for the week they were made in, so
# that a second run is quick); every run works on copies of them.
# Run by hand: bash bench/scale_bench.sh [seconds per figure] [connections] [part]
#   (default 4, 2 and "all"; part "workers" measures only the resident programs, on the small site;
#   part "postgres" only SQLite against PostgreSQL, with resident programs)
# Not a test: it prints figures and the goals beside them; nothing passes or fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds="${1:-4}"
connections="${2:-2}"
part="${3:-all}"
[ "$part" = all ] || [ "$part" = workers ] || [ "$part" = postgres ] ||
  { echo "part: all, workers or postgres" >&2; exit 2; }
password='Scale-bench-1'

bash scripts/install-deps.sh --bench
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release -j 2 --target tallibox tallibox-postgres tallibox-server tallibox-admin tallibox-noop >/dev/null
bin="$root/build/release"

# ---- The sites ---------------------------------------------------------------------------------
cache="$root/build/scale-sites"
mkdir -p "$cache"
sunday=$(date -d "-$(date +%w) days" +%F)  # the records run up to this week
site_for() {  # weeks; prints the cached site's folder, generating it when missing
  local dir="$cache/e1000-w$1-$sunday"
  if [ ! -f "$dir/.complete" ]; then
    rm -rf "$dir"
    "$bin/tallibox-admin" create "$dir" --password "$password" >/dev/null
    echo "generating 1000 employees x $1 weeks into $dir" >&2
    /usr/bin/time -f "  generated in %e s, max RSS %M kB" \
      "$bin/tallibox-admin" generate "$dir" --employees 1000 --weeks "$1" --password "$password" >&2
    du -sh "$dir/db" >&2
    touch "$dir/.complete"
  fi
  echo "$dir"
}
for old in "$cache"/e1000-w*; do  # sites of an earlier week
  [ -e "$old" ] && [[ "$old" != *"-$sunday" ]] && rm -rf "$old"
done
small_cached=$(site_for 1)
sites=(small)
if [ "$part" = all ]; then
  large_cached=$(site_for 1000)
  sites+=(large)
fi

work=$(mktemp -d "$root/build/scale-run-XXXXXX")
cleanup() {
  kill $(jobs -p) 2>/dev/null || true
  wait 2>/dev/null || true
  # The servers' lines of the answers that were not 2xx or 3xx, before their logs go.
  cat "$work"/server-*.log 2>/dev/null | awk '$5 ~ /^[45][0-9][0-9]$/' | head -20 >&2 || true
  bash "$root/tests/postgres/cluster.sh" stop "$work/postgres" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
copy_site() {  # cached folder, name: a copy whose settings name the copy
  cp -r "$1" "$work/$2"
  sed -i "s#$1#$work/$2#g" "$work/$2/Vendrake.ini"
  echo "$work/$2"
}
small=$(copy_site "$small_cached" small)
[ "$part" = all ] && large=$(copy_site "$large_cached" large)
# The one week of the small site approved, as a manager's approval stores it: both sites then
# have 1,000 series and 1,000 reports waiting for the export.
sqlite3 "$small/db/Tallibox.mdb" "UPDATE Timesheets SET Approved = 1, DateApproved = date('now', 'localtime');
  UPDATE [Expense Reports] SET Approved = 1, DateApproved = date('now', 'localtime');"
if [ "$part" = postgres ]; then
  # The same site, its database copied into a private PostgreSQL cluster.
  small_pg=$(copy_site "$small" small-pg)
  bash "$root/tests/postgres/cluster.sh" start "$work/postgres"
  pg_base=$(cat "$work/postgres/uri")
  psql -q "$pg_base" -c "CREATE DATABASE bench"
  "$bin/tallibox-admin" copy-database "$small_pg" "${pg_base/\/postgres\?//bench?}" >/dev/null
fi

# The program under GNU time, for the peak memory of single requests.
cat > "$work/measured-program" <<SH
#!/bin/sh
exec /usr/bin/time -a -o "$work/rss.log" -f '%M' "$bin/tallibox" "\$@"
SH
chmod +x "$work/measured-program"

# ---- The servers -------------------------------------------------------------------------------
declare -A port=([small]=18301 [large]=18302 [noop]=18303 [small-rss]=18304 [large-rss]=18305
                 [workers]=18306 [workers-pg]=18307 [small-fresh]=18308 [workers-fresh]=18309)
declare -A server_pid
# Every connection of wrk comes from 127.0.0.1, and those of one run may still be closing when the
# next run's open: the cap of connections from one address (64) is raised above a run's.
serve() {  # name, site, extra options
  "$bin/tallibox-server" --site "$2" --listen "127.0.0.1:${port[$1]}" --connections-per-client 256 \
    "${@:3}" >"$work/server-$1.log" 2>&1 &
  server_pid[$1]=$!
}
# The program run per request (--workers 0) unless named: the resident programs have a server of
# their own, the server's default.
serve small "$small" --workers 0
serve noop "$small" --program "$bin/tallibox-noop"
serve small-rss "$small" --program "$work/measured-program"
serve workers "$small"
[ "$part" = postgres ] && serve workers-pg "$small_pg"
if [ "$part" = all ]; then
  serve large "$large" --workers 0
  serve large-rss "$large" --program "$work/measured-program"
fi
sleep 1

query() { sqlite3 "$1/db/Tallibox.mdb" "$2"; }
# The same people on both sites: the administrator, the first team's manager, and employees of
# each timesheet layout in that team.
admin=$(query "$small" "SELECT EmployeeID FROM Employees WHERE Username = 'admin'")
manager=$(query "$small" "SELECT EmployeeID FROM Employees WHERE Username = 'emp0001'")
typist=$(query "$small" "SELECT EmployeeID FROM Employees WHERE ManagerID = $manager AND AccessLevel = 'User' AND RateAccess = 0 ORDER BY EmployeeID LIMIT 1")
picker=$(query "$small" "SELECT EmployeeID FROM Employees WHERE ManagerID = $manager AND AccessLevel = 'User' AND RateAccess = 1 ORDER BY EmployeeID LIMIT 1")
# The submissions are those of 50 other employees in turn, so that they do not lengthen the
# measured lists, and so that no employee's own list (which the answer to a submission shows)
# grows by thousands of records in one run, as one submitter's would.
submitters=$(query "$small" "SELECT EmployeeID FROM Employees WHERE AccessLevel = 'User' AND RateAccess = 0 AND EmployeeID NOT IN ($typist, $picker) ORDER BY EmployeeID LIMIT 50" | tr '\n' ' ')
submitters=${submitters% }
identity_of() { query "$small" "SELECT LastName || ', ' || FirstName || '-' || EmployeeID FROM Employees WHERE EmployeeID = $1"; }
username() { query "$small" "SELECT Username FROM Employees WHERE EmployeeID = $1"; }

program="/cgi-bin/Tallibox.exe"
declare -A cookie
login() {  # site name, employee: logs in as a browser does and keeps the session cookie
  local base="http://127.0.0.1:${port[$1]}"
  local token
  token=$(curl -s -D - -o /dev/null -H "Referer: $base$program/" -H "Origin: $base" \
            --data-urlencode "Username=$(username "$2")" --data-urlencode "Password=$password" \
            "$base$program/checkpassword" | sed -n 's/^Set-Cookie: TallimoSession=\([0-9a-f]*\).*/\1/p')
  [ -n "$token" ] || { echo "the login of employee $2 on $1 failed" >&2; exit 1; }
  cookie[$1-$2]="$token"
}
[ "$part" = postgres ] && sites+=(workers-pg)  # its sessions are in its own database
for site in "${sites[@]}"; do
  for who in "$admin" "$manager" "$typist" "$picker" $submitters; do login "$site" "$who"; done
done
cookie_site() { case "$1" in workers-pg) echo workers-pg ;; small*|noop|workers*) echo small ;; large*) echo large ;; esac; }

week=$(date -d "$sunday" +%m/%d/%y)
enc() { printf '%s' "$1" | sed 's/%/%25/g; s/&/%26/g; s/+/%2B/g; s/ /+/g; s/,/%2C/g'; }
# The submissions' bodies name their employee as @ID@ and @IDENTITY@ (request_body).
timesheet_body="MSIE=1&UserID=@ID@&PageID=0&CALLFUNC=0&TimesheetID=0&EmployeeID=@IDENTITY@&Sunday_Date=$(enc "$week")&Another=0&totalhours=40"
timesheet_body+="&ProfileID_1=0&ProfileID_2=0&ProfileID_3=0&client1_ClientName=Acme+Freight&client1_Engagement=E1&client1_WorkCode=W100&client1_Billed=on"
for day in sun mon tue wed thu fri sat; do
  case $day in sun|sat) hours=0 ;; *) hours=8 ;; esac
  timesheet_body+="&client1_$day=$hours"
done
timesheet_body+="&client1_rate=95&client1_charge=Hourly&client2_ClientName=&client3_ClientName="
expense_body="MSIE=1&UserID=@ID@&CALLFUNC=0&EmployeeID=@IDENTITY@&purpose=Site+survey&customer=Acme+Freight&Sunday_Date=$(enc "$week")"
expense_body+="&GasPrice2=0.28&City=$(enc "Boston,Boston,,,,,,")&MiscDate=$(enc ",,,")&MiscRea=$(enc ",,,")&MiscAmt=$(enc ",,,")"
expense_body+="&ADJ_VALUE1=0&ADJ_VALUE2=0&ADJ_VALUE3=0&ExpenseReportID=0&GRID_COUNTER=4&GRID_DEST=$(enc "Client site,")"
for c in 1 2 3 4 5 6 7 8 9 10 11 12; do
  case $c in
    5) values="142.00,"; cells="Mon_5_2," ;;
    7) values="12.50,14.00,"; cells="Mon_7_2,Tue_7_3," ;;
    10) values="28.00,"; cells="Wed_10_4," ;;
    *) values=""; cells="" ;;
  esac
  expense_body+="&GRID_VALUES_$c=$(enc "$values")&GRID_CELLS_$c=$(enc "$cells")"
done

# The pages: label, who, method, path, the page it is sent from, body, a text the answer holds.
pages=(
  "login page|-|GET|/|-|-|Username :"
  "main menu|$typist|GET|/menu/$typist|/checkpassword|-|Main Menu"
  "timesheet form (typed rows)|$typist|GET|/create_ts/$typist|/menu/$typist|-|client1_ClientName"
  "timesheet form (client profiles)|$picker|GET|/create_ts/$picker|/menu/$picker|-|<SELECT NAME=ProfileID_1"
  "timesheet submission|$submitters|POST|/newtimesheet|/create_ts/@ID@|$timesheet_body|Modify Timesheet"
  "expense report submission|$submitters|POST|/newexpense|/create/@ID@|$expense_body|/getexpense2/"
  "employee's timesheet list|$typist|POST|/gettimesheet|/review_ts/$typist|UserID=$typist&EmployeeID=$typist&Sunday_Date=|Total UnInterfaced"
  "employee's expense list|$typist|POST|/getexpense|/review/$typist|UserID=$typist&EmployeeID=$typist&Sunday_Date=|/getexpense2/"
  "approval list, timesheets|$manager|POST|/approvetimesheet|/approve_ts/$manager|UserID=$manager&EmployeeID=$typist|itemcount"
  "approval list, expenses|$manager|POST|/approveexpense|/approve/$manager|UserID=$manager&EmployeeID=$typist|itemcount"
  "interface page, timesheets|$admin|GET|/interface_ts/$admin|/menu/$admin|-|approved timesheets totalling"
  "interface page, expenses|$admin|GET|/interface/$admin|/menu/$admin|-|approved expense reports totalling"
)

request_text() {  # text, employee: @ID@ and @IDENTITY@ in the text made the employee's
  local text=${1//@ID@/$2}
  [[ "$text" == *@IDENTITY@* ]] && text=${text//@IDENTITY@/$(enc "$(identity_of "$2")")}
  printf '%s' "$text"
}
# A wrk script for one request: method, path, headers and body as a browser sends them. With
# several employees as `who`, each of them in turn sends the request as their own.
request_script() {  # file, server name, who, method, path, from, body
  local base="http://127.0.0.1:${port[$2]}"
  {
    echo "local requests = {}"
    echo "init = function(args)"
    for one in $3; do
      echo "  requests[#requests + 1] = wrk.format(\"$4\", \"$program$5\", {"
      [ "$one" != "-" ] && echo "    [\"Cookie\"] = \"TallimoSession=${cookie[$(cookie_site "$2")-$one]}\","
      [ "$6" != "-" ] && echo "    [\"Referer\"] = \"$base$program$(request_text "$6" "$one")\","
      if [ "$4" = "POST" ]; then
        echo "    [\"Origin\"] = \"$base\","
        echo "    [\"Content-Type\"] = \"application/x-www-form-urlencoded\","
        echo "  }, \"$(request_text "$7" "$one")\")"
      else
        echo "  })"
      fi
    done
    echo "end"
    echo "local next = 0"
    echo "request = function() next = next % #requests + 1; return requests[next] end"
  } > "$1"
}
curl_request() {  # server name, who, method, path, from, body: the answer on standard output
  local base="http://127.0.0.1:${port[$1]}"
  local args=(-s -H "Host: 127.0.0.1:${port[$1]}")
  local who=${2%% *}  # the first of several
  [ "$who" != "-" ] && args+=(-H "Cookie: TallimoSession=${cookie[$(cookie_site "$1")-$who]}")
  [ "$5" != "-" ] && args+=(-H "Referer: $base$program$(request_text "$5" "$who")")
  [ "$3" = "POST" ] && args+=(-H "Origin: $base" --data-binary "$(request_text "$6" "$who")")
  curl "${args[@]}" "$base$program$4"
}
# Requests per second, p50 and p99 in milliseconds.
measure() {  # server name, who, method, path, from, body; $conns connections (default: the run's)
  request_script "$work/request.lua" "$@"
  wrk -t 1 -c "${conns:-$connections}" -d "${seconds}s" --latency -s "$work/request.lua" \
      "http://127.0.0.1:${port[$1]}" |
    awk 'function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0;
                          if (v ~ /m$/) return v * 60000; return v * 1000 }
         /Requests\/sec/ {rps = $2} /^ +50%/ {p50 = ms($2)} /^ +99%/ {p99 = ms($2)}
         /Non-2xx/ {bad = $NF}
         END {printf "%.1f %.1f %.1f %s\n", rps, p50, p99, bad ? bad : 0}'
}
peak_memory() {  # server name, who, method, path, from, body: kB
  : > "$work/rss.log"
  curl_request "$@" >/dev/null
  tail -1 "$work/rss.log"
}

awk_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# ---- SQLite and PostgreSQL ----------------------------------------------------------------------
# Every page of the small site through resident programs, on its database file and on the same
# data in PostgreSQL; the goal: a page on PostgreSQL costs at most 2 x the same page on SQLite.
if [ "$part" = postgres ]; then
  echo
  echo "Measuring SQLite and PostgreSQL: ${seconds} s a figure, at 2 and 64 connections" >&2
  printf '%-34s %5s %-11s %9s %8s %8s %11s  %s\n' page conns database "req/s" "p50 ms" "p99 ms" "x SQLite" goal
  for entry in "${pages[@]}"; do
    IFS='|' read -r label who method path from body expect <<<"$entry"
    answer=$(curl_request workers-pg "$who" "$method" "$path" "$from" "$body")
    if [[ "$answer" != *"$expect"* ]] || [[ "$answer" == *"Unauthorized Access"* ]]; then
      echo "the page \"$label\" did not answer as expected on PostgreSQL:" >&2
      echo "$answer" | head -40 >&2
      exit 1
    fi
    for conns in 2 64; do
      read -r lite_rps lite_p50 lite_p99 lite_bad <<<"$(conns=$conns measure workers "$who" "$method" "$path" "$from" "$body")"
      read -r pg_rps pg_p50 pg_p99 pg_bad <<<"$(conns=$conns measure workers-pg "$who" "$method" "$path" "$from" "$body")"
      # The cost of a page: how many times the SQLite site's requests per second this is short of.
      cost=$(awk_ratio "$lite_rps" "$pg_rps")
      goal="$(awk -v c="$cost" 'BEGIN { print (c <= 2) ? "met" : "MISSED" }')"
      [ "$lite_bad$pg_bad" != 00 ] && goal+=", answers not 2xx/3xx: $lite_bad SQLite, $pg_bad PostgreSQL"
      printf '%-34s %5s %-11s %9s %8s %8s %11s  %s\n' "$label" "$conns" SQLite "$lite_rps" "$lite_p50" "$lite_p99" "" ""
      printf '%-34s %5s %-11s %9s %8s %8s %11s  %s\n' "" "" PostgreSQL "$pg_rps" "$pg_p50" "$pg_p99" "$cost" "$goal"
    done
  done
  echo
  echo "x SQLite: the cost of a page on PostgreSQL, as SQLite's requests per second over PostgreSQL's"
  echo "(the goal: at most 2). Both with the server's resident programs, on the same machine."
  exit 0
fi

# ---- The resident programs ---------------------------------------------------------------------
# The light pages and the submissions, through the server's resident programs (its default),
# beside the program run per request and the no-op program run per request, on the small site.
resident_pages=("login page" "main menu" "timesheet form (typed rows)" "timesheet form (client profiles)"
                "timesheet submission" "expense report submission")
declare -A resident
echo
echo "Measuring the resident programs: ${seconds} s a figure, at 2 and 64 connections" >&2
# The answer to a submission lists all of its employee's records, so that every figure of a
# submission would pay for the records that the figures before it stored. Each starts from the
# small site as it stands now (its sessions in it), copied for a server of its own.
sqlite3 "$small/db/Tallibox.mdb" ".backup '$work/submissions-base.mdb'"
fresh_server() {  # server name (small or workers), its options: serves a fresh copy as NAME-fresh
  local site="$work/fresh-$1"
  rm -rf "$site"
  cp -r "$small" "$site"
  rm -f "$site"/db/Tallibox.mdb*
  cp "$work/submissions-base.mdb" "$site/db/Tallibox.mdb"
  sed -i "s#$small#$site#g" "$site/Vendrake.ini"
  serve "$1-fresh" "$site" "${@:2}"
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:${port[$1-fresh]}/" && return
    sleep 0.1
  done
}
for entry in "${pages[@]}"; do
  IFS='|' read -r label who method path from body expect <<<"$entry"
  [[ " ${resident_pages[*]} " == *" $label "* ]] || continue
  answer=$(curl_request workers "$who" "$method" "$path" "$from" "$body")
  if [[ "$answer" != *"$expect"* ]] || [[ "$answer" == *"Unauthorized Access"* ]]; then
    echo "the page \"$label\" did not answer as expected through the resident programs:" >&2
    echo "$answer" | head -40 >&2
    exit 1
  fi
  for conns in 2 64; do
    for server in noop small workers; do
      if [[ "$label" == *submission* ]] && [ "$server" != noop ]; then
        fresh_server "$server" $([ "$server" = small ] && echo --workers 0)
        resident[$label-$conns-$server]=$(conns=$conns measure "$server-fresh" "$who" "$method" "$path" "$from" "$body")
        kill "${server_pid[$server-fresh]}" && wait "${server_pid[$server-fresh]}" 2>/dev/null || true
      else
        resident[$label-$conns-$server]=$(conns=$conns measure "$server" "$who" "$method" "$path" "$from" "$body")
      fi
    done
    echo "  $label, $conns connections: no-op ${resident[$label-$conns-noop]}," \
         "per request ${resident[$label-$conns-small]}, resident ${resident[$label-$conns-workers]}" >&2
  done
done
echo
printf '%-34s %5s %-11s %9s %8s %8s %9s  %s\n' page conns program "req/s" "p50 ms" "p99 ms" "x no-op" goals
for label in "${resident_pages[@]}"; do
  light=$([[ "$label" == *submission* ]] && echo no || echo yes)
  for conns in 2 64; do
    read -r noop_rps _ <<<"${resident[$label-$conns-noop]}"
    for server in noop small workers; do
      read -r rps p50 p99 bad <<<"${resident[$label-$conns-$server]}"
      ratio=$(awk_ratio "$rps" "$noop_rps")
      goals=""
      if [ "$server" = workers ]; then
        goals="x no-op $(awk -v r="$ratio" -v l="$light" 'BEGIN { print (r >= (l == "yes" ? 2 : 1)) ? "met" : "MISSED" }')"
        [ "$light" = yes ] && [ "$conns" = 64 ] &&
          goals+=", p99 $(awk -v p="$p99" 'BEGIN { print (p < 20) ? "met" : "MISSED" }')"
      fi
      [ "$bad" != 0 ] && goals+="${goals:+, }$bad answers not 2xx/3xx"
      printf '%-34s %5s %-11s %9s %8s %8s %9s  %s\n' "$([ "$server" = noop ] && [ "$conns" = 2 ] && echo "$label")" \
        "$([ "$server" = noop ] && echo "$conns")" \
        "$(case $server in noop) echo no-op ;; small) echo per-request ;; workers) echo resident ;; esac)" \
        "$rps" "$p50" "$p99" "$ratio" "$goals"
    done
  done
done
echo
echo "Goals of the resident programs: the light pages answer at least 2 x the requests per second of"
echo "the no-op program run per request, the submissions at least 1 x; p99 of the light pages at 64"
echo "connections below 20 ms. x no-op compares requests per second (higher is better here)."
[ "$part" = all ] || exit 0

echo
echo "Measuring: ${seconds} s a figure, $connections connections (wrk), $(nproc) cores"
declare -A result
for entry in "${pages[@]}"; do
  IFS='|' read -r label who method path from body expect <<<"$entry"
  for site in small large; do
    answer=$(curl_request "$site" "$who" "$method" "$path" "$from" "$body")
    if [[ "$answer" != *"$expect"* ]] || [[ "$answer" == *"Unauthorized Access"* ]]; then
      echo "the page \"$label\" on the $site site did not answer as expected:" >&2
      echo "$answer" | head -40 >&2
      exit 1
    fi
  done
  result[$label-noop]=$(measure noop "$who" "$method" "$path" "$from" "$body")
  result[$label-small]=$(measure small "$who" "$method" "$path" "$from" "$body")
  result[$label-large]=$(measure large "$who" "$method" "$path" "$from" "$body")
  result[$label-rss-small]=$(peak_memory small-rss "$who" "$method" "$path" "$from" "$body")
  result[$label-rss-large]=$(peak_memory large-rss "$who" "$method" "$path" "$from" "$body")
  echo "  $label: no-op ${result[$label-noop]}, 1w ${result[$label-small]}, 1000w ${result[$label-large]}" \
       "(req/s, p50 ms, p99 ms, not 2xx), RSS ${result[$label-rss-small]} / ${result[$label-rss-large]} kB" >&2
done

# ---- The exports -------------------------------------------------------------------------------
# The approved weeks before the waiting one are exported; marking the last k of them unexported
# again leaves k + 1 weeks of 1,000 employees waiting: one series and one report each.
waiting_weeks() {  # site, weeks: only the last `weeks` approved weeks wait for the export
  local since
  since=$(date -d "$sunday - $(( 7 * $2 )) days" +%F)
  query "$1" "UPDATE Timesheets SET Interfaced = 1, DateInterfaced = date('now') WHERE Approved <> 0 AND Interfaced = 0;
              UPDATE Timesheets SET Interfaced = 0, DateInterfaced = NULL WHERE Approved <> 0 AND DateSubmitted >= '$since';
              UPDATE [Expense Reports] SET Interfaced = 1, DateInterfaced = date('now') WHERE Approved <> 0 AND Interfaced = 0;
              UPDATE [Expense Reports] SET Interfaced = 0, DateInterfaced = NULL WHERE Approved <> 0 AND DateSubmitted >= '$since';"
}
export_time() {  # server name, site, selector, count: seconds of one export
  local base="http://127.0.0.1:${port[$1]}"
  waiting_weeks "$2" $(( $4 / 1000 ))
  local answer
  answer=$(curl -s -w '\n%{time_total}' -H "Cookie: TallimoSession=${cookie[$(cookie_site "$1")-$admin]}" \
             -H "Referer: $base$program/$3/$admin" -H "Origin: $base" --data "UserID=$admin" \
             "$base$program/$3")
  [[ "$answer" == *"interfaced successfully"* ]] || { echo "the export failed: $answer" >&2; exit 1; }
  rm -f "$2"/html/*.csv
  echo "$answer" | tail -1
}
median3() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
declare -A exports
for selector in interface_ts interface; do
  for count in 1000 5000 10000; do
    exports[$selector-$count]=$(median3 "$(export_time large "$large" $selector $count)" \
                                        "$(export_time large "$large" $selector $count)" \
                                        "$(export_time large "$large" $selector $count)")
  done
  waiting_weeks "$large" 10
  : > "$work/rss.log"
  curl -s -o /dev/null -H "Cookie: TallimoSession=${cookie[large-$admin]}" -H "Origin: http://127.0.0.1:${port[large-rss]}" \
    --data "UserID=$admin" "http://127.0.0.1:${port[large-rss]}$program/$selector"
  exports[$selector-rss]=$(tail -1 "$work/rss.log")
  rm -f "$large"/html/*.csv
done

# ---- The table ---------------------------------------------------------------------------------
echo
printf '%-34s %-6s %9s %8s %8s %8s %9s %8s  %s\n' page size "req/s" "p50 ms" "p99 ms" "x no-op" "1000w/1w" "RSS kB" goals
for entry in "${pages[@]}"; do
  IFS='|' read -r label _ <<<"$entry"
  read -r noop_rps noop_p50 noop_p99 _ <<<"${result[$label-noop]}"
  printf '%-34s %-6s %9s %8s %8s %8s %9s %8s\n' "$label" "no-op" "$noop_rps" "$noop_p50" "$noop_p99" "" "" ""
  read -r small_rps _ <<<"${result[$label-small]}"
  for site in small large; do
    read -r rps p50 p99 bad <<<"${result[$label-$site]}"
    ratio=$(awk_ratio "$noop_rps" "$rps")
    rss=${result[$label-rss-$site]}
    growth=""
    goals="no-op $( awk -v r="$ratio" 'BEGIN { print (r <= 1.5) ? "met" : "MISSED" }')"
    goals+=", memory $( [ "${rss:-0}" -le 20480 ] && echo met || echo MISSED)"
    if [ "$site" = large ]; then
      growth=$(awk_ratio "$small_rps" "$rps")
      goals+=", scale $(awk -v r="$growth" 'BEGIN { print (r <= 1.2) ? "met" : "MISSED" }')"
    fi
    [ "$bad" != 0 ] && goals+=", $bad answers not 2xx/3xx"
    printf '%-34s %-6s %9s %8s %8s %8s %9s %8s  %s\n' "" "$([ $site = small ] && echo 1w || echo 1000w)" \
      "$rps" "$p50" "$p99" "$ratio" "$growth" "$rss" "$goals"
  done
done
echo
echo "Exports on the 1000-week site (median of 3, one request each, seconds):"
printf '%-34s %8s %8s %8s %10s %8s  %s\n' export 1000 5000 10000 "10000/1000" "RSS kB" goals
for selector in interface_ts interface; do
  t1=${exports[$selector-1000]} t5=${exports[$selector-5000]} t10=${exports[$selector-10000]}
  growth=$(awk_ratio "$t10" "$t1")
  goals="1 s $(awk -v t="$t10" 'BEGIN { print (t <= 1) ? "met" : "MISSED" }')"
  goals+=", linear $(awk -v g="$growth" 'BEGIN { print (g <= 12.5) ? "met" : "MISSED" }')"
  goals+=", memory $( [ "${exports[$selector-rss]:-0}" -le 20480 ] && echo met || echo MISSED)"
  printf '%-34s %8s %8s %8s %10s %8s  %s\n' \
    "$([ $selector = interface_ts ] && echo "timesheet series" || echo "expense reports")" \
    "$t1" "$t5" "$t10" "$growth" "${exports[$selector-rss]}" "$goals"
done
echo
echo "Goals: every page <= 1.5 x the no-op program; at 1,000,000 timesheets <= 1.2 x its cost at"
echo "1,000; export of 10,000 series <= 1 s and linear (10000/1000 <= 12.5); <= 20 MB (20480 kB) a request."
echo "x no-op and 1000w/1w compare requests per second (the cost of a request)."
