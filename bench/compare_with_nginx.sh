#!/usr/bin/env bash
# The Alpaca server alone (astrovane --alpaca) against nginx serving the same reply bytes from files, both
# loaded by wrk over loopback at 1, 16 and 64 kept-alive connections: requests/s, p50 and p99 latency, and
# the ratio of the two request rates. Run by hand, not in CI; needs nginx-light and wrk
# (scripts/install-deps.sh --bench).
#
#   bench/compare_with_nginx.sh [BUILD_DIR]      (default: build)
#
# Environment: DURATION (seconds per wrk run, default 5), ROUNDS (default 1; with more, a last table
# gives the medians and the spread of the ratio),
# CONNECTIONS (default "1 16 64"), NGINX_WORKERS (default 4), WRK_THREADS (most wrk threads, default 4),
# WAITING (default "300"; "0" leaves the scenario out), SCENARIOS (default "compare waiting").
#
# The waiting scenario keeps WAITING requests in flight that each wait 3 s in the server (the focuser's
# raw command while no focuser is ready: the readiness wait, then an Alpaca error), while wrk loads the
# management GET on 8 kept-alive connections; it prints the quick requests' p50, p99, max and time-outs
# (wrk's 2 s), and how long the waiting ones took.
#
# The device GET is the telescope's rightascension: it answers from the mount's live status in the
# settings store (0 when nothing was stored), so it needs no mount and no link; the run checks that it
# answers with ErrorNumber 0 before loading it.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:-build}
DURATION=${DURATION:-5}
ROUNDS=${ROUNDS:-1}
CONNECTIONS=${CONNECTIONS:-"1 16 64"}
NGINX_WORKERS=${NGINX_WORKERS:-4}
WRK_THREADS=${WRK_THREADS:-4}
WAITING=${WAITING:-300}
SCENARIOS=${SCENARIOS:-"compare waiting"}
PROGRAM="$BUILD_DIR/astrovane"

for tool in nginx wrk; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/install-deps.sh --bench" >&2; exit 1; }
done
[ -x "$PROGRAM" ] || { echo "$PROGRAM is missing: build first" >&2; exit 1; }

WORK=$(mktemp -d)
SERVER_PID=""
NGINX_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill -TERM "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  [ -n "$NGINX_PID" ] && kill -QUIT "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# A port nobody listens on, from a range the kernel does not hand out for outgoing connections.
free_port() {
  local port
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 12000))
    if ! ss -Htln "sport = :$port" | grep -q .; then echo "$port"; return; fi
  done
  echo "no free port" >&2
  exit 1
}

# The whole reply to a GET of 127.0.0.1:port/path, and its body alone.
fetch() {
  local port=$1 path=$2
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' "$path" >&3
  cat <&3
  exec 3<&-
}
fetch_body() { fetch "$@" | sed '1,/^\r$/d'; }

