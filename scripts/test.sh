#!/usr/bin/env bash
# Builds and runs every test: the house rules (scripts/lint.sh), unit and end-to-end tests (under
# a private X display with a window manager) in a release build with g++, the unit and real-window
# tests again in a build with clang-19 under AddressSanitizer and UndefinedBehaviorSanitizer (so
# the program is built by both compilers, each with warnings as errors, and no third build is
# needed), the Windows program's tests under Wine, and each fuzz target for a while from its seeds.
# FUZZ_SECONDS (default 60) sets how long each fuzz target runs; 0 skips fuzzing.
# LINT=0 leaves out scripts/lint.sh (for a caller that has just run it).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-60}
stage_start=$SECONDS
stage() {
  echo "   ($((SECONDS - stage_start)) s)"
  stage_start=$SECONDS
  echo "== $*"
}

if [ "${LINT:-1}" != 0 ]; then
  echo "== lint"
  scripts/lint.sh
fi

stage "release build: unit and end-to-end tests"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
# The unit tests side by side; the tests that need the display one at a time, as a user's
# desktop has one pointer and one focus.
ctest --preset release -LE display -j "$jobs"
scripts/with-display.sh ctest --preset release -L display -j 1

stage "clang-19 build with AddressSanitizer + UndefinedBehaviorSanitizer: unit tests"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The symbolizer of clang-19's own release, named: found by its name in PATH, the sanitizers warn
# on standard error inside the tests' private mount namespaces.
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer
ctest --preset asan -LE "e2e|trial" -j "$jobs"

stage "clang-19 build with AddressSanitizer + UndefinedBehaviorSanitizer: real-window tests"
# The real windows load libraries that keep memory for the life of the process; the tests name
# them in their own leak suppressions.
LSAN_OPTIONS=suppressions=$PWD/tests/shell/gtk/lsan.supp:print_suppressions=0 \
  scripts/with-display.sh ctest --preset asan -L display -LE trial -j 1
unset ASAN_OPTIONS UBSAN_OPTIONS ASAN_SYMBOLIZER_PATH

stage "Windows program: cross-built with MinGW-w64, tests under Wine"
JOBS="$jobs" scripts/with-display.sh scripts/build-windows.sh --test

if [ "$fuzz_seconds" -gt 0 ]; then
  stage "fuzz targets, ${fuzz_seconds} s each"
  cmake --preset fuzz -DTARNWICK_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  # Each target is one libFuzzer process on one core, so they run side by side.
  ctest --test-dir build/fuzz --output-on-failure -j "$jobs"
fi
stage "all tests passed"
