// The audio thread at a host's pace: a thread of our own, at real-time priority when the system
// lets it (SCHED_FIFO, else it says so and runs at normal priority), calls processBlock every
// 1.33 ms with 64-sample blocks at 48 kHz of 64 events each (16 notes played inside the block
// and 32 controller changes), into a capture that is full and kept at about 100,000 elements
// (recorded through the road beforehand: wrapped, record position mid-circle). One run per
// scenario: idle blocks (no events) first, then each adding to the last: a reader thread
// copying the capture as the display, the log and the drag-out do; the host saving the state
// every 100 ms; the editor open; the log open over a selection; a 20 kB SysEx in every block.
// Prints per scenario the times
// of the processBlock call alone, the host's filling of its buffer left out (median, p99,
// p99.9, longest), the blocks over 100 us and over 1.33 ms, and what the audio thread did that
// it must not: allocations, and pthread_mutex_lock calls with the time spent in them (an
// interposed pthread_mutex_lock counting on that thread; the capture's pthread_mutex_trylock
// is counted apart). A plain program rather than a Google Benchmark: each figure comes from
// one long run at a real pace, not from a repeated iteration.
//
// processBlock passes the block on and hands it over; the processor's own road thread records
// it into the capture every 2 ms, running here as it does in a host, next to everything else.
// So the times are those of the audio thread's half alone. That the road keeps up shows per
// scenario: the blocks lost because the hand-over was full (must be 0), the largest backlog the
// audio thread saw after its blocks, in kB and in blocks of 64 events (a few: the road runs
// every 2 ms and waits while another thread holds the capture; the hand-over holds 4 MB) and
// the capture's elements at the end (about 100,000 once a circle has been played; fewer after
// the idle blocks, over which it empties). The back-to-back figure at the start times processBlock
// with each block recorded (catchUp) right after it, untimed, and that recording apart.
//
// Needs a display for the editor: xvfb-run -a -s "-screen 0 1280x800x24" bench_plugin_realtime
// [seconds per scenario, default 20] [--cpu N] [--awake] [--trace-allocations]. Pin it for
// steadier figures: taskset -c 2,3 ... --cpu N puts the audio thread alone on core N (the rest
// stays where taskset put it). --trace-allocations prints where each allocation of the audio
// thread was made.
//
// Between blocks the audio thread sleeps, as a host's does while it waits for the device. On a
// core that idles meanwhile, a block finds its code and data gone from the core's caches (on
// this project's virtual machines an idle block costs 3 us when its core stays busy and 12-14 us
// when it sleeps). --awake waits by spinning instead, after a nap of 0.2 ms, so the figures are
// those of a quiet core that keeps the block's caches: what the block's own work costs.

#include "support/AllocationCounting.h"
#include "support/LockCounting.h"

#include "plugin/juce/CommonProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <execinfo.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace juce {
// One step of the platform's message loop; JUCE's own loops are built on it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace tessolvik::test {
void InstallQuietXErrorHandler(); // tests/support/QuietXErrors.cpp
} // namespace tessolvik::test

namespace {

constexpr double SampleRate = 48000.0;
constexpr int BlockLength = 64;
constexpr int NotesPerBlock = 16;
constexpr int ControllersPerBlock = 32;
/// Stored elements a block leaves in the capture: each played note becomes one.
constexpr int ElementsPerBlock = NotesPerBlock + ControllersPerBlock;
constexpr int KeptElements = 100000;
constexpr double BlockMicroseconds = 1e6 * BlockLength / SampleRate;

std::uint64_t Nanoseconds() {
    return testsupport::MonotonicNanoseconds();
}

// A host's transport at 120 bpm in 4/4, playing, following the blocks processed.
class PlayHead : public juce::AudioPlayHead {
public:
    std::atomic<std::int64_t> samples{0};

    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        const double seconds = static_cast<double>(samples.load()) / SampleRate;
        info.setBpm(120.0);
        info.setTimeSignature(TimeSignature{4, 4});
        info.setIsPlaying(true);
        info.setTimeInSamples(samples.load());
        info.setPpqPosition(seconds * 2.0);
        return info;
    }
};

