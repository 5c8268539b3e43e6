#!/usr/bin/env bash
# Builds and runs every test: unit and end-to-end tests (under a private X display with a window
# manager) in a release build, the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows program's tests under Wine, and each fuzz target for a
# while from its seeds.
# FUZZ_SECONDS (default 60) sets how long each fuzz target runs; 0 skips fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-60}

echo "== release build: unit and end-to-end tests"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
scripts/with-display.sh ctest --preset release -j 1

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build: unit tests"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -LE "e2e|trial" -j "$jobs"

echo "== Windows program: cross-built with MinGW-w64, tests under Wine"
JOBS="$jobs" scripts/with-display.sh scripts/build-windows.sh --test

if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzz targets, ${fuzz_seconds} s each"
  cmake --preset fuzz -DTARNWICK_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  # Each target is one libFuzzer process on one core, so they run side by side.
  ctest --test-dir build/fuzz --output-on-failure -j "$jobs"
fi
echo "== all tests passed"
