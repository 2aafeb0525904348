#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test:
# first the headless libraries under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the whole project (its summary line is the last one printed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="$(nproc)"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug \
    -DTESSOLVIK_SANITIZE=ON -DTESSOLVIK_WITH_JUCE=OFF -DTESSOLVIK_BUILD_BENCH=OFF
cmake --build build/sanitize -j"$jobs"
(cd build/sanitize && ctest --output-on-failure -j"$jobs")

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test -j"$jobs"
cd build/test && ctest --output-on-failure -j"$jobs"
