// The piano roll's work on the audio thread: building a display buffer from the whole
// 600-second capture (its time-ordered read-out included), and one recorded block through
// the view controller with the display update that follows it. Reports the heap
// allocations per call once warm (a counting operator new).

#include "pianoroll/DisplayBufferConversion.h"
#include "pianoroll/PianoRollViewController.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

std::size_t allocations = 0;

} // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The replacement pair is malloc and free; GCC cannot tell that it is one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace sp;
using namespace sp::MIDI;

constexpr std::int32_t storedCount = 100000;
constexpr std::int32_t blockLength = 512;

MixedElement controlChange(std::uint8_t number, std::int32_t time) {
    return {AnyMessageVariant::Of(ControlChange(1, number, static_cast<std::uint8_t>(time & 0x7F))),
            {time},
            -1,
            0};
}

MixedElement wholeNote(std::uint8_t pitch, std::int32_t time, std::int32_t length) {
    return {AnyMessageVariant::Of(FullNote(1, pitch, 100, 64)), {time}, length, 0};
}

/// A 600-second capture at 44100 Hz holding 100,000 elements spread over the whole
/// circle: every third a note of 1000 samples, the others changes of 16 controllers; the
/// record position a third of the way round, so that the read-out has to rotate.
struct FullCapture {
    ElementBuffer buffer;
    LiveStreamTuple stored;
    std::int32_t length = 0;
    std::int32_t position = 0;

    FullCapture() {
        {
            std::lock_guard<std::recursive_mutex> lock(buffer.getMutex());
            buffer.par.lengthSeconds = {600.0f};
        }
        length = buffer.getLengthInSamples();
        position = length / 3;
        const std::int32_t spacing = length / storedCount;
        for (std::int32_t i = 0; i < storedCount; ++i) {
            const std::int32_t time = i * spacing;
            stored.filteredStream.push_back(
                i % 3 == 0 ? wholeNote(static_cast<std::uint8_t>(36 + i % 48), time, 1000)
                           : controlChange(static_cast<std::uint8_t>(i % 16), time));
        }
        restore();
    }
    void restore() {
        buffer.setLiveStreamTuple(stored);
        buffer.par.setRecordPosition({position});
    }
};

/// 64 events in one block: 16 notes played inside it (32 events) and 32 controller
/// changes, as the stream adapter hands them over.
AllMessageTuple DenseBlock() {
    AllMessageTuple block;
    for (std::int32_t k = 0; k < 16; ++k) {
        const std::int32_t t = k * 30;
        const auto pitch = static_cast<std::uint8_t>(60 + k);
        AppendElementSorted(block.liveStream, {AnyMessageVariant::Of(NoteOn(1, pitch, 100)), {t}, -1, 0});
        AppendElementSorted(block.liveStream, wholeNote(pitch, t, 20));
    }
    for (std::int32_t k = 0; k < 32; ++k)
        AppendElementSorted(block.liveStream, controlChange(1, k * 15 + 5));
    return block;
}

/// The zoomed range of a capture of length samples, as the view controller cuts it.
TimeRangeSampleIndex ZoomedRange(std::int32_t length, float zoom) {
    const auto start = static_cast<std::int32_t>(static_cast<float>(length) * (1.0f - zoom));
    return {start, length - start};
}

// One display buffer from the full capture: the time-ordered read-out under the capture's
// lock, then the conversion of the zoomed range. Argument: the zoom in percent.
void BuildDisplayBuffer(benchmark::State& state) {
    FullCapture capture;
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

// One block of 64 events recorded through the view controller, then its display update
// (the two steps of processConst, counted apart), over the full capture with the main and
// the overview piano rolls. The message thread takes both pictures after every block, so
// every block publishes. Before each block the capture is restored, untimed, and a like
// block is recorded at the same place, so the block replaces as many elements as it adds:
// the steady state of a running capture. Argument: the zoom in percent (at 10 % the
// overview costs a second conversion).
void RecordBlockThroughController(benchmark::State& state) {
    FullCapture capture;
    PianoRollData data;
    ViewModel::PianoRoll viewModel;
    ViewModel::PianoRoll overview;
    GridSetup grid;
    PianoRollViewController controller(data, viewModel, capture.buffer, grid);
    controller.overviewViewModel = &overview;
    overview.data = &controller.overviewData;
    data.setup.zoomHorizontal.store(static_cast<float>(state.range(0)) / 100.0f);
    const AllMessageTuple block = DenseBlock();
    const TimeRangeSampleIndex range{0, blockLength};
    controller.setTimeRange(range);

    std::size_t inRecording = 0;
    std::size_t inDisplay = 0;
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
        controller.recorder.recordAllMessages(block, range);
        const std::size_t a1 = allocations;
        controller.updateOverview();
        const std::size_t a2 = allocations;
        if (counted++ >= warmUp) {
            inRecording += a1 - a0;
            inDisplay += a2 - a1;
        }
    }
    const double blocks = static_cast<double>(std::max<std::int64_t>(counted - warmUp, 1));
    state.counters["allocs_in_recording"] = static_cast<double>(inRecording) / blocks;
    state.counters["allocs_in_display"] = static_cast<double>(inDisplay) / blocks;
}

BENCHMARK(RecordBlockThroughController)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
