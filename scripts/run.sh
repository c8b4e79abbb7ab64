#!/usr/bin/env bash
# Sets up a Debian 12 machine (missing packages), builds the program and runs it.
# Without arguments it opens the main window (a display is needed: DISPLAY, e.g. Xvfb); --alpaca runs the
# Alpaca server alone (headless). Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target astrovane

# The sky catalogue goes into the per-user program folder the first time; a file already there (an
# update the user put in) is never replaced.
data_home="${XDG_DATA_HOME:-}"
case "$data_home" in /*) ;; *) data_home="$HOME/.local/share" ;; esac
catalog="$data_home/Velsant Astrovane Nex/CatalogData.bin"
if [ ! -e "$catalog" ] && [ ! -L "$catalog" ]; then
  mkdir -p "$(dirname "$catalog")"
  cp --no-clobber Resources/CatalogData.bin "$catalog"
fi

exec ./build/astrovane "$@"
