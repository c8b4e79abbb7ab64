#!/usr/bin/env bash
# What the settings files cost the disk over a night: the windowed program with four simulated devices
# (mount, dome, focuser with rotator, filter wheel) connected and an imaging-style Alpaca client reading
# every property of every device once a second, its settings on a small ext4 disk of their own (a
# loop-mounted image as XDG_DATA_HOME), measured 60 s in each of four states:
#   mount stopped / Main tab, mount tracking / Main tab, mount tracking / Mount tab opened,
#   mount stopped / Mount tab opened (the Mount tab's window keeps refreshing once opened).
# For each: rewrites a second of each settings file (renames over it, counted with inotify), KiB a second
# written to the disk (/sys/block/loopN/stat; the file system is synced at the start of the window, not
# counted, and at its end, counted, so writes the kernel holds back land in the state that caused them),
# GiB a 10-hour night at that rate, and the program's CPU (% of one core).
# Then, with the lock file of VelsantMount.json held by another process for 5 s (flock), the latency of
# Alpaca GET rightascension and the mount commands a second the simulator received, before, during and after.
#
# The log is kept off the measured disk: "<XDG_DATA_HOME>/Velsant Astrovane Nex/Logs" is a symbolic link to a
# folder in the work folder on the ordinary disk.
#
# Run by hand, as root (loop mount), with Xvfb, xdotool, curl, flock and python3 installed:
#
#   bench/settings_disk_wear.sh [BUILD_DIR]      (default: build; the same script measures any build)
#
# Environment: SECONDS_PER_STATE (default 60), SETTLE (seconds before each window, default 20),
# ALPACA_PORT (34111), MOUNT_PORT (34121), DOME_PORT (34122), DISPLAY_NUMBER (141), LOCK_PROBE (1; 0 leaves
# the held-lock probe out). The simulator is taken from the build measured.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=$(realpath "${1:-build}")
SECONDS_PER_STATE=${SECONDS_PER_STATE:-60}
SETTLE=${SETTLE:-20}
ALPACA_PORT=${ALPACA_PORT:-34111}
MOUNT_PORT=${MOUNT_PORT:-34121}
DOME_PORT=${DOME_PORT:-34122}
DISPLAY_NUMBER=${DISPLAY_NUMBER:-141}
LOCK_PROBE=${LOCK_PROBE:-1}
HELPER=$(realpath bench/support/settings_disk_wear.py)

[ "$(id -u)" = 0 ] || { echo "needs root (loop mount)" >&2; exit 2; }
for tool in Xvfb xdotool curl flock python3 mkfs.ext4; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
for program in astrovane astrovane-devsim; do
  [ -x "$BUILD_DIR/$program" ] || { echo "no $BUILD_DIR/$program" >&2; exit 2; }
done

WORK=$(mktemp -d /tmp/settings-disk-wear.XXXXXX)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  umount "$WORK/data" 2>/dev/null || true
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT

truncate -s 256M "$WORK/disk.img"
mkfs.ext4 -q -F "$WORK/disk.img"
mkdir -p "$WORK/data" "$WORK/logs" "$WORK/runtime" "$WORK/tmp"
chmod 700 "$WORK/runtime"
mount -o loop "$WORK/disk.img" "$WORK/data"
LOOP=$(basename "$(findmnt -n -o SOURCE "$WORK/data")")
PROGRAM_FOLDER="$WORK/data/Velsant Astrovane Nex"
mkdir -p "$PROGRAM_FOLDER" "$WORK/data/Velsant"
ln -s "$WORK/logs" "$PROGRAM_FOLDER/Logs"

"$BUILD_DIR/astrovane-devsim" mount --tcp "$MOUNT_PORT" dome:2 --tcp "$DOME_PORT" focuser:rotator --pty \
  filterwheel:8 --pty >"$WORK/sim.out" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do
  grep -q '^filterwheel' "$WORK/sim.out" 2>/dev/null && break
  sleep 0.1
done
FOCUSER_PORT=$(awk '/^focuser/ {print $NF}' "$WORK/sim.out")
FILTERWHEEL_PORT=$(awk '/^filterwheel/ {print $NF}' "$WORK/sim.out")

# Mount and dome over the network (custom preset), focuser and filter wheel on the simulator's terminals:
# all four connect at start-up.
network() {
  printf '  "%sCommunicationType": "1",\r\n  "%sCommunicationEthernetPreset": "2",\r\n' "$1" "$1"
  printf '  "%sCommunicationIPSegment1": "127",\r\n  "%sCommunicationIPSegment2": "0",\r\n' "$1" "$1"
  printf '  "%sCommunicationIPSegment3": "0",\r\n  "%sCommunicationIPSegment4": "1",\r\n' "$1" "$1"
  printf '  "%sCommunicationSocket": "%s",\r\n' "$1" "$2"
}
{
  printf '{\r\n'
  network Mount "$MOUNT_PORT"
  network Dome "$DOME_PORT"
  printf '  "FocuserCommunicationType": "0",\r\n  "FocuserCommunicationCOMPort": "%s",\r\n' "$FOCUSER_PORT"
  printf '  "FilterWheelCommunicationType": "0",\r\n  "FilterWheelCommunicationCOMPort": "%s"\r\n}' "$FILTERWHEEL_PORT"
} >"$PROGRAM_FOLDER/VelsantMount.json"

