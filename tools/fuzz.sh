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
# libFuzzer takes 0 seconds as no limit at all.
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds == 0)); then
  echo "usage: tools/fuzz.sh [SECONDS]   (a whole number of seconds, at least 1)" >&2
  exit 2
fi
build=${FUZZ_BUILD_DIR:-build/fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}
seeds=fuzz/corpus/state
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNIVO_BUILD_TESTS=OFF -DTARNIVO_BUILD_BENCH=OFF -DTARNIVO_BUILD_FUZZ=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target tarnivo_fuzz_state -j "$jobs"
target="$build/fuzz/tarnivo_fuzz_state"

# libFuzzer can exit 0 having executed nothing (a corpus directory emptied or misnamed, no time
# given): each phase must show its executions. $1: the log, $2: the fewest executions accepted.
executed() {
  local n
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -n 1)
  if [ -z "$n" ] || ((n < $2)); then
    echo "fuzz: ${n:-no} inputs executed, fewer than $2" >&2
    return 1
  fi
}

count=$(find "$seeds" -type f | wc -l)
if ((count == 0)); then
  echo "fuzz: no seeds in $seeds" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch" "$scratch.log"' EXIT
echo "=== replaying $count seeds ==="
"$target" -runs=0 -print_final_stats=1 "$seeds" 2>&1 | tee "$scratch.log"
executed "$scratch.log" "$count"

echo "=== fuzzing for $seconds s ==="
"$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/" "$scratch" "$seeds" 2>&1 |
  tee "$scratch.log"
executed "$scratch.log" $((count + 1))
echo "corpus: $(ls "$scratch" | wc -l) inputs"
