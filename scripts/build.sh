#!/usr/bin/env bash
# Installs the dependencies, builds the plug-in in build/release and installs its VST3 bundle
# into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTESSOLVIK_BUILD_BENCH=OFF
cmake --build build/release -j"$(nproc)" --target tessolvik_bundle_VST3

bundle="build/release/plugin/juce/tessolvik_bundle_artefacts/Release/VST3/tessolvik.vst3"
if [ ! -d "$bundle" ]; then
    echo "No bundle at $bundle" >&2
    exit 1
fi
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/tessolvik.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/tessolvik.vst3"
