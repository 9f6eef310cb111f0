#!/usr/bin/env bash
# Runs the lane tests as a processor with AVX2 and no AVX-512 (qemu's Haswell model), so that the
# choice of width and lane layout is also made and checked where this machine's processor would
# choose otherwise: the default layout must follow the width, every layout that processor has must
# give the plain routine's bits, and the AVX-512 cases must show as skipped.
#
# A run fails when its program fails, when it runs no test, when a case that names AVX-512 is not
# skipped, when any other case is skipped, or when it skips another number of AVX-512 cases than
# listed: a filter that has come to match nothing, or less than it did, is caught.
#
# usage: tools/avx2-only.sh [TEST_DIR]   (default build/release/tests)
set -euo pipefail
cd "$(dirname "$0")/.."
tests=${1:-build/release/tests}
chain="Runs/ChainEquivalenceTest.RendersTheSameBitsAsThePlainRoutine"
equivalence="$tests/plugin/tarnivo_test_plugin_ChainEquivalence"
# The names of the cases that need AVX-512.
avx512='Avx512|Lanes8'
# Each run: the AVX-512 cases it must skip, the program, and its filter (none: all its cases).
runs=(
  "1|$tests/dsp/tarnivo_test_Tanh|"
  "12|$tests/dsp/tarnivo_test_BatchedHalfBand|"
  "1|$equivalence|ChainLayouts.*:$chain/TwoLanesAvx2_music48k:$chain/FourLanesAvx512_music48k"
  "0|$equivalence|$chain/FourLanesSse2_music48k"
  "0|$equivalence|$chain/TwoLanesAvx2_overflow48k"
  "0|$equivalence|$chain/FourLanesSse2_overflow48k"
)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
commands=()
for i in "${!runs[@]}"; do
  IFS='|' read -r _ program filter <<<"${runs[$i]}"
  command=(qemu-x86_64 -cpu Haswell "$program")
  [ -n "$filter" ] && command+=("--gtest_filter=$filter")
  commands[i]=$(printf '%q ' "${command[@]}")
  commands[i]=${commands[i]% }
  "${command[@]}" >"$logs/$i" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!runs[@]}"; do
  IFS='|' read -r skips _ _ <<<"${runs[$i]}"
  problems=()
  wait "${pids[$i]}" || problems+=("the program failed")
  log="$logs/$i"
  ran=$(grep -cE '^\[ RUN +\] ' "$log" || true)
  skipped=$(grep -E '^\[ +SKIPPED +\] [^ ]+$' "$log" | sed -E 's/^\[ +SKIPPED +\] //' | sort -u || true)
  should=$(grep -E '^\[ RUN +\] ' "$log" | sed -E 's/^\[ RUN +\] //' | grep -E "$avx512" | sort -u || true)
  nskipped=$(grep -c . <<<"$skipped" || true)
  ((ran > 0)) || problems+=("no test ran")
  [ "$skipped" = "$should" ] || problems+=("the cases skipped are not exactly those that need AVX-512")
  ((nskipped == skips)) || problems+=("skipped $nskipped AVX-512 cases, not $skips")
  echo "${commands[$i]}"
  echo "  ran $ran, skipped $nskipped${skipped:+:}"
  [ -z "$skipped" ] || sed 's/^/    /' <<<"$skipped"
  if ((${#problems[@]})); then
    failed=1
    cat "$log"
    printf '  FAILED: %s\n' "${problems[@]}"
  fi
done
if ((failed)); then
  echo "lane tests failed as an AVX2-only processor"
  exit 1
fi
