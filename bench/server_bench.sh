#!/usr/bin/env bash
# Measures tallibox-server with wrk on loopback:
#   (a) a static image under /zel/, beside nginx serving the same file (its own port),
#       at 1, 8 and 64 connections;
#   (b) the login page through the program, and (c) the same server running a trivial program
#       that writes a fixed page, at 1, 8 and 64 connections;
#   (d) a normal client (one connection) while 256 slow clients hold connections: half send one
#       header line every 4 s and never finish, half stay idle after a request; they come from
#       127.0.0.2 to 127.0.0.9 (32 each), the normal client from 127.0.0.1;
#   (e) the server's memory while it holds 2,000 idle connections;
#   (f) the static image over HTTPS (a P-256 certificate made here; TLS 1.3, keep-alive), beside
#       nginx serving the same file with the same certificate, at 1, 8 and 64 connections, and
#       how many times nginx's rate ours is.
# Run by hand after a build: bash bench/server_bench.sh [seconds per run]   (default 5)
# Needs wrk, nginx, python3 and openssl (apt-get install wrk nginx-light python3 openssl). Prints
# requests per second and latency percentiles. Not a test: nothing here passes or fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-5}"
for tool in wrk nginx python3 openssl; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (apt-get install wrk nginx-light python3 openssl)"; exit 1; }
done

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
  build/tallibox-server --site "$work/site" --listen "127.0.0.1:$1" "${@:2}" >"$work/server-$1.log" 2>&1 &
  sleep 0.5
}
start 18081
server_pid=$!
start 18082 --program "$work/trivial"

# A certificate for 127.0.0.1, for both servers' HTTPS.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/tls.key" -out "$work/tls.pem" 2>/dev/null
start 18083 --tls-cert "$work/tls.pem" --tls-key "$work/tls.key"

# nginx on the same files, as Debian ships it, with an access log like ours.
mkdir -p "$work/nginx"
cat > "$work/nginx/nginx.conf" <<NGINX
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
$( [ "$(id -u)" -eq 0 ] && echo "user root;" )
events { worker_connections 4096; }
http {
  include /etc/nginx/mime.types;
  access_log $work/nginx/access.log;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  sendfile on;
  server {
    listen 127.0.0.1:18090;
    location /zel/ { alias $work/site/html/; }
  }
  server {
    listen 127.0.0.1:18091 ssl;
    ssl_certificate $work/tls.pem;
    ssl_certificate_key $work/tls.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    location /zel/ { alias $work/site/html/; }
  }
}
NGINX
nginx -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
sleep 0.5

measure() {  # label, connections, url; the rate is kept in $work/rate
  printf '%-34s %3s conn: ' "$1" "$2"
  wrk -t "$(( $2 < 2 ? 1 : 2 ))" -c "$2" -d "${seconds}s" --latency "$3" |
    awk -v rate="$work/rate" '/Requests\/sec/ {rps=$2} /^ +50%/ {p50=$2} /^ +99%/ {p99=$2} /Non-2xx/ {bad=$NF}
         END {printf "%10s req/s   p50 %8s   p99 %8s%s\n", rps, p50, p99, bad ? "   non-2xx " bad : "";
              print rps > rate}'
}
run() {  # label, url
  for c in 1 8 64; do measure "$1" "$c" "$2"; done
}
run "(a) static title.jpg, tallibox" "http://127.0.0.1:18081/zel/title.jpg"
run "(a) static title.jpg, nginx" "http://127.0.0.1:18090/zel/title.jpg"
run "(b) login page (program)" "http://127.0.0.1:18081/cgi-bin/Tallibox.exe/"
run "(c) trivial program" "http://127.0.0.1:18082/cgi-bin/Tallibox.exe/"
for c in 1 8 64; do
  measure "(f) static title.jpg, tallibox TLS" "$c" "https://127.0.0.1:18083/zel/title.jpg"
  ours=$(cat "$work/rate")
  measure "(f) static title.jpg, nginx TLS" "$c" "https://127.0.0.1:18091/zel/title.jpg"
  theirs=$(cat "$work/rate")
  awk -v o="$ours" -v t="$theirs" 'BEGIN {printf "    nginx / tallibox over TLS: %.2f\n", (o > 0 ? t / o : 0)}'
done

# Slow and idle clients, held open for a while (one process, no thread per client).
cat > "$work/clients.py" <<'PY'
import resource, socket, sys, time
port, count, seconds, mode = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

def connect(i):
    s = socket.socket()
    s.bind((f"127.0.0.{2 + i // 32}", 0))
    s.connect(("127.0.0.1", port))
    s.setblocking(False)
    if mode == "slow" and i % 2 == 0:
        s.send(b"GET /zel/title.jpg HTTP/1.1\r\nHost: slow\r\n")
    else:
        s.send(b"GET /zel/nav1.gif HTTP/1.1\r\nHost: idle\r\n\r\n")
    return s

clients = [connect(i) for i in range(count)]
print("connected", flush=True)
reconnects, line = 0, 0
end = time.time() + seconds
while time.time() < end:
    time.sleep(min(4, max(0, end - time.time())))
    line += 1
    for i, s in enumerate(clients):
        try:
            if mode == "slow" and i % 2 == 0:
                s.send(b"X-Slow-%d: v\r\n" % line)
            elif s.recv(65536) == b"":
                raise ConnectionError
        except BlockingIOError:
            pass
        except OSError:  # closed by the server: a slow client comes straight back
            s.close()
            clients[i] = connect(i)
            reconnects += 1
print(f"{count} clients, {reconnects} reconnected after the server closed them", flush=True)
PY

hold() {  # count, seconds, mode; returns once they are connected
  python3 "$work/clients.py" 18081 "$1" "$2" "$3" > "$work/clients.out" 2>&1 &
  clients_pid=$!
  for _ in $(seq 50); do grep -q connected "$work/clients.out" 2>/dev/null && break; sleep 0.1; done
}
hold 256 $(( seconds * 2 + 4 )) slow
measure "(d) static, 256 slow clients" 1 "http://127.0.0.1:18081/zel/title.jpg"
measure "(d) login page, 256 slow clients" 1 "http://127.0.0.1:18081/cgi-bin/Tallibox.exe/"
wait "$clients_pid" || true
echo "    $(tail -1 "$work/clients.out")"

before=$(awk '/VmRSS/ {print $2}' "/proc/$server_pid/status")
hold 2000 6 idle
sleep 1
during=$(awk '/VmRSS/ {print $2}' "/proc/$server_pid/status")
wait "$clients_pid" || true
echo "(e) server memory: ${before} kB, with 2000 idle connections ${during} kB" \
     "($(( (during - before) / 2000 )) kB a connection)"
