#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the release build,
# the same at CMake's own -O3, the address/undefined-sanitizer build and the thread-sanitizer tests,
# the lane tests again as an AVX2-only processor, then a fuzz run. Every step fails when it runs
# nothing: a ctest selection that finds no test (the presets' noTestsAction), an AVX2-only run that
# executes no case, a fuzz phase without executions.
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
echo "=== as an AVX2-only processor ==="
tools/avx2-only.sh build/release/tests
tools/fuzz.sh 60  # the state-chunk fuzz target: seeds replayed, then one minute