struct BlockFigures {
    std::uint32_t nanoseconds = 0;
    std::uint16_t locks = 0;
    std::uint16_t allocations = 0;
};

// The host's audio thread: one block every 1.33 ms, each measured.
class AudioThread {
public:
    AudioThread(CommonProcessor& processor, PlayHead& playHead) : _processor(processor), _playHead(playHead) {
        _midi.ensureSize(64 * 1024);
    }

    struct Unpaced {
        /// Nanoseconds in processBlock, and in recording the blocks.
        std::uint64_t audio = 0, road = 0;
        /// Bytes a block takes in the hand-over.
        std::size_t blockBytes = 0;
    };

    /// Not while running: blocks back to back (filling the capture), each recorded right after
    /// it on this thread, so that none waits for the road thread's tick.
    Unpaced runUnpaced(int blocks) {
        Unpaced spent;
        for (int i = 0; i < blocks; ++i) {
            fill();
            const std::uint64_t start = Nanoseconds();
            process();
            const std::uint64_t processed = Nanoseconds();
            // The block alone, unless the road thread took it meanwhile.
            spent.blockBytes = std::max(spent.blockBytes, _processor.handedOverBytes());
            _processor.catchUp();
            spent.road += Nanoseconds() - processed;
            spent.audio += processed - start;
        }
        return spent;
    }

    /// Runs blocks at the host's pace for the given time on a thread of its own; returns
    /// whether it got real-time priority.
    bool run(double seconds) {
        const auto count = static_cast<std::size_t>(seconds * SampleRate / BlockLength);
        figures.assign(count, {});
        lockNanoseconds = 0;
        tryLocks = 0;
        largestBacklog = 0;
        bool realTime = false;
        _done = false;
        std::thread thread([&] {
            sched_param parameter{};
            parameter.sched_priority = std::min(80, sched_get_priority_max(SCHED_FIFO));
            realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
            if (cpu >= 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                pthread_setaffinity_np(pthread_self(), sizeof set, &set);
            }
            if (traceAllocations)
                testsupport::onCountedAllocation = [] {
                    void* frames[48];
                    const int count = backtrace(frames, 48);
                    static const char heading[] = "allocation on the audio thread:\n";
                    (void)!write(STDERR_FILENO, heading, sizeof heading - 1);
                    backtrace_symbols_fd(frames, count, STDERR_FILENO);
                };
            // A host's audio thread has run blocks before this one.
            block();
            const auto period =
                std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 * BlockLength / SampleRate));
            auto next = std::chrono::steady_clock::now();
            for (BlockFigures& f : figures) {
                // The host fills its buffer before it calls us: only the call is ours.
                fill();
                testsupport::CountingAllocations allocations;
                testsupport::CountingLocks locks;
                const std::uint64_t start = Nanoseconds();
                process();
                const std::uint64_t took = Nanoseconds() - start;
                f.nanoseconds = static_cast<std::uint32_t>(std::min<std::uint64_t>(took, UINT32_MAX));
                f.locks = static_cast<std::uint16_t>(std::min<std::size_t>(testsupport::lockCount, 65535));
                f.allocations =
                    static_cast<std::uint16_t>(std::min<std::size_t>(testsupport::allocationCount, 65535));
                lockNanoseconds += testsupport::lockNanoseconds;
                tryLocks += testsupport::tryLockCount;
                largestBacklog = std::max(largestBacklog, _processor.handedOverBytes());
                next += period;
                if (awake) {
                    // A real-time thread that never sleeps is stopped by the kernel for the last
                    // 50 ms of each second; a short nap keeps it below that, and is too short for
                    // the core to lose its caches.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    while (std::chrono::steady_clock::now() < next) {
                    }
                } else {
                    std::this_thread::sleep_until(next);
                }
            }
            _done = true;
        });
        // The message loop runs here meanwhile: the editor, the hops and the timers.
        while (!_done.load())
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        thread.join();
        return realTime;
    }

    /// Off: idle blocks, no events.
    bool withEvents = true;
    /// Not empty: this SysEx too in every block, a byte of it changed each time.
    std::vector<std::uint8_t> sysEx;
    /// On: waits for the next block by spinning, so that the core never idles.
    bool awake = false;
    /// The core the audio thread runs on alone; -1 leaves it where the process is.
    int cpu = -1;
    /// On: each allocation of the audio thread prints where it was made.
    bool traceAllocations = false;
    std::vector<BlockFigures> figures;
    std::uint64_t lockNanoseconds = 0;
    std::uint64_t tryLocks = 0;
    /// Bytes the road had not recorded yet, at most, right after a block of the run.
    std::size_t largestBacklog = 0;