wait_for_port() {
  local port=$1
  for _ in $(seq 1 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return
    sleep 0.05
  done
  echo "nothing answers on port $port" >&2
  exit 1
}

ALPACA_PORT=$(free_port)
NGINX_PORT=$(free_port)
while [ "$NGINX_PORT" = "$ALPACA_PORT" ]; do NGINX_PORT=$(free_port); done

# The server alone, with settings, log and lock in the temporary folder.
mkdir -p "$WORK/data" "$WORK/runtime" "$WORK/tmp"
chmod 700 "$WORK/runtime"
XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK/tmp" \
  VELSANT_ALPACA_PORT=$ALPACA_PORT "$PROGRAM" --alpaca >"$WORK/astrovane.out" 2>&1 &
SERVER_PID=$!
wait_for_port "$ALPACA_PORT"

MANAGEMENT_PATH=/management/v1/description
DEVICE_PATH="/api/v1/telescope/0/rightascension?ClientID=1&ClientTransactionID=2"

# nginx serves what the server answered, byte for byte, with the same content type.
mkdir -p "$WORK/nginx/html/management/v1" "$WORK/nginx/html/api/v1/telescope/0" "$WORK/nginx/logs"
fetch_body "$ALPACA_PORT" "$MANAGEMENT_PATH" >"$WORK/nginx/html/management/v1/description"
fetch_body "$ALPACA_PORT" "$DEVICE_PATH" >"$WORK/nginx/html/api/v1/telescope/0/rightascension"
grep -q '"ErrorNumber":0,' "$WORK/nginx/html/api/v1/telescope/0/rightascension" || {
  echo "the device GET did not answer ErrorNumber 0:" >&2
  cat "$WORK/nginx/html/api/v1/telescope/0/rightascension" >&2
  exit 1
}
# nginx's workers may run as another user (as root it hands them to www-data).
chmod a+rx "$WORK" && chmod -R a+rX "$WORK/nginx/html"
cat >"$WORK/nginx/nginx.conf" <<EOF
daemon off;
worker_processes $NGINX_WORKERS;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  types { }
  default_type "application/json; charset=utf-8";
  sendfile on;
  tcp_nodelay on;
  open_file_cache max=16;
  keepalive_timeout 120s;
  keepalive_requests 100000000;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $WORK/nginx/html;
  }
}
EOF
nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" 2>>"$WORK/nginx/logs/error.log" &
NGINX_PID=$!
wait_for_port "$NGINX_PORT"
for path in "$MANAGEMENT_PATH" "$DEVICE_PATH"; do
  status=$(fetch "$NGINX_PORT" "$path" | head -1)
  case "$status" in
    "HTTP/1.1 200 "*) ;;
    *) echo "nginx answered $path with: $status" >&2; cat "$WORK/nginx/logs/error.log" >&2; exit 1 ;;
  esac
done

