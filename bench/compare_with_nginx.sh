#!/usr/bin/env bash
# The Alpaca server alone (astrovane --alpaca) against nginx serving the same reply bytes from files, all
# loaded by wrk over loopback at 1, 16 and 64 kept-alive connections: requests/s, p50 and p99 latency, and
# the ratio of the request rates. Two nginx run beside each other:
#   nginx-default  nginx's own defaults (one worker, no sendfile, no open-file cache, 1000 requests per
#                  connection); only the address, the folder, the content type and the files it writes
#                  are set, and its access log is off (as the server logs no request either);
#   nginx-tuned    NGINX_WORKERS workers, sendfile, an open-file cache, tcp_nodelay and connections that
#                  are never ended by a request count.
# Within a round every cell loads the three servers one after the other, in an order that turns from
# cell to cell, so a drift of the machine's load favours none: on a machine that other work keeps busy
# the ratios hold better than the absolute figures. The load average is printed with every round.
# Run by hand, not in CI; needs nginx-light and wrk (scripts/install-deps.sh --bench).
#
#   bench/compare_with_nginx.sh [BUILD_DIR]      (default: build)
#
# Environment: DURATION (seconds per wrk run, default 5), ROUNDS (default 3; with more than one, a last
# table gives the medians and the spread of the ratios), CONNECTIONS (default "1 16 64"), NGINX_WORKERS
# (nginx-tuned's workers, default 4), WRK_THREADS (most wrk threads, default 4), WAITING (default "300";
# "0" leaves the scenario out), SCENARIOS (default "compare waiting").
#
# Reading the p99 at 64 connections: the server spreads its connections over one I/O thread per core
# (8 here), and with wrk's 4 threads that makes 12 busy threads on 8 cores, so a ready thread now and
# then waits for a core; nginx-tuned's 4 workers make 8. Given as many workers as the server has I/O
# threads (NGINX_WORKERS=8), nginx's p99 rises as well (measured: 2.8 ms, the server's 2.9 ms) and its
# rate falls below the server's.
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
CONNECTIONS=${CONNECTIONS:-"1 16 64"}
NGINX_WORKERS=${NGINX_WORKERS:-4}
ROUNDS=${ROUNDS:-3}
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
DEFAULT_NGINX_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill -TERM "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  [ -n "$NGINX_PID" ] && kill -QUIT "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null || true
  [ -n "$DEFAULT_NGINX_PID" ] && kill -QUIT "$DEFAULT_NGINX_PID" 2>/dev/null && wait "$DEFAULT_NGINX_PID" 2>/dev/null || true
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
DEFAULT_NGINX_PORT=$(free_port)
while [ "$DEFAULT_NGINX_PORT" = "$ALPACA_PORT" ] || [ "$DEFAULT_NGINX_PORT" = "$NGINX_PORT" ]; do
  DEFAULT_NGINX_PORT=$(free_port)
