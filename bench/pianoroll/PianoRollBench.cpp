// The piano roll's work on the audio thread: building a display buffer from the whole
// 600-second capture (its time-ordered read-out included), and one recorded block through
// the view controller with the display update that follows it. Reports the heap
// allocations per call once warm (a counting operator new).

#include "bench/support/AllocationCounter.h"
#include "bench/support/CaptureFixtures.h"
#include "pianoroll/DisplayBufferConversion.h"
#include "pianoroll/PianoRollViewController.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

using namespace sp;
using namespace sp::MIDI;
using namespace benchsupport;

/// The full capture with its record position a third of the way round, so that the
/// read-out has to rotate.
struct RotatedCapture : FullCapture {
    std::int32_t position = length / 3;

    explicit RotatedCapture(std::int32_t count = storedCount) : FullCapture(count) { restore(); }
    void restore() {
        buffer.setLiveStreamTuple(stored);
        buffer.par.setRecordPosition({position});
    }
};

/// The zoomed range of a capture of length samples, as the view controller cuts it.
TimeRangeSampleIndex ZoomedRange(std::int32_t length, float zoom) {
    const auto start = static_cast<std::int32_t>(static_cast<float>(length) * (1.0f - zoom));
    return {start, length - start};
}

// One display buffer from the full capture: the time-ordered read-out under the capture's
// lock, then the conversion of the zoomed range. Argument: the zoom in percent.
void BuildDisplayBuffer(benchmark::State& state) {
    RotatedCapture capture;
    const float zoom = static_cast<float>(state.range(0)) / 100.0f;
    const TimeRangeSampleIndex range = ZoomedRange(capture.length, zoom);
    ElementBuffer::TimeOrderedCopy copy;
    PianoRollDisplayBuffer display;
    const auto build = [&] {
        capture.buffer.copyTimeOrdered(copy);
        ConvertToPianoRollDisplayBuffer(display, copy.stream, range, capture.buffer.conversionTimeSetup,
                                        copy.other);
    };
    build();
    const std::size_t before = allocations;
    for (auto _ : state) {
        build();
        benchmark::DoNotOptimize(display.notes.data());
    }
    state.counters["allocs_per_build"] =
        static_cast<double>(allocations - before) / static_cast<double>(state.iterations());
    state.counters["notes"] = static_cast<double>(display.notes.size());
}

BENCHMARK(BuildDisplayBuffer)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond);

// One block of 64 events recorded through the view controller, then its display request
// (the two steps of processConst, counted apart), over the full capture with the main and
// the overview piano rolls; then, apart, the pictures that the publishing thread builds for
// it (publish_us; here on the benchmark's thread, the publishing thread being stopped). The
// message thread takes both pictures after every block, so every block is published. Before
// each block the capture is restored, untimed, and a like block is recorded at the same place,
// so the block replaces as many elements as it adds: the steady state of a running capture.
// Arguments: the zoom in percent (at 10 % the overview costs a second conversion) and the
// stored count (0: an empty capture, restored to empty before every block). The time of the
// recording step alone is reported apart.
void RecordBlockThroughController(benchmark::State& state) {
    RotatedCapture capture(static_cast<std::int32_t>(state.range(1)));
    PianoRollData data;
    ViewModel::PianoRoll viewModel;
    ViewModel::PianoRoll overview;
    GridSetup grid;
    PianoRollViewController controller(data, viewModel, capture.buffer, grid);
    controller.stopPublishingThread();
    controller.overviewViewModel = &overview;
    overview.data = &controller.overviewData;
    data.setup.zoomHorizontal.store(static_cast<float>(state.range(0)) / 100.0f);
    const AllMessageTuple block = DenseBlock(0);
    const TimeRangeSampleIndex range{0, blockLength};
    controller.setTimeRange(range);

    std::size_t inRecording = 0;
    std::size_t inDisplay = 0;
    std::chrono::steady_clock::duration recording{};
    std::chrono::steady_clock::duration publishing{};
    std::int64_t counted = 0;
    const int warmUp = 4;
    for (auto _ : state) {
        state.PauseTiming();
        capture.restore();
        controller.recorder.recordAllMessages(block, range);
        capture.buffer.par.setRecordPosition({capture.position});
        data.displayBuffer.take();
        controller.overviewData.displayBuffer.take();
        state.ResumeTiming();

        const std::size_t a0 = allocations;
        const auto t0 = std::chrono::steady_clock::now();
        controller.recorder.recordAllMessages(block, range);
        recording += std::chrono::steady_clock::now() - t0;
        const std::size_t a1 = allocations;
        controller.updateOverview();
        const std::size_t a2 = allocations;
        state.PauseTiming();
        const auto p0 = std::chrono::steady_clock::now();
        controller.publishDisplay();
        publishing += std::chrono::steady_clock::now() - p0;
        state.ResumeTiming();
        if (counted++ >= warmUp) {
            inRecording += a1 - a0;
            inDisplay += a2 - a1;
        }
    }
    const double blocks = static_cast<double>(std::max<std::int64_t>(counted - warmUp, 1));
    state.counters["allocs_in_recording"] = static_cast<double>(inRecording) / blocks;
    state.counters["allocs_in_display"] = static_cast<double>(inDisplay) / blocks;
    state.counters["recording_us"] = std::chrono::duration<double, std::micro>(recording).count() /
                                     static_cast<double>(std::max<std::int64_t>(counted, 1));
    state.counters["publish_us"] = std::chrono::duration<double, std::micro>(publishing).count() /
                                   static_cast<double>(std::max<std::int64_t>(counted, 1));
}

BENCHMARK(RecordBlockThroughController)
    ->Args({100, storedCount})
    ->Args({10, storedCount})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
