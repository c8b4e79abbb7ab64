#!/usr/bin/env bash
# Sets up a Debian 12 machine (missing packages), builds the program and runs it.
# Without arguments it runs the Alpaca server alone (headless mode); other arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target astrovane
if [ $# -eq 0 ]; then set -- --alpaca; fi
exec ./build/astrovane "$@"
