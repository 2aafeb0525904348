#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (build/fuzz) and fuzzes each for a while.
#
#   scripts/fuzz.sh [seconds per target] [target...]
#
# Defaults: 180 seconds, every target (stream_adapter, midi_file, list_language, automaton_text,
# layout_value, view_sequence, state_document, piano_roll_geometry, capture_road). FUZZ_JOBS targets run at
# once (default 2).
# Each target starts from its seeds in fuzz/corpus/<target>/ and grows its own corpus in
# build/fuzz/corpus/<target>/; what it finds (crash-*, leak-*, timeout-*, oom-*) lands in
# build/fuzz/artifacts/<target>/, and fuzzing goes on after a finding. Nothing here is tracked
# by git. Replay a finding with: build/fuzz/fuzz/fuzz_<target> <file>
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-180}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(stream_adapter midi_file list_language automaton_text layout_value view_sequence state_document piano_roll_geometry capture_road)
jobs="${FUZZ_JOBS:-2}"

scripts/setup.sh
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTESSOLVIK_FUZZ=ON -DTESSOLVIK_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

fuzz_one() {
    local target="$1"
    local corpus="build/fuzz/corpus/$target" artifacts="build/fuzz/artifacts/$target"
    mkdir -p "$corpus" "$artifacts"
    # A target with a dictionary of its surface's words (fuzz/<target>.dict) gets it; one whose
    # inputs come from users a host may hand over gets a second per input, as a host would.
    local extra=() timeout=10
    [ -f "fuzz/$target.dict" ] && extra+=(-dict="fuzz/$target.dict")
    [ "$target" = state_document ] && timeout=1
    # -fork keeps fuzzing after a finding; -close_fd_mask=1 silences what the code under test
    # prints, not the sanitizers' reports.
    "build/fuzz/fuzz/fuzz_$target" "$corpus" "fuzz/corpus/$target" \
        -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -close_fd_mask=1 \
        ${extra[@]+"${extra[@]}"} -artifact_prefix="$artifacts/" >"build/fuzz/$target.log" 2>&1 || true
    echo "$target: $(find "$artifacts" -type f | wc -l) finding(s), corpus of $(find "$corpus" -type f | wc -l); log build/fuzz/$target.log"
}

running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
    fuzz_one "$target" &
    running=$((running + 1))
done
wait
