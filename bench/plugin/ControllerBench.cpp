#include "bench/support/CaptureFixtures.h"
#include "plugin/Controller.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace benchsupport;

/// A message thread of its own that looks for requested hops every 8 ms, as a view's timer
/// would, and takes the published display pictures there: hops are atomic flags, so the
/// audio thread neither waits nor allocates to ask.
class PollingMessageThread : public tessolvik::IMessageThread {
public:
    ~PollingMessageThread() override { stop(); }

    std::unique_ptr<tessolvik::IMessageThreadHop> makeHop(std::function<void()> work) override {
        _work.push_back(std::move(work));
        return std::make_unique<Hop>(_requested[_work.size() - 1]);
    }
    bool isMessageThread() const override { return std::this_thread::get_id() == _thread.get_id(); }

    void start(std::function<void()> everyTurn) {
        _running = true;
        _thread = std::thread([this, everyTurn = std::move(everyTurn)] {
            while (_running.load()) {
                for (std::size_t i = 0; i < _work.size(); ++i)
                    if (_requested[i].exchange(false))
                        _work[i]();
                everyTurn();
                std::this_thread::sleep_for(std::chrono::milliseconds(8));
            }
        });
    }
    void stop() {
        _running = false;
        if (_thread.joinable())
            _thread.join();
    }

private:
    class Hop : public tessolvik::IMessageThreadHop {
    public:
        explicit Hop(std::atomic<bool>& requested) : _requested(requested) {}
        void request() override { _requested.store(true); }

    private:
        std::atomic<bool>& _requested;
    };

    std::vector<std::function<void()>> _work;
    std::atomic<bool> _requested[16] = {};
    std::atomic<bool> _running{false};
    std::thread _thread;
};

/// TESSOLVIK_BENCH_BLOCKS overrides, for a quick look.
int Blocks() {
    const char* text = std::getenv("TESSOLVIK_BENCH_BLOCKS");
    return text != nullptr ? std::max(std::atoi(text), 16) : 10000;
}

/// The road of one 64-event block of 512 samples at 44100 Hz into a 600-second capture, with
/// the display published and taken by a message thread of its own, which also builds the log.
/// Each block is timed on its own over 10,000 blocks: the median, the mean, the 99th
/// percentile and the longest, and the medians of the first and the last tenth.
///
/// Arguments: whether the capture is brought back to its 100,000 elements before every block,
/// untimed (steady), or grows by the block's 48 elements from there (to some 580,000 after
/// 10,000 blocks); whether another thread copies the capture in a loop meanwhile; and whether
/// the log is open on a selection.
void RoadBlock(benchmark::State& state) {
    const bool steady = state.range(0) != 0;
    const bool copier = state.range(1) != 0;
    const bool log = state.range(2) != 0;
    for (auto _ : state) {
        PollingMessageThread messageThread;
        tessolvik::Controller controller(false);
        controller.setMessageThread(&messageThread);
        controller.prepare(44100, blockLength);
        controller.viewModel.bufferLength600Button.hitDown.action();
        if (log) {
            controller.viewModel.logButton.hitDown.action();
            controller.viewModel.selectButton.hitDown.action();
        }
        sp::PianoRollData& display = controller.dataModel.project.displayData;
        display.setup.selectionFractionStart = 0.9f;
        display.setup.selectionFractionEnd = 1.0f;
        sp::ElementBuffer& capture = controller.dataModel.project.currentElement.elementBuffer;
        const FullCapture full;
        capture.setLiveStreamTuple(full.stored);
        messageThread.start([&] {
            display.displayBuffer.take();
            controller.getPianoRollViewController().overviewData.displayBuffer.take();
        });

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
            if (steady)
                capture.setLiveStreamTuple(full.stored);
            controller.setElapsedTime(elapsed);
            controller.setMIDIFrameSize(blockLength);
            const auto start = std::chrono::steady_clock::now();
            controller.processInto(block, output);
            const auto end = std::chrono::steady_clock::now();
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            elapsed += blockLength;
            // The host's pace: a block of 512 samples every 11.6 ms, here every 1 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        copying.store(false);
        reader.join();
        messageThread.stop();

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
    ->ArgNames({"steady", "copier", "log"})
    ->Args({1, 0, 1})
    ->Args({0, 0, 1})
    ->Args({1, 1, 1})
    ->Args({0, 1, 1})
    ->Args({1, 0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/// Catching up before a save, with blocks kept while a reader held the capture, as a host's save
/// finds it: Controller::finishRecording over a session's capture (600 s, wrapped, about 100,000
/// elements), while readers copy the capture flat out, one as the log does and one as the
/// display's publisher does (holding it over the copy). Each of 50 rounds keeps a dense block
/// back, then times the catching up: the median and the longest, and the copies the readers
/// finished while it ran.
///
/// Argument: the number of readers (0 or 2).
void CatchUpWhileReadersCopy(benchmark::State& state) {
    const auto readerCount = static_cast<int>(state.range(0));
    for (auto _ : state) {
        tessolvik::Controller controller(false);
        controller.getPianoRollViewController().stopPublishingThread();
        controller.prepare(44100, blockLength);
        sp::ElementBuffer& capture = controller.dataModel.project.currentElement.elementBuffer;
        RecordSession(capture);

        std::atomic<bool> reading{true};
        std::atomic<long> copies{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < readerCount; ++r) {
            readers.emplace_back([&, r] {
                sp::ElementBuffer::TimeOrderedCopy copy;
                while (reading.load()) {
                    if (r % 2 == 0) {
                        capture.copyTimeOrdered(copy);
                    } else {
                        const sp::ElementBuffer::Hold hold = capture.hold();
                        capture.copyTimeOrdered(copy);
                    }
                    ++copies;
                }
            });
        }

        std::vector<double> micros;
        long copiesWhileCatchingUp = 0;
        sp::MIDI::AllMessageTuple output;
        std::uint64_t elapsed = 0;
        for (int round = 0; round < 50; ++round) {
            // Another thread holds the capture while the road records: the block is kept. It takes
            // the capture ahead of the readers, so that setting up does not wait on them.
            std::atomic<bool> holding{false};
            std::atomic<bool> letGo{false};
            std::thread holder([&] {
                const sp::ElementBuffer::Hold hold = capture.holdAheadOfReaders();
                holding = true;
                while (!letGo.load())
                    std::this_thread::yield();
            });
            while (!holding.load())
                std::this_thread::yield();
            controller.setElapsedTime(elapsed);
            controller.setMIDIFrameSize(blockLength);
            controller.processInto(DenseBlock(static_cast<std::int32_t>(elapsed)), output);
            elapsed += blockLength;
            letGo = true;
            holder.join();

            const long before = copies.load();
            const auto start = std::chrono::steady_clock::now();
            controller.finishRecording();
            const auto end = std::chrono::steady_clock::now();
            copiesWhileCatchingUp += copies.load() - before;
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
        reading = false;
        for (std::thread& reader : readers)
            reader.join();

        std::sort(micros.begin(), micros.end());
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["max_us"] = micros.back();
        state.counters["copies_per_catch_up"] =
            static_cast<double>(copiesWhileCatchingUp) / static_cast<double>(micros.size());
    }
}

BENCHMARK(CatchUpWhileReadersCopy)
    ->ArgNames({"readers"})
    ->Arg(0)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
