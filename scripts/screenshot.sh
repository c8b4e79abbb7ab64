#!/usr/bin/env bash
# Runs a program on a private virtual X display for a number of seconds and saves a screenshot of the
# whole display, then ends the program and the display:
#   scripts/screenshot.sh OUT.png SECONDS -- build/astrovane [ARGS...]
# Needs Xvfb and ImageMagick's import (Debian: apt-get install -y xvfb imagemagick); the normal build
# does not, so install-deps.sh leaves them out.
set -euo pipefail

usage() {
  echo "usage: $0 OUT.png SECONDS -- PROGRAM [ARGS...]" >&2
  exit 2
}
[ $# -ge 4 ] && [ "$3" = "--" ] || usage
out="$1"
seconds="$2"
shift 3
case "$seconds" in '' | *[!0-9]*) echo "$0: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;; esac

missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v import >/dev/null || missing+=(imagemagick)
if [ ${#missing[@]} -gt 0 ]; then
  echo "$0: needs ${missing[*]}; install with: apt-get install -y ${missing[*]}" >&2
  exit 2
fi

work="$(mktemp -d)"
xvfb_pid=""
program_pid=""
stop() {  # pid: TERM, a few seconds' grace, then KILL
  local pid="$1"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  stop "$program_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number: no race with another display starting now.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
display="$(tr -d '[:space:]' <"$work/display")"
if [ -z "$display" ]; then
  echo "$0: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

DISPLAY=":$display" "$@" &
program_pid=$!
sleep "$seconds"
if ! kill -0 "$program_pid" 2>/dev/null; then
  echo "$0: note: the program ended before the screenshot" >&2
fi
import -display ":$display" -window root "$out"
echo "$out"
