// The audio thread's part of the piano roll per block: one 64-event block of 64 samples
// recorded into a 600-second capture of 100,000 elements through the view controller, with
// the display asked for, while the controller's publishing thread builds pictures and a
// view thread takes them every 8 ms. Once alone, once while another thread copies the whole
// capture in a loop (as the drag-out file, the log or a state save do).
//
// 10,000 blocks, paced as a host calls them (64 samples at 48 kHz). Reports the audio thread's
// CPU time per block in microseconds (mean, median, 99.9th percentile, longest; CPU time, so
// that other programs on the machine do not count), the longest block in wall time, and how
// many blocks found the capture busy and were kept for the next one:
// - steady: the span each block overwrites holds a like block, so the capture keeps its size;
// - growing: each block is written into an empty span, so the capture grows by 64 elements
//   (restored between runs of 500 blocks); the record position lies at the start of the
//   circle, where every stored element lies behind the block, or spread over the circle.

#include "bench/support/CaptureFixtures.h"
#include "pianoroll/PianoRollViewController.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace sp;
using namespace sp::MIDI;
using namespace benchsupport;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t RoadBlockLength = 64;
constexpr int TimedBlocks = 10000;

/// 64 events inside 64 samples: 16 notes struck and released (32 events), 32 controller
/// changes.
AllMessageTuple RoadBlock(std::int32_t start) {
    AllMessageTuple block;
    for (std::int32_t k = 0; k < 16; ++k) {
        const std::int32_t t = start + k * 4;
        const auto pitch = static_cast<std::uint8_t>(60 + k);
        AppendElementSorted(block.liveStream, {AnyMessageVariant::Of(NoteOn(1, pitch, 100)), {t}, -1, 0});
        AppendElementSorted(block.liveStream, wholeNote(pitch, t, 2));
    }
    for (std::int32_t k = 0; k < 32; ++k)
        AppendElementSorted(block.liveStream, controlChange(start + k * 2 + 1));
    return block;
}

enum Kind { Steady, GrowingAtStart, GrowingSpread };

/// Copies the whole capture in a loop, as readers on other threads do.
class Reader {
public:
    Reader(PianoRollViewController& controller, bool on) {
        if (!on)
            return;
        _thread = std::thread([this, &controller] {
            ElementBuffer::TimeOrderedCopy copy;
            while (_running.load()) {
                const ElementBuffer whole = controller.getInputBuffer();
                benchmark::DoNotOptimize(whole.getStreamTuple().filteredStream.data());
                controller.elementBuffer.copyTimeOrdered(copy);
                copies.fetch_add(1);
            }
        });
    }
    ~Reader() {
        _running.store(false);
        if (_thread.joinable())
            _thread.join();
    }
    std::atomic<int> copies{0};

private:
    std::atomic<bool> _running{true};
    std::thread _thread;
};

/// The CPU time of the calling thread: what a block costs, whatever else the machine runs.
double ThreadMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

void RecordAndPublish(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    const bool reading = state.range(1) != 0;
    // Steady: the 100,000 elements are like blocks, one after another from the middle of the
    // circle on; growing: spread over the circle.
    FullCapture capture(kind == Steady ? 0 : storedCount);
    PianoRollData data;
    ViewModel::PianoRoll viewModel;
    ViewModel::PianoRoll overview;
    GridSetup grid;
    PianoRollViewController controller(data, viewModel, capture.buffer, grid);
    controller.overviewViewModel = &overview;
    overview.data = &controller.overviewData;

    const std::int32_t middle = capture.length / 2;
    constexpr std::int32_t likeBlocks = storedCount / 64;
    const auto block = [](std::int32_t b) { return RoadBlock(b * RoadBlockLength); };
    std::vector<AllMessageTuple> blocks;
    for (std::int32_t b = 0; b < TimedBlocks; ++b)
        blocks.push_back(block(b));
    if (kind == Steady) {
        capture.buffer.par.setRecordPosition({middle});
        for (std::int32_t b = 0; b < likeBlocks; ++b)
            controller.recorder.recordAllMessages(block(b), {b * RoadBlockLength, RoadBlockLength});
        capture.stored = capture.buffer.getStreamTuple();
    }
    std::int64_t step = 0;
    const auto restore = [&] {
        // Whatever is kept goes in first, outside the figures.
        for (int i = 0; i < 1000 && controller.recorder.hasDeferred(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            controller.recorder.tryCatchUp();
        }
        capture.buffer.setLiveStreamTuple(capture.stored);
        std::int32_t position = kind == Steady ? middle : 0;
        if (kind == GrowingSpread)
            position = static_cast<std::int32_t>((step++ * 7919 * 4096) % capture.length);
        capture.buffer.par.setRecordPosition({position});
    };

    std::atomic<bool> viewing{true};
    std::thread view([&] {
        while (viewing.load()) {
            data.displayBuffer.take();
            controller.overviewData.displayBuffer.take();
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    });

    std::vector<double> cpu;
    double longestWall = 0.0;
    int kept = 0;
    const auto period = std::chrono::microseconds(1333); // 64 samples at 48 kHz
    for (auto _ : state) {
        Reader reader(controller, reading);
        Clock::time_point next = Clock::now();
        for (std::int32_t b = 0; b < TimedBlocks; ++b) {
            // Steady: back to the first like block before the record position passes the last.
            if (b % (kind == Steady ? 1500 : 500) == 0) {
                restore();
                next = Clock::now();
            }
            const std::int32_t inRun = kind == Steady ? b % 1500 : b;
            controller.setTimeRange({inRun * RoadBlockLength, RoadBlockLength});
            const Clock::time_point t0 = Clock::now();
            const double c0 = ThreadMicroseconds();
            controller.processConst(blocks[static_cast<std::size_t>(inRun)]);
            cpu.push_back(ThreadMicroseconds() - c0);
            longestWall =
                std::max(longestWall, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            if (controller.recorder.hasDeferred())
                ++kept;
            next += period;
            std::this_thread::sleep_until(next);
        }
    }
    viewing.store(false);
    view.join();
    std::sort(cpu.begin(), cpu.end());
    double total = 0.0;
    for (const double us : cpu)
        total += us;
    state.counters["mean_us"] = total / static_cast<double>(cpu.size());
    state.counters["median_us"] = cpu[cpu.size() / 2];
    state.counters["p999_us"] = cpu[cpu.size() * 999 / 1000];
    state.counters["longest_us"] = cpu.back();
    state.counters["longest_wall_us"] = longestWall;
    state.counters["kept_blocks"] = kept;
}

// Arguments: the case (0 steady, 1 growing at the start of the circle, 2 growing spread over
// it) and whether another thread copies the capture meanwhile.
BENCHMARK(RecordAndPublish)
    ->Args({Steady, 0})
    ->Args({Steady, 1})
    ->Args({GrowingAtStart, 0})
    ->Args({GrowingAtStart, 1})
    ->Args({GrowingSpread, 0})
    ->Args({GrowingSpread, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