Xvfb ":$DISPLAY_NUMBER" -screen 0 1600x1000x24 -noreset >"$WORK/xvfb.out" 2>&1 &
PIDS+=($!)
sleep 1
DISPLAY=":$DISPLAY_NUMBER" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK/tmp" \
  VELSANT_ALPACA_PORT="$ALPACA_PORT" "$BUILD_DIR/astrovane" >"$WORK/program.out" 2>&1 &
APP=$!
PIDS+=("$APP")

alpaca() {  # METHOD DEVICE MEMBER [BODY]
  if [ "$1" = PUT ]; then
    curl -sf -X PUT -d "$4&ClientID=40&ClientTransactionID=1" "http://127.0.0.1:$ALPACA_PORT/api/v1/$2/0/$3"
  else
    curl -sf "http://127.0.0.1:$ALPACA_PORT/api/v1/$2/0/$3?ClientID=40&ClientTransactionID=1"
  fi
}
# Ready once the main window has set the mount side's readiness key.
for _ in $(seq 300); do
  grep -q '"AstrovaneReady": "1"' "$PROGRAM_FOLDER/VelsantMount.json" 2>/dev/null && break
  sleep 0.2
done
grep -q '"AstrovaneReady": "1"' "$PROGRAM_FOLDER/VelsantMount.json" || { echo "the program did not become ready" >&2; exit 1; }
for device in telescope focuser rotator filterwheel; do
  alpaca PUT "$device" connected "Connected=True" >/dev/null
done

python3 "$HELPER" poll "$ALPACA_PORT" &
PIDS+=($!)

tracking() { alpaca PUT telescope tracking "Tracking=$1" >/dev/null; }
mount_tab() { DISPLAY=":$DISPLAY_NUMBER" xdotool mousemove 240 39 click 1; }  # the Mount tab's header

declare -A RESULT
state() {  # NAME
  sleep "$SETTLE"
  RESULT[$1]=$(python3 "$HELPER" measure "$SECONDS_PER_STATE" "$LOOP" "$APP" "$PROGRAM_FOLDER" "$WORK/data/Velsant")
  echo "$1: ${RESULT[$1]}" >&2
}

tracking False
state "mount stopped, Main tab"
tracking True
state "mount tracking, Main tab"
mount_tab
state "mount tracking, Mount tab opened"
tracking False
state "mount stopped, Mount tab opened"

echo "build: $BUILD_DIR ($(git -C "$BUILD_DIR/.." rev-parse --short HEAD 2>/dev/null || echo '?')), ${SECONDS_PER_STATE} s per state"
echo
echo "| state | rewrites/s per file | disk KiB/s | a 10-hour night | CPU % of a core |"
echo "|---|---|---|---|---|"
for name in "mount stopped, Main tab" "mount stopped, Mount tab opened" "mount tracking, Main tab" \
  "mount tracking, Mount tab opened"; do
  python3 - "$name" "${RESULT[$name]}" <<'EOF'
import json, sys
r = json.loads(sys.argv[2])
files = ", ".join("%s %.2f" % (k.replace(".json", ""), v) for k, v in r["rewrites_per_s"].items()) or "none"
print("| %s | %s | %.1f | %.2f GiB | %.1f |" % (sys.argv[1], files, r["kib_per_s"], r["gib_per_night"], r["cpu_percent"]))
EOF
done

if [ "$LOCK_PROBE" != 0 ]; then
  tracking True
  sleep 5
  PROBE=$(python3 "$HELPER" lockprobe "$ALPACA_PORT" "$WORK/sim.out" "$PROGRAM_FOLDER/VelsantMount.json.lock")
  echo
  echo "VelsantMount.json.lock held by another process for 5 s (mount tracking, Mount tab opened):"
  echo
  echo "| window | GET rightascension median ms | max ms | mount commands/s |"
  echo "|---|---|---|---|"
  python3 - "$PROBE" <<'EOF'
import json, sys
r = json.loads(sys.argv[1])
for name in ("before", "held", "after"):
    w = r[name]
    print("| %s | %.1f | %.1f | %.1f |" % (name, w["get_ms_median"], w["get_ms_max"], w["mount_commands_per_s"]))
EOF
fi
