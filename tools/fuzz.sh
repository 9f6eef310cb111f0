#!/usr/bin/env bash
# Builds the state-chunk fuzz target with clang (libFuzzer, address and undefined-behaviour
# sanitizers) in a build directory of its own, replays the committed seed corpus, then fuzzes for a
# bounded time. New inputs go to a scratch corpus, never into the committed one.
#
# usage: tools/fuzz.sh [SECONDS]   (default 60)
#   FUZZ_BUILD_DIR  the build directory (default build/fuzz)
#   FUZZ_JOBS       build jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build/fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}
seeds=fuzz/corpus/state
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNIVO_BUILD_TESTS=OFF -DTARNIVO_BUILD_BENCH=OFF -DTARNIVO_BUILD_FUZZ=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target tarnivo_fuzz_state -j "$jobs"
target="$build/fuzz/tarnivo_fuzz_state"

echo "=== replaying $(ls "$seeds" | wc -l) seeds ==="
"$target" -runs=0 "$seeds"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
echo "=== fuzzing for $seconds s ==="
"$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/" "$scratch" "$seeds"
echo "corpus: $(ls "$scratch" | wc -l) inputs"
