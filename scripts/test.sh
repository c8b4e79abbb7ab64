#!/usr/bin/env bash
# Sets up a Debian 12 machine (missing packages), builds everything and runs every test:
# the normal build, the AddressSanitizer+UBSan build of every test program (the windows' tests
# offscreen), and the ThreadSanitizer build of the concurrency tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

echo "== build and tests"
cmake -S . -B build -G Ninja -DASTROVANE_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --timeout 300

if [ "${ASTROVANE_SKIP_SANITIZERS:-0}" != "1" ]; then
  # Instrumented code at -O2 with full debug information compiles about twice as slowly as at -O1 with
  # line tables, which is all the sanitizer reports need; CI may have only two cores.
  sanitizer_build=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1")
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer (all tests, the windows' offscreen)"
  cmake -S . -B build-asan -G Ninja -DASTROVANE_SANITIZE=address -DASTROVANE_BUILD_BENCH=OFF \
        -DASTROVANE_WERROR=ON "${sanitizer_build[@]}" >/dev/null
  # Only the test programs (and what they start): the gallery tool and its picture run stay out.
  cmake --build build-asan -j "$jobs" --target av_tests
  # Leaks inside Qt, fontconfig and the graphics libraries are theirs, listed with a reason each. The
  # windows' tests draw offscreen by themselves (with their two test screens).
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt print_suppressions=0" \
    ctest --test-dir build-asan -E '^gallery_' -j "$jobs" --timeout 600

  echo "== ThreadSanitizer (concurrency tests)"
  cmake -S . -B build-tsan -G Ninja -DASTROVANE_SANITIZE=thread -DASTROVANE_BUILD_UI=OFF \
        -DASTROVANE_BUILD_BENCH=OFF -DASTROVANE_WERROR=ON "${sanitizer_build[@]}" >/dev/null
  cmake --build build-tsan -j "$jobs" --target av_concurrency_tests
  # Newer kernels randomise more address bits than this TSan runtime maps; setarch turns that off.
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan-suppressions.txt" \
    setarch "$(uname -m)" -R ctest --test-dir build-tsan -L concurrency -j "$jobs" --timeout 600
fi
