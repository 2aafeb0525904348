// The read-outs of a full capture (100,000 elements over 600 seconds) on the message
// thread: the drag-out file of the whole capture, and the log text of a selection
// covering all of it in each form. Two captures (the argument "recorded"): 0, elements laid
// out in time order from the circle's start; 1, a capture recorded block by block as a
// session records it (wrapped, record position in the middle, notes held across the seam,
// SysEx). Reports milliseconds per read-out and the heap
// allocations of one, from the time-ordered copy on (the copy itself is the capture's).

#include "bench/support/AllocationCounter.h"
#include "bench/support/CaptureFixtures.h"
#include "plugin/MIDILog.h"
#include "plugin/juce/DragOutFileWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using benchsupport::allocations;

sp::ElementBuffer::TimeOrderedCopy fullCopy(bool recorded) {
    if (recorded)
        return std::make_unique<benchsupport::RecordedCapture>()->buffer.getTimeOrderedCopy();
    return std::make_unique<benchsupport::FullCapture>()->buffer.getTimeOrderedCopy();
}

void DragOutFile(benchmark::State& state) {
    const sp::ElementBuffer::TimeOrderedCopy copy = fullCopy(state.range(0) != 0);
    tessolvik::DragOutSetup setup;
    std::size_t allocated = 0;
    std::int64_t files = 0;
    std::string path;
    for (auto _ : state) {
        const std::size_t before = allocations;
        path = tessolvik::MakeDragOutFile(copy, setup);
        allocated += allocations - before;
        ++files;
    }
    if (path.empty())
        state.SkipWithError("the file was not written");
    else
        std::remove(path.c_str());
    state.counters["elements"] = static_cast<double>(copy.stream.filteredStream.size());
    state.counters["allocs_per_file"] = static_cast<double>(allocated) / static_cast<double>(files);
}
BENCHMARK(DragOutFile)->ArgName("recorded")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The first file a fresh copy of the capture gives, as a drag after a long recording;
// timed around the call alone.
void DragOutFileFirst(benchmark::State& state) {
    tessolvik::DragOutSetup setup;
    for (auto _ : state) {
        const sp::ElementBuffer::TimeOrderedCopy copy = fullCopy(state.range(0) != 0);
        const auto start = std::chrono::steady_clock::now();
        const std::string path = tessolvik::MakeDragOutFile(copy, setup);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::remove(path.c_str());
    }
}
BENCHMARK(DragOutFileFirst)
    ->ArgName("recorded")
    ->DenseRange(0, 1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void LogText(benchmark::State& state) {
    const sp::ElementBuffer::TimeOrderedCopy copy = fullCopy(state.range(1) != 0);
    tessolvik::MIDILogSetup setup;
    setup.displayMode = static_cast<std::int32_t>(state.range(0));
    setup.selectionMode = true;
    setup.selectionFractionStart = 0.0f;
    setup.selectionFractionEnd = 1.0f;
    tessolvik::MIDILogBuilder builder;
    builder.build(copy, setup); // the builder's storage reaches its working size
    std::size_t allocated = 0;
    std::int64_t builds = 0;
    for (auto _ : state) {
        const std::size_t before = allocations;
        benchmark::DoNotOptimize(builder.build(copy, setup).text.data());
        allocated += allocations - before;
        ++builds;
    }
    std::size_t lines = 0;
    for (const char c : builder.result().text)
        lines += c == '\n' ? 1 : 0;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["allocs_per_text"] = static_cast<double>(allocated) / static_cast<double>(builds);

    // A builder used for the first time, as a log opened anew.
    const std::size_t before = allocations;
    tessolvik::MIDILogBuilder fresh;
    benchmark::DoNotOptimize(fresh.build(copy, setup).text.data());
    state.counters["allocs_first_text"] = static_cast<double>(allocations - before);
}
BENCHMARK(LogText)
    ->ArgNames({"form", "recorded"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
