#include "bench/support/CaptureFixtures.h"
#include "plugin/ControllerDriver.h" // tests/plugin

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace benchsupport;
using testsupport::QueueMessageThread;

/// TESSOLVIK_BENCH_BLOCKS overrides, for a quick look.
int Blocks() {
    const char* text = std::getenv("TESSOLVIK_BENCH_BLOCKS");
    return text != nullptr ? std::max(std::atoi(text), 16) : 10000;
}

/// The road of one 64-event block of 512 samples at 44100 Hz into a 600-second capture, with
/// the display published (its views take every picture) and the log open on a selection;
/// the message thread (log text, labels) runs every 16 blocks, untimed. Each block is timed
/// on its own over 10,000 blocks: the median, the mean and the longest.
///
/// Arguments: whether the capture starts full (100,000 elements, steady) or empty (growing by
/// 64 elements a block), and whether another thread copies the capture in a loop meanwhile.
void RoadBlock(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    const bool copier = state.range(1) != 0;
    for (auto _ : state) {
        QueueMessageThread messageThread;
        tessolvik::Controller controller(false);
        controller.setMessageThread(&messageThread);
        controller.prepare(44100, blockLength);
        controller.viewModel.bufferLength600Button.hitDown.action();
        controller.viewModel.logButton.hitDown.action();
        controller.viewModel.selectButton.hitDown.action();
        sp::PianoRollData& display = controller.dataModel.project.displayData;
        display.setup.selectionFractionStart = 0.9f;
        display.setup.selectionFractionEnd = 1.0f;
        sp::ElementBuffer& capture = controller.dataModel.project.currentElement.elementBuffer;
        if (full)
            capture.setLiveStreamTuple(FullCapture().stored);
        messageThread.drain();

        std::atomic<bool> copying{copier};
        std::thread reader([&] {
            sp::ElementBuffer::TimeOrderedCopy copy;
            while (copying.load())
                capture.copyTimeOrdered(copy);
        });

        std::vector<double> micros;
        micros.reserve(static_cast<std::size_t>(Blocks()));
        sp::MIDI::AllMessageTuple output;
        std::uint64_t elapsed = 0;
        for (int b = 0, blocks = Blocks(); b < blocks; ++b) {
            const sp::MIDI::AllMessageTuple block = DenseBlock(static_cast<std::int32_t>(elapsed));
            controller.setElapsedTime(elapsed);
            controller.setMIDIFrameSize(blockLength);
            const auto start = std::chrono::steady_clock::now();
            controller.processInto(block, output);
            const auto end = std::chrono::steady_clock::now();
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            elapsed += blockLength;
            display.displayBuffer.take();
            controller.getPianoRollViewController().overviewData.displayBuffer.take();
            if (b % 16 == 15)
                messageThread.drain();
        }
        copying.store(false);
        reader.join();

        double sum = 0.0;
        for (const double m : micros)
            sum += m;
        std::vector<double> sorted = micros;
        std::sort(sorted.begin(), sorted.end());
        state.counters["median_us"] = sorted[sorted.size() / 2];
        state.counters["mean_us"] = sum / static_cast<double>(sorted.size());
        state.counters["p99_us"] = sorted[sorted.size() * 99 / 100];
        state.counters["max_us"] = sorted.back();
        // Whether a block costs more as the capture fills: the medians of the first and last tenth.
        const auto tenth = micros.size() / 10;
        std::vector<double> first(micros.begin(), micros.begin() + static_cast<std::ptrdiff_t>(tenth));
        std::vector<double> last(micros.end() - static_cast<std::ptrdiff_t>(tenth), micros.end());
        std::sort(first.begin(), first.end());
        std::sort(last.begin(), last.end());
        state.counters["first_tenth_us"] = first[first.size() / 2];
        state.counters["last_tenth_us"] = last[last.size() / 2];
        state.counters["stored"] =
            static_cast<double>(capture.getTimeOrderedCopy().stream.filteredStream.size());
    }
}

BENCHMARK(RoadBlock)
    ->ArgNames({"full", "copier"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