# "requests/s p50_us p99_us errors" of one wrk run.
load() {
  local port=$1 path=$2 connections=$3
  local threads=$((connections < WRK_THREADS ? connections : WRK_THREADS))
  wrk -t"$threads" -c"$connections" -d"${DURATION}s" --latency "http://127.0.0.1:$port$path" | awk '
    function us(text) {
      if (text ~ /us$/) return text + 0;
      if (text ~ /ms$/) return text * 1000;
      if (text ~ /s$/) return text * 1000000;
      return text + 0;
    }
    /^ +50%/ { p50 = us($2) }
    /^ +99%/ { p99 = us($2) }
    /^Requests\/sec:/ { rate = $2 }
    /Non-2xx or 3xx responses:/ { errors += $NF }
    /Socket errors:/ { errors += 1 }
    END { printf "%.0f %.0f %.0f %d\n", rate, p50, p99, errors }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
range() { sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }'; }

header() {
  printf '%-11s %5s | %11s %8s %8s | %10s %8s %8s | %s\n' request conns "astrovane/s" "p50 us" "p99 us" \
    "nginx/s" "p50 us" "p99 us" "ratio"
}

# "p50, p99, max, time-outs" of a wrk run of the quick requests.
quick_summary() {
  awk -v what="$2" '
    function ms(text) {
      if (text ~ /us$/) return text / 1000;
      if (text ~ /ms$/) return text + 0;
      if (text ~ /s$/) return text * 1000;
      return text + 0;
    }
    /^ +Latency +[0-9]/ { max = ms($4) }
    /^ +50%/ { p50 = ms($2) }
    /^ +99%/ { p99 = ms($2) }
    /^Requests\/sec:/ { rate = $2 }
    /Socket errors:/ { timeouts = $NF }
    END {
      printf "quick management GET (8 connections) %s: %.0f requests/s, p50 %.2f ms, p99 %.2f ms, max %.1f ms, time-outs %d\n",
        what, rate, p50, p99, max, timeouts + 0
    }' "$1"
}

waiting_scenario() {
  local waiting=$1
  # The same quick load alone first, for the machine's own spread.
  wrk -t4 -c8 -d"${DURATION}s" --timeout 2s --latency "http://127.0.0.1:$ALPACA_PORT$MANAGEMENT_PATH" >"$WORK/alone.out" 2>&1
  quick_summary "$WORK/alone.out" "alone"
  cat >"$WORK/commandblind.lua" <<'LUA'
wrk.method = "PUT"
wrk.body = "Command=GP&Raw=false&ClientID=1&ClientTransactionID=1"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA
  # The waiting requests run a little longer than the quick load, so they wait through all of it.
  wrk -t2 -c"$waiting" -d"$((DURATION + 8))s" --timeout 10s --latency -s "$WORK/commandblind.lua" \
    "http://127.0.0.1:$ALPACA_PORT/api/v1/focuser/0/commandblind" >"$WORK/waiting.out" 2>&1 &
  local waiter=$!
  # Every waiting request is in the server's wait before the quick load begins.
  sleep 1.5
  wrk -t4 -c8 -d"${DURATION}s" --timeout 2s --latency "http://127.0.0.1:$ALPACA_PORT$MANAGEMENT_PATH" >"$WORK/quick.out" 2>&1
  wait "$waiter" || true
  quick_summary "$WORK/quick.out" "beside $waiting waiting"
  awk '
    function ms(text) {
      if (text ~ /us$/) return text / 1000;
      if (text ~ /ms$/) return text + 0;
      if (text ~ /s$/) return text * 1000;
      return text + 0;
    }
    /^ +Latency +[0-9]/ { avg = ms($2); max = ms($4) }
    /requests in/ { count = $1 }
    /Non-2xx/ { errors = $NF }
    END { printf "waiting requests: %d answered (%d with an Alpaca error status), mean %.0f ms, max %.0f ms\n", count, errors, avg, max }
  ' "$WORK/waiting.out"
}

echo "astrovane --alpaca against nginx ($NGINX_WORKERS workers), wrk ${DURATION}s per cell, $(nproc) cores," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "device GET: telescope rightascension (from the store, no mount connected)"
RESULTS="$WORK/results"
: >"$RESULTS"
case " $SCENARIOS " in *" compare "*) ;; *) ROUNDS=0 ;; esac
for round in $(seq 1 "$ROUNDS"); do
  [ "$ROUNDS" -gt 1 ] && echo "round $round"
  header
  for request in management device; do
    path=$MANAGEMENT_PATH
    [ "$request" = device ] && path=$DEVICE_PATH
    for connections in $CONNECTIONS; do
      # Every other round nginx goes first, so a drift of the machine's load favours neither.
      if [ $((round % 2)) -eq 1 ]; then
        read -r a_rate a_p50 a_p99 a_errors < <(load "$ALPACA_PORT" "$path" "$connections")
        read -r n_rate n_p50 n_p99 n_errors < <(load "$NGINX_PORT" "$path" "$connections")
      else
        read -r n_rate n_p50 n_p99 n_errors < <(load "$NGINX_PORT" "$path" "$connections")
        read -r a_rate a_p50 a_p99 a_errors < <(load "$ALPACA_PORT" "$path" "$connections")
      fi
      ratio=$(awk -v a="$a_rate" -v n="$n_rate" 'BEGIN { printf "%.0f", (n > 0 ? 100 * a / n : 0) }')
      note=""
      [ "$a_errors" != 0 ] && note+=" astrovane errors: $a_errors"
      [ "$n_errors" != 0 ] && note+=" nginx errors: $n_errors"
      printf '%-11s %5s | %11s %8s %8s | %10s %8s %8s | %s%%%s\n' "$request" "$connections" "$a_rate" "$a_p50" \
        "$a_p99" "$n_rate" "$n_p50" "$n_p99" "$ratio" "$note"
      echo "$request $connections $a_rate $a_p50 $a_p99 $n_rate $n_p50 $n_p99 $ratio" >>"$RESULTS"
    done
  done
done

if [ "$ROUNDS" -gt 1 ]; then
  echo "median of $ROUNDS rounds (ratio: median, then lowest-highest)"
  header
  for request in management device; do
    for connections in $CONNECTIONS; do
      column() { awk -v r="$request" -v c="$connections" -v k="$1" '$1 == r && $2 == c { print $k }' "$RESULTS"; }
      printf '%-11s %5s | %11s %8s %8s | %10s %8s %8s | %s%% (%s%%)\n' "$request" "$connections" \
        "$(column 3 | median)" "$(column 4 | median)" "$(column 5 | median)" \
        "$(column 6 | median)" "$(column 7 | median)" "$(column 8 | median)" \
        "$(column 9 | median)" "$(column 9 | range)"
    done
  done
fi

case " $SCENARIOS " in
  *" waiting "*)
    if [ "$WAITING" -gt 0 ]; then
      echo "waiting scenario: $WAITING requests that each wait 3 s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
      waiting_scenario "$WAITING"
    fi
    ;;
esac
