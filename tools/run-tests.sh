#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the release build,
# the same at CMake's own -O3, the address/undefined-sanitizer build and the thread-sanitizer tests.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)
for preset in release release-o3 debug-asan debug-tsan; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
tools/fuzz.sh 60  # the state-chunk fuzz target: seeds replayed, then one minute
