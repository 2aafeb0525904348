#include "bench/support/AllocationCounter.h"
#include "bench/support/CaptureFixtures.h"
#include "midi/BufferRecorder.h"
#include "midi/ElementBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace {

using namespace sp;
using namespace sp::MIDI;
using namespace benchsupport;

// Recording one 64-event block of 512 samples into the full capture. The record
// position moves through the circle from iteration to iteration (a storage that moved
// the stored elements behind it would cost more the nearer the start); the capture is
// restored, untimed, before every block so that it always holds 100,000 elements.
// Reports the heap allocations per recorded block once warm: after the first blocks,
// when the capture's storage has grown to its working size.
void RecordBlock(benchmark::State& state) {
    FullCapture capture(static_cast<std::int32_t>(state.range(1)));
    PlainBufferRecorder recorder(capture.buffer);
    const AllMessageTuple block = DenseBlock(0);
    const bool overALikeBlock = state.range(2) != 0;
    std::int64_t step = 0;
    std::size_t allocated = 0;
    std::int64_t counted = 0;
    const int warmUp = 4;
    for (auto _ : state) {
        state.PauseTiming();
        capture.buffer.setLiveStreamTuple(capture.stored);
        const std::int32_t position =
            state.range(0) >= 0 ? static_cast<std::int32_t>(state.range(0))
                                : static_cast<std::int32_t>((step++ * 7919 * blockLength) % capture.length);
        capture.buffer.par.setRecordPosition({position});
        if (overALikeBlock) {
            recorder.recordAllMessages(block, {0, blockLength});
            capture.buffer.par.setRecordPosition({position});
        }
        state.ResumeTiming();
        const std::size_t before = allocations;
        recorder.recordAllMessages(block, {0, blockLength});
        if (counted++ >= warmUp)
            allocated += allocations - before;
    }
    state.counters["allocs_per_block"] =
        static_cast<double>(allocated) / static_cast<double>(std::max<std::int64_t>(counted - warmUp, 1));
    state.counters["stored"] = static_cast<double>(capture.buffer.getStreamTuple().filteredStream.size());
}

// Arguments: the position (-1: spread over the circle; 0: the start of the circle,
// where every stored element lies behind the block), the stored count (0 shows the
// cost of a block on its own) and whether the span holds a like block, recorded one
// circle earlier (1: the steady state, as many elements go as come).
BENCHMARK(RecordBlock)
    ->Args({-1, storedCount, 0})
    ->Args({0, storedCount, 0})
    ->Args({-1, 0, 0})
    ->Args({-1, storedCount, 1})
    ->Args({0, storedCount, 1})
    ->Unit(benchmark::kMicrosecond);

// One rotated read-out of the full capture: the live stream that the drag-out file is
// written from, and the tuple that the piano roll is drawn from.
void ReadCircularStream(benchmark::State& state) {
    FullCapture capture;
    capture.buffer.par.setRecordPosition({capture.length / 3});
    for (auto _ : state) {
        LiveStream stream = capture.buffer.getCircularStream();
        benchmark::DoNotOptimize(stream.data());
    }
}

BENCHMARK(ReadCircularStream)->Unit(benchmark::kMillisecond);

void ReadCircularStreamTuple(benchmark::State& state) {
    FullCapture capture;
    capture.buffer.par.setRecordPosition({capture.length / 3});
    for (auto _ : state) {
        LiveStreamTuple tuple = capture.buffer.getCircularStreamTuple();
        benchmark::DoNotOptimize(tuple.filteredStream.data());
    }
}

BENCHMARK(ReadCircularStreamTuple)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
