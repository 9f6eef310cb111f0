#!/usr/bin/env bash
# Runs the lane tests as a processor with AVX2 and no AVX-512 (qemu's Haswell model), so that the
# choice of width and road is also made and checked where this machine's processor would choose
# otherwise: the default road must follow the width, every road that processor has must give the
# plain routine's bits, and the AVX-512 cases must show as skipped.
#
# usage: tools/avx2-only.sh [TEST_DIR]   (default build/release/tests)
set -euo pipefail
cd "$(dirname "$0")/.."
tests=${1:-build/release/tests}
chain="Runs/ChainEquivalenceTest.RendersTheSameBitsAsThePlainRoutine"
runs=(
  "$tests/dsp/tarnivo_test_Tanh"
  "$tests/dsp/tarnivo_test_BatchedHalfBand"
  "$tests/plugin/tarnivo_test_plugin_ChainEquivalence --gtest_filter=ChainRoads.*:$chain/TwoLanesAvx2_music48k:$chain/FourLanesAvx512_music48k"
  "$tests/plugin/tarnivo_test_plugin_ChainEquivalence --gtest_filter=$chain/FourLanesSse2_music48k"
  "$tests/plugin/tarnivo_test_plugin_ChainEquivalence --gtest_filter=$chain/TwoLanesAvx2_overflow48k"
  "$tests/plugin/tarnivo_test_plugin_ChainEquivalence --gtest_filter=$chain/FourLanesSse2_overflow48k"
)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for i in "${!runs[@]}"; do
  # shellcheck disable=SC2086  # each entry is a program and its arguments
  qemu-x86_64 -cpu Haswell ${runs[$i]} >"$logs/$i" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!runs[@]}"; do
  if ! wait "${pids[$i]}"; then
    failed=1
    cat "$logs/$i"
  fi
  shown=${runs[$i]#"$tests"/}
  echo "${shown//$chain\//}"
  grep -hE '^\[ +(PASSED|SKIPPED|FAILED) +\] [0-9]+ tests?[,.]' "$logs/$i" | sed 's/^/  /' || true
done
if ((failed)); then
  echo "lane tests failed as an AVX2-only processor"
  exit 1
fi
