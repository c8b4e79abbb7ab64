#!/usr/bin/env bash
# astrovane-devsim's command line: a --tcp value that is no port from 0 to 65535 is refused with a
# message naming it and exit code 2, before anything is served; port 0 serves on a free port.
set -u
devsim=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

for port in abc 65536 99999 -1 "" 80x " 80" 123456; do
  # A refused port ends at once; the cap only keeps a simulator that serves anyway from hanging the test.
  timeout 60 "$devsim" mount --tcp "$port" >"$work/out.txt" 2>"$work/err.txt"
  code=$?
  [ "$code" -eq 2 ] || fail "--tcp \"$port\" ended with $code, not 2"
  grep -qF "not \"$port\"" "$work/err.txt" || fail "--tcp \"$port\": no message naming it: $(cat "$work/err.txt")"
  [ ! -s "$work/out.txt" ] || fail "--tcp \"$port\" served something: $(cat "$work/out.txt")"
done

"$devsim" --help >/dev/null 2>&1 || fail "--help ended with $?"

# Port 0: a free port is taken and shown; the simulator runs until it is stopped.
"$devsim" mount --tcp 0 >"$work/out.txt" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  grep -q "^mount: tcp 127.0.0.1:[1-9][0-9]*$" "$work/out.txt" && break
  kill -0 "$pid" 2>/dev/null || fail "--tcp 0 ended early: $(cat "$work/out.txt")"
  sleep 0.1
done
grep -q "^mount: tcp 127.0.0.1:[1-9][0-9]*$" "$work/out.txt" || fail "--tcp 0 showed no port: $(cat "$work/out.txt")"
kill -TERM "$pid"
wait "$pid"
code=$?
pid=
[ "$code" -eq 0 ] || fail "stopped with $code, not 0"
