#!/usr/bin/env bash
# The main job. Until the audio path is complete: build everything and run the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
for b in build/release/bench/*/tarnivo_bench_*; do
  [ -x "$b" ] && "$b" --benchmark_min_time=0.05
done
