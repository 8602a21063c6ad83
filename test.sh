#!/usr/bin/env bash
# Installs what is missing, builds Korvella twice (normal, and with AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs every test on both; then runs the fuzzers briefly.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
jobs=$(nproc)

configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > /dev/null
}

status=0
configure build
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 || status=1

configure build-asan -DKORVELLA_SANITIZE=ON -DKORVELLA_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 || status=1

# Fuzz every file reader for a short, bounded time on the seed corpus the tests wrote.
CC=clang CXX=clang++ configure build-fuzz -DKORVELLA_FUZZ=ON -DKORVELLA_GUI=OFF -DKORVELLA_BENCH=OFF
cmake --build build-fuzz -j "$jobs"
./scripts/run-fuzzers build-fuzz build/tests || status=1

if [ $status -eq 0 ]; then echo "All tests passed."; else echo "Some tests FAILED."; fi
exit $status
