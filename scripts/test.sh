#!/usr/bin/env bash
# Installs the dependencies, checks the formatting, builds everything and runs every test: first the
# headless libraries built with clang under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the tests whose code crosses threads (the capture shared by the recording thread and its readers,
# the grid bar's texts, the controller's switches and saves, the hand-over of the host's blocks, the
# recording thread's sleep and wake-up) built with clang under ThreadSanitizer, then the widgets' suite with JUCE built with clang under
# UndefinedBehaviorSanitizer (and the rest of the tree, JUCE targets and bundle included, built
# there without running), then the plug-in processor's suite with JUCE built with g++ under
# ThreadSanitizer, then the whole tree with the benchmarks built with g++ in the Release
# configuration (built only), then the whole project built with g++ under a virtual display (its
# summary line is the last one printed). The first and last stages run every fuzz target once over
# its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="$(nproc)"

# Every C++ file formatted as .clang-format says.
git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run --Werror

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTESSOLVIK_SANITIZE=ON -DTESSOLVIK_WITH_JUCE=OFF -DTESSOLVIK_BUILD_BENCH=OFF
cmake --build build/sanitize -j"$jobs"
(cd build/sanitize && ctest --output-on-failure -j"$jobs")

cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTESSOLVIK_TSAN=ON -DTESSOLVIK_WITH_JUCE=OFF -DTESSOLVIK_BUILD_BENCH=OFF
cmake --build build/tsan -j"$jobs" --target tessolvik_midi_tests tessolvik_pianoroll_tests tessolvik_pianoroll_thread_tests \
    tessolvik_plugin_tests
(cd build/tsan && TSAN_OPTIONS="halt_on_error=1" ctest --output-on-failure -j"$jobs" \
    -R '^(CrossThread|CaptureThreads|DeferredRecording|GridBar|ControllerReactions\.SwitchesChangedOnAnotherThread|ControllerPreferences|BlockQueueThreads|RecordingThread)')

# The widgets and their bridge with JUCE in the middle, all of it built with clang under
# UndefinedBehaviorSanitizer: odd sizes and points must not reach JUCE's integer geometry.
ubsan_flags="-fsanitize=undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build/ubsan-juce -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTESSOLVIK_BUILD_BENCH=OFF -DCMAKE_C_FLAGS="$ubsan_flags" -DCMAKE_CXX_FLAGS="$ubsan_flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=undefined
cmake --build build/ubsan-juce -j"$jobs" --target tessolvik_ui_juce_tests
(cd build/ubsan-juce && UBSAN_OPTIONS="print_stacktrace=1" \
    xvfb-run -a -s "-screen 0 1280x800x24" tests/ui/juce/tessolvik_ui_juce_tests)

# The rest of the tree built there too, so that clang compiles every JUCE target (the plug-in
# bundle, the test host, every suite); their tests run in the last stage. JUCE links the bundle
# with no symbol left undefined, and clang puts no sanitizer runtime into a shared library
# unless told to take the shared one.
cmake -S . -B build/ubsan-juce -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=undefined -shared-libsan"
cmake --build build/ubsan-juce -j"$jobs"

# The plug-in processor's suite crosses threads with JUCE in the middle (audio thread, message
# thread, host threads saving state, the editor open): all of it, JUCE too, built with g++ under
# ThreadSanitizer.
tsan_flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B build/tsan-juce -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSOLVIK_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$tsan_flags" -DCMAKE_CXX_FLAGS="$tsan_flags" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
cmake --build build/tsan-juce -j"$jobs" --target tessolvik_plugin_juce_tests
(cd build/tsan-juce && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    xvfb-run -a -s "-screen 0 1280x800x24" tests/plugin/juce/tessolvik_plugin_juce_tests)

# The Release configuration scripts/build.sh and a benchmark's build use, the whole tree with
# the benchmarks: g++ warns at -O3 where it does not at -O2. Built, not run.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTESSOLVIK_BUILD_BENCH=ON
cmake --build build/release -j"$jobs"

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test -j"$jobs"
# Tests that open windows need a display: a virtual one.
cd build/test && xvfb-run -a -s "-screen 0 1280x800x24" ctest --output-on-failure -j"$jobs"
