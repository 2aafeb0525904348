#!/usr/bin/env bash
# Installs the dependencies and builds the product in build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTESSOLVIK_BUILD_BENCH=OFF
cmake --build build/release -j"$(nproc)"

bundle=$(find build/release -type d -name 'tessolvik.vst3' -path '*VST3*' 2>/dev/null | head -n 1)
if [ -n "$bundle" ]; then
    mkdir -p "$HOME/.vst3"
    rm -rf "$HOME/.vst3/tessolvik.vst3"
    cp -r "$bundle" "$HOME/.vst3/"
    echo "Installed $HOME/.vst3/tessolvik.vst3"
fi