private:
    void block() {
        fill();
        process();
    }

    void fill() {
        _midi.clear();
        if (!withEvents)
            return;
        for (int k = 0; k < NotesPerBlock; ++k) {
            const auto pitch = static_cast<std::uint8_t>(36 + (_sent + k) % 48);
            const std::uint8_t on[3] = {0x90, pitch, 100};
            const std::uint8_t off[3] = {0x80, pitch, 0};
            _midi.addEvent(on, 3, k * 4);
            _midi.addEvent(off, 3, k * 4 + 2);
        }
        for (int k = 0; k < ControllersPerBlock; ++k) {
            const std::uint8_t cc[3] = {0xB0, 1, static_cast<std::uint8_t>((_sent + k) & 0x7F)};
            _midi.addEvent(cc, 3, k * 2 + 1);
        }
        if (!sysEx.empty()) {
            sysEx[1] = static_cast<std::uint8_t>(_sent & 0x7F);
            _midi.addEvent(sysEx.data(), static_cast<int>(sysEx.size()), BlockLength - 1);
        }
        ++_sent;
    }

    void process() {
        _processor.processBlock(_audio, _midi);
        _playHead.samples.fetch_add(BlockLength);
    }

    CommonProcessor& _processor;
    PlayHead& _playHead;
    juce::AudioBuffer<float> _audio{2, BlockLength};
    juce::MidiBuffer _midi;
    std::uint64_t _sent = 0;
    std::atomic<bool> _done{false};
};

// Copies the capture again and again, as the display, the log and the drag-out do.
class Reader {
public:
    explicit Reader(const sp::ElementBuffer& capture) : _capture(capture) {}
    ~Reader() { stop(); }

