#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need; skips what is there.
# With --bench it also installs what bench/compare_with_nginx.sh needs (nginx-light, wrk, linux-perf).
set -euo pipefail
PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config git ccache
  libfmt-dev nlohmann-json3-dev libserialport-dev libboost-dev
  libcurl4-openssl-dev libssl-dev openssl
  libgtest-dev libgmock-dev libbenchmark-dev liberfa-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
  fonts-crosextra-carlito fonts-wqy-microhei fonts-dejavu-core
  locales
)
for arg in "$@"; do
  case "$arg" in
    --bench) PACKAGES+=(nginx-light wrk linux-perf) ;;
    *) echo "install-deps.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
