#include "midi/BufferRecorder.h"
#include "midi/ElementBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace {

using namespace sp;
using namespace sp::MIDI;

constexpr std::int32_t storedCount = 100000;
constexpr std::int32_t blockLength = 512;

MixedElement controlChange(std::int32_t time) {
    return {
        AnyMessageVariant::Of(ControlChange(1, 7, static_cast<std::uint8_t>(time & 0x7F))), {time}, -1, 0};
}

MixedElement wholeNote(std::uint8_t pitch, std::int32_t time, std::int32_t length) {
    return {AnyMessageVariant::Of(FullNote(1, pitch, 100, 64)), {time}, length, 0};
}

/// A 600-second capture at 44100 Hz holding (by default) 100,000 elements spread over
/// the whole circle: every third a note of 1000 samples, the others controller changes.
struct FullCapture {
    ElementBuffer buffer;
    LiveStreamTuple stored;
    std::int32_t length = 0;

    explicit FullCapture(std::int32_t count = storedCount) {
        {
            std::lock_guard<std::recursive_mutex> lock(buffer.getMutex());
            buffer.par.lengthSeconds = {600.0f};
        }
        length = buffer.getLengthInSamples();
        const std::int32_t spacing = length / std::max(count, 1);
        for (std::int32_t i = 0; i < count; ++i) {
            const auto pitch = static_cast<std::uint8_t>(36 + i % 48);
            const std::int32_t time = i * spacing;
            stored.filteredStream.push_back(i % 3 == 0 ? wholeNote(pitch, time, 1000) : controlChange(time));
        }
        buffer.setLiveStreamTuple(stored);
    }
};

/// 64 events in one block: 16 notes played inside it (32 events) and 32 controller
/// changes, as the stream adapter hands them over.
AllMessageTuple DenseBlock(std::int32_t start) {
    AllMessageTuple block;
    for (std::int32_t k = 0; k < 16; ++k) {
        const std::int32_t t = start + k * 30;
        const auto pitch = static_cast<std::uint8_t>(60 + k);
        AppendElementSorted(block.liveStream, {AnyMessageVariant::Of(NoteOn(1, pitch, 100)), {t}, -1, 0});
        AppendElementSorted(block.liveStream, wholeNote(pitch, t, 20));
    }
    for (std::int32_t k = 0; k < 32; ++k)
        AppendElementSorted(block.liveStream, controlChange(start + k * 15 + 5));
    return block;
}

// Recording one 64-event block of 512 samples into the full capture. The record
// position moves through the circle from iteration to iteration (the cost depends on
// how many stored elements lie behind it); the capture is restored, untimed, before
// every block so that it always holds 100,000 elements.
void RecordBlock(benchmark::State& state) {
    FullCapture capture(static_cast<std::int32_t>(state.range(1)));
    PlainBufferRecorder recorder(capture.buffer);
    const AllMessageTuple block = DenseBlock(0);
    const bool overALikeBlock = state.range(2) != 0;
    std::int64_t step = 0;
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
        recorder.recordAllMessages(block, {0, blockLength});
    }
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