    void start() {
        _running = true;
        _thread = std::thread([this] {
            sp::ElementBuffer::TimeOrderedCopy copy;
            while (_running) {
                _capture.copyTimeOrdered(copy);
                copies.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void stop() {
        _running = false;
        if (_thread.joinable())
            _thread.join();
    }

    std::atomic<std::uint64_t> copies{0};

private:
    const sp::ElementBuffer& _capture;
    std::atomic<bool> _running{false};
    std::thread _thread;
};

// The host saving the state every 100 ms from a thread of its own.
class Saver {
public:
    explicit Saver(CommonProcessor& processor) : _processor(processor) {}
    ~Saver() { stop(); }

    void start() {
        _running = true;
        _thread = std::thread([this] {
            auto next = std::chrono::steady_clock::now();
            while (_running) {
                juce::MemoryBlock block;
                const std::uint64_t start = Nanoseconds();
                _processor.getStateInformation(block);
                _nanoseconds += Nanoseconds() - start;
                _bytes = block.getSize();
                ++_saves;
                next += std::chrono::milliseconds(100);
                std::this_thread::sleep_until(next);
            }
        });
    }
    void stop() {
        _running = false;
        if (_thread.joinable())
            _thread.join();
    }

    std::uint64_t saves() const { return _saves; }
    double meanMilliseconds() const {
        return _saves == 0 ? 0.0 : 1e-6 * double(_nanoseconds) / double(_saves);
    }
    std::size_t bytes() const { return _bytes; }

private:
    CommonProcessor& _processor;
    std::atomic<bool> _running{false};
    std::atomic<std::uint64_t> _saves{0};
    std::atomic<std::uint64_t> _nanoseconds{0};
    std::atomic<std::size_t> _bytes{0};
    std::thread _thread;
};

double Percentile(const std::vector<std::uint32_t>& sorted, double p) {
    if (sorted.empty())
        return 0.0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return 1e-3 * sorted[std::min(at, sorted.size() - 1)];
}

void Print(const char* scenario, bool realTime, const AudioThread& audio, const std::string& extra) {
    std::vector<std::uint32_t> times;
    times.reserve(audio.figures.size());
    std::uint64_t locks = 0, allocations = 0, over100 = 0, overBlock = 0, blocksWithLocks = 0;
    for (const BlockFigures& f : audio.figures) {
        times.push_back(f.nanoseconds);
        locks += f.locks;
        allocations += f.allocations;
        blocksWithLocks += f.locks != 0 ? 1 : 0;
        over100 += f.nanoseconds > 100000 ? 1 : 0;
        overBlock += f.nanoseconds > BlockMicroseconds * 1000.0 ? 1 : 0;
    }
    std::sort(times.begin(), times.end());
    std::printf("%-40s %s blocks %zu  median %6.1f us  p99 %6.1f us  p99.9 %7.1f us  longest %8.1f us"
                "  over 100 us %llu  over 1.33 ms %llu  allocations %llu  mutex locks %llu (in %llu blocks,"
                " %.1f us)  try-locks %.2f/block%s\n",
                scenario, realTime ? "[SCHED_FIFO]" : "[normal priority]", times.size(),
                Percentile(times, 0.5), Percentile(times, 0.99), Percentile(times, 0.999),
                times.empty() ? 0.0 : 1e-3 * times.back(), static_cast<unsigned long long>(over100),
                static_cast<unsigned long long>(overBlock), static_cast<unsigned long long>(allocations),
                static_cast<unsigned long long>(locks), static_cast<unsigned long long>(blocksWithLocks),
                1e-3 * static_cast<double>(audio.lockNanoseconds),
                times.empty() ? 0.0 : static_cast<double>(audio.tryLocks) / static_cast<double>(times.size()),
                extra.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 20.0;
    bool awake = false;
    bool traceAllocations = false;
    int cpu = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--awake") == 0)
            awake = true;
        else if (std::strcmp(argv[i], "--trace-allocations") == 0)
            traceAllocations = true;
        else if (std::strcmp(argv[i], "--cpu") == 0 && i + 1 < argc)
            cpu = std::atoi(argv[++i]);
        else if (std::atof(argv[i]) > 0.0)
            seconds = std::atof(argv[i]);
    }
    std::signal(SIGPIPE, SIG_IGN);
    tessolvik::test::InstallQuietXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juceLifetime;

    auto processor = std::make_unique<CommonProcessor>();
    PlayHead playHead;
    processor->setPlayHead(&playHead);
    processor->prepareToPlay(SampleRate, BlockLength);
    AudioThread audio(*processor, playHead);
    audio.awake = awake;
    audio.cpu = cpu;
    audio.traceAllocations = traceAllocations;

    // A capture that holds KeptElements once it has gone round: its length is what the blocks
    // fill with that many. Filled through the road, then half a circle more, so that it has
    // wrapped and records from the middle of the circle.
    auto& model = processor->controller().dataModel;
    auto& capture = model.project.currentElement.elementBuffer;
    const double captureSeconds = KeptElements / (ElementsPerBlock * SampleRate / BlockLength);
    {
        const sp::ElementBuffer::Hold lock = capture.hold();
        capture.par.lengthSeconds = {static_cast<float>(captureSeconds)};
    }
    const int circleBlocks = KeptElements / ElementsPerBlock;
    audio.runUnpaced(circleBlocks + circleBlocks / 2);
    const std::size_t stored = capture.getTimeOrderedCopy().stream.filteredStream.size();
    // The same blocks back to back, caches warm, nothing else running: what a block costs when
    // the core is its own.
    const AudioThread::Unpaced unpaced = audio.runUnpaced(circleBlocks);
    const std::size_t blockBytes = std::max<std::size_t>(unpaced.blockBytes, 1);
    std::printf("capture %.3f s holding %zu elements; %d-sample blocks at %.0f Hz (%.2f ms), %d events each"
                " (%zu bytes in the hand-over); %.0f s per scenario; back to back %.1f us per block, its"
                " recording %.1f us; between blocks the audio thread %s%s\n",
                captureSeconds, stored, BlockLength, SampleRate, BlockMicroseconds / 1000.0,
                2 * NotesPerBlock + ControllersPerBlock, blockBytes, seconds,
                1e-3 * static_cast<double>(unpaced.audio) / circleBlocks,
                1e-3 * static_cast<double>(unpaced.road) / circleBlocks, awake ? "spins" : "sleeps",
                cpu >= 0 ? (" on core " + std::to_string(cpu)).c_str() : "");

    // Each scenario's line ends with whether the road thread kept up with it.
    std::uint64_t lost = processor->lostBlocks();
    const auto report = [&](const char* scenario, bool realTime, const std::string& extra) {
        char road[160];
        std::snprintf(
            road, sizeof road,
            "  lost blocks %llu  largest backlog %.1f kB (%.1f blocks of %d events)  capture %zu elements",
            static_cast<unsigned long long>(processor->lostBlocks() - lost),
            1e-3 * static_cast<double>(audio.largestBacklog),
            static_cast<double>(audio.largestBacklog) / static_cast<double>(blockBytes),
            2 * NotesPerBlock + ControllersPerBlock,
            capture.getTimeOrderedCopy().stream.filteredStream.size());
        lost = processor->lostBlocks();
        Print(scenario, realTime, audio, extra + road);
    };

    Reader reader(capture);
    Saver saver(*processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    audio.withEvents = false;
    bool realTime = audio.run(seconds);
    report("idle blocks (no events)", realTime, "");
    audio.withEvents = true;

    realTime = audio.run(seconds);
    report("alone", realTime, "");

    reader.start();
    std::uint64_t copies = reader.copies.load();
    realTime = audio.run(seconds);
    report("+ reader copying the capture", realTime,
           "  copies " + std::to_string(reader.copies.load() - copies));

    saver.start();
    copies = reader.copies.load();
    realTime = audio.run(seconds);
    char saves[160];
    std::snprintf(saves, sizeof saves, "  copies %llu  saves %llu (%.1f ms each, %.1f MB)",
                  static_cast<unsigned long long>(reader.copies.load() - copies),
                  static_cast<unsigned long long>(saver.saves()), saver.meanMilliseconds(),
                  1e-6 * saver.bytes());
    report("+ host saving every 100 ms", realTime, saves);

    editor.reset(processor->createEditor());
    editor->setVisible(true);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    realTime = audio.run(seconds);
    report("+ editor open", realTime, "");

    auto& view = processor->controller().viewModel;
    auto& show = model.project.displayData.setup;
    show.selectionFractionStart = 0.5f;
    show.selectionFractionEnd = 1.0f;
    view.selectButton.hitDown.action();
    view.logButton.hitDown.action();
    realTime = audio.run(seconds);
    report("+ log open over a selection", realTime, "");

    // A 20 kB SysEx in every block as well, through the same host buffer.
    audio.sysEx.assign(20 * 1024, 0x11);
    audio.sysEx.front() = 0xF0;
    audio.sysEx.back() = 0xF7;
    // Warm first: the storage a SysEx payload takes grows once, in the first such blocks.
    audio.run(1.0);
    realTime = audio.run(seconds);
    report("+ a 20 kB SysEx in every block", realTime, "");

    saver.stop();
    reader.stop();
    editor.reset();
    processor->setPlayHead(nullptr);
    processor.reset();
    return 0;
}