done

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
# nginx's defaults for everything else (its access log would go to the system's log folder).
cat >"$WORK/nginx/default.conf" <<EOF
daemon off;
pid $WORK/nginx/default.pid;
error_log $WORK/nginx/logs/error.log warn;
events { }
http {
  access_log off;
  types { }
  default_type "application/json; charset=utf-8";
  server {
    listen 127.0.0.1:$DEFAULT_NGINX_PORT;
    root $WORK/nginx/html;
  }
}
EOF
nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" 2>>"$WORK/nginx/logs/error.log" &
NGINX_PID=$!
nginx -p "$WORK/nginx" -c "$WORK/nginx/default.conf" 2>>"$WORK/nginx/logs/error.log" &
DEFAULT_NGINX_PID=$!
wait_for_port "$NGINX_PORT"
wait_for_port "$DEFAULT_NGINX_PORT"
for port in "$NGINX_PORT" "$DEFAULT_NGINX_PORT"; do
  for path in "$MANAGEMENT_PATH" "$DEVICE_PATH"; do
    status=$(fetch "$port" "$path" | head -1)
    case "$status" in
      "HTTP/1.1 200 "*) ;;
      *) echo "nginx answered $path with: $status" >&2; cat "$WORK/nginx/logs/error.log" >&2; exit 1 ;;
    esac
  done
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
range() { sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s%%", lo, hi }'; }

ROW='%-10s %5s | %9s %7s %7s | %9s %7s %7s %9s | %9s %7s %7s %9s\n'
header() {
  printf '%-16s | %-25s | %-35s | %s\n' "" "astrovane" "nginx-default" "nginx-tuned ($NGINX_WORKERS workers)"
  printf "$ROW" request conns "req/s" "p50 us" "p99 us" "req/s" "p50 us" "p99 us" ratio "req/s" "p50 us" "p99 us" ratio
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

echo "astrovane --alpaca against nginx-default and nginx-tuned, wrk ${DURATION}s per cell, $(nproc) cores," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
echo "management GET: /management/v1/description; device GET: telescope rightascension (from the store, no mount)"
echo "ratio: astrovane's requests/s as a percentage of that nginx's (above 100%: astrovane serves more)"
echo "(see the head of this script for the two nginx configurations and for reading the p99 at 64 connections)"
RESULTS="$WORK/results"
: >"$RESULTS"
percent() { awk -v a="$1" -v n="$2" 'BEGIN { printf "%.0f", (n > 0 ? 100 * a / n : 0) }'; }
case " $SCENARIOS " in *" compare "*) ;; *) ROUNDS=0 ;; esac
for round in $(seq 1 "$ROUNDS"); do
  echo "round $round of $ROUNDS, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  header
  cell=0
  for request in management device; do
    path=$MANAGEMENT_PATH
    [ "$request" = device ] && path=$DEVICE_PATH
    for connections in $CONNECTIONS; do
      # The three take turns at going first.
      for turn in 0 1 2; do
        case $(((cell + round + turn) % 3)) in
          0) read -r a_rate a_p50 a_p99 a_errors < <(load "$ALPACA_PORT" "$path" "$connections") ;;
          1) read -r d_rate d_p50 d_p99 d_errors < <(load "$DEFAULT_NGINX_PORT" "$path" "$connections") ;;
          2) read -r t_rate t_p50 t_p99 t_errors < <(load "$NGINX_PORT" "$path" "$connections") ;;
        esac
      done
      cell=$((cell + 1))
      d_ratio=$(percent "$a_rate" "$d_rate")
      t_ratio=$(percent "$a_rate" "$t_rate")
      note=""
      [ "$a_errors" != 0 ] && note+=" astrovane errors: $a_errors"
      [ "$d_errors" != 0 ] && note+=" nginx-default errors: $d_errors"
      [ "$t_errors" != 0 ] && note+=" nginx-tuned errors: $t_errors"
      printf "${ROW%\\n}%s\n" "$request" "$connections" "$a_rate" "$a_p50" "$a_p99" \
        "$d_rate" "$d_p50" "$d_p99" "$d_ratio%" "$t_rate" "$t_p50" "$t_p99" "$t_ratio%" "$note"
      echo "$request $connections $a_rate $a_p50 $a_p99 $d_rate $d_p50 $d_p99 $d_ratio $t_rate $t_p50 $t_p99 $t_ratio" >>"$RESULTS"
    done
  done
done

if [ "$ROUNDS" -gt 1 ]; then
  echo "median of $ROUNDS rounds; under it, each ratio's lowest-highest"
  header
  for request in management device; do
    for connections in $CONNECTIONS; do
      column() { awk -v r="$request" -v c="$connections" -v k="$1" '$1 == r && $2 == c { print $k }' "$RESULTS"; }
      printf "$ROW" "$request" "$connections" \
        "$(column 3 | median)" "$(column 4 | median)" "$(column 5 | median)" \
        "$(column 6 | median)" "$(column 7 | median)" "$(column 8 | median)" "$(column 9 | median)%" \
        "$(column 10 | median)" "$(column 11 | median)" "$(column 12 | median)" "$(column 13 | median)%"
      printf "$ROW" "" "" "" "" "" "" "" "" "$(column 9 | range)" "" "" "" "$(column 13 | range)"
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
