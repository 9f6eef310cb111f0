#!/usr/bin/env bash
# The main job: installs what is missing, builds the module and the host, makes the default test
# signal (a sweep, then pink noise) and renders it through the module with settings that audibly
# change it: low shelf +9 dB at 110 Hz, high shelf -6 dB, high-pass at 80 Hz, Input 70 %,
# oversampling on.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target TARNIVO tarnivo-host
host=build/release/tarnivo-host
demo=build/demo
mkdir -p "$demo"
"$host" make-signal "$demo/signal.wav" --seconds 4 --overwrite
"$host" render "$demo/signal.wav" "$demo/tarnivo-demo.wav" --overwrite \
  --set "Low Frequency=110Hz" --set "Low Gain=+9dB" --set "High Gain=-6dB" \
  --set "Highpass-Filter=80Hz" --set "Input=70%" --set "Oversampling=Oversampling On"
echo
echo "dry signal: $demo/signal.wav"
echo "rendered:   $demo/tarnivo-demo.wav"
