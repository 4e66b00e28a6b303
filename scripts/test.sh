#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the native suite, the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the
# Windows build under Wine, short fuzz runs and the task pane in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build test

step() { printf '\n==== %s\n' "$*"; }

step "native build and tests"
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug -j2

step "sanitizers (address, undefined)"
cmake --preset asan >/dev/null
cmake --build --preset asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j2

if [ -x scripts/test-windows.sh ]; then
  step "Windows build under Wine"
  scripts/test-windows.sh
fi

if [ -x scripts/test-fuzz.sh ]; then
  step "fuzz targets, short runs"
  scripts/test-fuzz.sh
fi

if [ -x scripts/test-pane.sh ]; then
  step "task pane in headless Chromium"
  BRIXOM_EXE="$PWD/build/debug/Brixom Icon Library" scripts/test-pane.sh
fi

step "all tests passed"
