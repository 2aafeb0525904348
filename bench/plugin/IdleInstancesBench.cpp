// What idle plug-in instances cost the machine: N processors (1, 16 and 64) are made and
// prepared (48 kHz, 64-sample blocks) as a host makes them, with no editor open, and after a
// second to settle the process's CPU time (user and system, getrusage) is measured over a few
// seconds of wall time, while the message loop runs as in a host. Printed as percent of one
// core, for the N instances together, with the machine's load average: first with no block
// ever processed, then again after half a second of blocks with notes through every instance
// (so that the recording and the pictures have run and must have gone quiet again). The
// message thread's own share is printed beside it: its timers are the process's, not the
// instances'. Then, as a host with its engine running but no MIDI coming: one audio thread hands
// every instance an empty block each 1.33 ms, with empty captures and again once they hold notes;
// the audio thread's own share (its thread CPU time) is printed apart, and the rest of the process
// beside it. A plain program rather than a Google Benchmark: each figure is one long ratio of
// CPU to wall time. Then, with the captures holding notes, the states a host keeps instances in
// while it plays: the transport playing at 120 bpm, its position moving block by block, with host
// sync off and on; and one note a second into each instance (struck, and released a quarter of a
// second later), the transport stopped.
//
// Then, the captures holding notes and the engine running, with editors for a quarter of the
// instances whose windows cannot be seen: in host windows that were unmapped, and never shown
// (needs an X display, as a host with windows has).
//
// bench_plugin_idle [--without-road] [seconds [N...]]   (seconds measured per row, 3 by default;
// N 1, 16 and 64 by default). --without-road stops each processor's road thread and records the
// blocks on the main thread instead (catchUp), so that what the rest of an instance costs shows
// on its own; the rows with empty blocks are left out then.

// For JUCE's X window system: a bare X server lacks atoms JUCE asks for.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/juce/CommonProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace juce {
// One step of the platform's message loop; JUCE's own loops are built on it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace {

using Clock = std::chrono::steady_clock;

constexpr double SampleRate = 48000.0;
constexpr int BlockLength = 64;
constexpr double SettleSeconds = 1.0;
// Half a second of blocks, each with a note struck and released and a controller change.
constexpr int BusyBlocks = 375;

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the message loop on this thread for the given time, as a host's message thread does.
void RunMessageLoopFor(double seconds) {
    std::atomic<bool> done{false};
    // The loop waits for messages: one more at the end makes it look at the time.
    std::thread waker([&done, seconds] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        done.store(true);
        juce::MessageManager::callAsync([] {});
    });
    while (!done.load())
        juce::dispatchNextMessageOnSystemQueue(false);
    waker.join();
}

double ClockSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ThreadCpuSeconds() {
    return ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

struct Load {
    double process = 0; // percent of one core, the whole process
    double message = 0; // percent of one core, this (the message) thread
    double audio = -1;  // percent of one core, the host's audio thread; negative without one
    double block = 0;   // microseconds of the audio thread's CPU time a processBlock call
};

// A host's audio thread with its engine running and no MIDI coming: every instance gets an empty
// block each 1.33 ms, for as long as it lives.
class EmptyBlocks {
public:
    explicit EmptyBlocks(std::vector<std::unique_ptr<CommonProcessor>>& processors)
        : _thread([this, &processors] { run(processors); }) {
        pthread_getcpuclockid(_thread.native_handle(), &_clock);
    }
    ~EmptyBlocks() {
        _done.store(true);
        _thread.join();
    }
    double cpuSeconds() const { return ClockSeconds(_clock); }
    /// The audio thread's CPU time in processBlock calls, its sleeps left out, and their count.
    std::int64_t blockNanoseconds() const { return _blockNanoseconds.load(); }
    std::int64_t blocks() const { return _blocks.load(); }

private:
    void run(std::vector<std::unique_ptr<CommonProcessor>>& processors) {
        juce::AudioBuffer<float> buffer(2, BlockLength);
        juce::MidiBuffer midi;
        midi.ensureSize(1024);
        const auto period = std::chrono::duration<double>(BlockLength / SampleRate);
        const Clock::time_point start = Clock::now();
        for (std::int64_t b = 0; !_done.load(); ++b) {
            const double before = ThreadCpuSeconds();
            for (auto& processor : processors) {
                midi.clear();
                processor->processBlock(buffer, midi);
            }
            const auto spent = static_cast<std::int64_t>((ThreadCpuSeconds() - before) * 1e9);
            // Counted apart from the sleeps, whose wake-ups cost the thread too.
            _blockNanoseconds.fetch_add(spent);
            _blocks.fetch_add(static_cast<std::int64_t>(processors.size()));
            std::this_thread::sleep_until(start +
                                          std::chrono::duration_cast<Clock::duration>(period * (b + 1)));
        }
    }

    std::atomic<bool> _done{false};
    std::atomic<std::int64_t> _blockNanoseconds{0};
    std::atomic<std::int64_t> _blocks{0};
    clockid_t _clock{};
    std::thread _thread;
};

Load Measure(double seconds, const EmptyBlocks* audio = nullptr) {
    RunMessageLoopFor(SettleSeconds);
    const double process = ProcessCpuSeconds();
    const double message = ThreadCpuSeconds();
    const double audioStart = audio != nullptr ? audio->cpuSeconds() : 0.0;
    const std::int64_t blockStart = audio != nullptr ? audio->blockNanoseconds() : 0;
    const std::int64_t blocksStart = audio != nullptr ? audio->blocks() : 0;
    const Clock::time_point start = Clock::now();
    RunMessageLoopFor(seconds);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    Load load{100.0 * (ProcessCpuSeconds() - process) / wall, 100.0 * (ThreadCpuSeconds() - message) / wall};
    if (audio != nullptr) {
        load.audio = 100.0 * (audio->cpuSeconds() - audioStart) / wall;
        const std::int64_t blocks = audio->blocks() - blocksStart;
        if (blocks > 0)
            load.block = static_cast<double>(audio->blockNanoseconds() - blockStart) / 1e3 /
                         static_cast<double>(blocks);
    }
    return load;
}

Load MeasureWithEmptyBlocks(std::vector<std::unique_ptr<CommonProcessor>>& processors, double seconds) {
    const EmptyBlocks audio(processors);
    return Measure(seconds, &audio);
}

// A host's audio thread: every instance gets its block each 1.33 ms.
void ProcessBlocks(std::vector<std::unique_ptr<CommonProcessor>>& processors) {
    std::thread audio([&processors] {
        juce::AudioBuffer<float> buffer(2, BlockLength);
        juce::MidiBuffer midi;
        midi.ensureSize(1024);
        const auto period = std::chrono::duration<double>(BlockLength / SampleRate);
        const Clock::time_point start = Clock::now();
        for (int b = 0; b < BusyBlocks; ++b) {
            const auto pitch = static_cast<std::uint8_t>(36 + b % 48);
            for (auto& processor : processors) {
                midi.clear();
                const std::uint8_t on[3] = {0x90, pitch, 100};
                const std::uint8_t cc[3] = {0xB0, 1, static_cast<std::uint8_t>(b & 0x7F)};
                const std::uint8_t off[3] = {0x80, pitch, 0};
                midi.addEvent(on, 3, 4);
                midi.addEvent(cc, 3, 20);
                midi.addEvent(off, 3, 40);
                processor->processBlock(buffer, midi);
            }
            std::this_thread::sleep_until(start +
                                          std::chrono::duration_cast<Clock::duration>(period * (b + 1)));
        }
    });
    // The message loop runs meanwhile, as in a host.
    RunMessageLoopFor(BusyBlocks * BlockLength / SampleRate);
    audio.join();
}

// A host's audio thread that plays: every instance gets its block each 1.33 ms, with the play
// head of a transport that plays or not, and, if asked, one note a second, the instances' notes
// spread over the second.
class HostBlocks {
public:
    struct Transport : juce::AudioPlayHead {
        bool playing = false;
        double ppq = 0.0;
        juce::Optional<PositionInfo> getPosition() const override {
            PositionInfo info;
            info.setIsPlaying(playing);
            info.setBpm(120.0);
            info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
            info.setPpqPosition(ppq);
            return info;
        }
    };

    HostBlocks(std::vector<std::unique_ptr<CommonProcessor>>& processors, bool playing, bool notes)
        : _processors(processors), _notes(notes) {
        _transport.playing = playing;
        for (auto& processor : _processors)
            processor->setPlayHead(&_transport);
        _thread = std::thread([this] { run(); });
        pthread_getcpuclockid(_thread.native_handle(), &_clock);
    }
    ~HostBlocks() {
        _done.store(true);
        _thread.join();
        for (auto& processor : _processors)
            processor->setPlayHead(nullptr);
    }
    double cpuSeconds() const { return ClockSeconds(_clock); }
    std::int64_t blockNanoseconds() const { return _blockNanoseconds.load(); }
    std::int64_t blocks() const { return _blocks.load(); }

private:
    void run() {
        juce::AudioBuffer<float> buffer(2, BlockLength);
        juce::MidiBuffer midi;
        midi.ensureSize(1024);
        const auto period = std::chrono::duration<double>(BlockLength / SampleRate);
        const auto perSecond = static_cast<std::int64_t>(SampleRate / BlockLength);
        const auto count = static_cast<std::int64_t>(_processors.size());
        const Clock::time_point start = Clock::now();
        for (std::int64_t b = 0; !_done.load(); ++b) {
            const double before = ThreadCpuSeconds();
            for (std::int64_t i = 0; i < count; ++i) {
                midi.clear();
                if (_notes) {
                    const std::int64_t at = (b + i * perSecond / count) % perSecond;
                    const std::uint8_t on[3] = {0x90, 60, 100};
                    const std::uint8_t off[3] = {0x80, 60, 0};
                    if (at == 0)
                        midi.addEvent(on, 3, 7);
                    else if (at == perSecond / 4)
                        midi.addEvent(off, 3, 7);
                }
                _processors[static_cast<std::size_t>(i)]->processBlock(buffer, midi);
            }
            const auto spent = static_cast<std::int64_t>((ThreadCpuSeconds() - before) * 1e9);
            _blockNanoseconds.fetch_add(spent);
            _blocks.fetch_add(count);
            if (_transport.playing)
                _transport.ppq += BlockLength / SampleRate * 2.0;
            std::this_thread::sleep_until(start +
                                          std::chrono::duration_cast<Clock::duration>(period * (b + 1)));
        }
    }

    std::vector<std::unique_ptr<CommonProcessor>>& _processors;
    const bool _notes;
    Transport _transport;
    std::atomic<bool> _done{false};
    std::atomic<std::int64_t> _blockNanoseconds{0};
    std::atomic<std::int64_t> _blocks{0};
    clockid_t _clock{};
    std::thread _thread;
};

Load MeasureWithHostBlocks(std::vector<std::unique_ptr<CommonProcessor>>& processors, double seconds,
                           bool playing, bool notes) {
    const HostBlocks audio(processors, playing, notes);
    RunMessageLoopFor(SettleSeconds);
    const double process = ProcessCpuSeconds();
    const double message = ThreadCpuSeconds();
    const double audioStart = audio.cpuSeconds();
    const std::int64_t blockStart = audio.blockNanoseconds();
    const std::int64_t blocksStart = audio.blocks();
    const Clock::time_point start = Clock::now();
    RunMessageLoopFor(seconds);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    Load load{100.0 * (ProcessCpuSeconds() - process) / wall, 100.0 * (ThreadCpuSeconds() - message) / wall};
    load.audio = 100.0 * (audio.cpuSeconds() - audioStart) / wall;
    const std::int64_t blocks = audio.blocks() - blocksStart;
    if (blocks > 0)
        load.block =
            static_cast<double>(audio.blockNanoseconds() - blockStart) / 1e3 / static_cast<double>(blocks);
    return load;
}

void PrintRow(int count, const char* phase, const Load& load);

// The states a host keeps instances in while it plays, the captures holding notes.
void MeasureHostStates(std::vector<std::unique_ptr<CommonProcessor>>& processors, double seconds) {
    const int count = static_cast<int>(processors.size());
    const auto hostSync = [&](bool on) {
        for (auto& processor : processors)
            processor->controller().dataModel.project.gridSetup.hostSync.value.store(on);
    };
    hostSync(false);
    PrintRow(count, "playing", MeasureWithHostBlocks(processors, seconds, true, false));
    hostSync(true);
    PrintRow(count, "playing, sync", MeasureWithHostBlocks(processors, seconds, true, false));
    hostSync(false);
    PrintRow(count, "a note a sec", MeasureWithHostBlocks(processors, seconds, false, true));
}

void PrintRow(int count, const char* phase, const Load& load) {
    double average[3] = {0, 0, 0};
    getloadavg(average, 3);
    if (load.audio >= 0.0) {
        const double others = load.process - load.audio;
        std::printf("%3d instances  %-13s %6.2f %% of one core besides the audio thread (%5.3f %% each; "
                    "message thread %5.2f %%), audio thread %6.2f %% (%.3f us a block, its sleeps left out)  "
                    "load average %.2f %.2f %.2f\n",
                    count, phase, others, count > 0 ? others / count : 0.0, load.message, load.audio,
                    load.block, average[0], average[1], average[2]);
        std::fflush(stdout);
        return;
    }
    std::printf("%3d instances  %-13s %6.2f %% of one core (%5.3f %% each; message thread %5.2f %%)  "
                "load average %.2f %.2f %.2f\n",
                count, phase, load.process, count > 0 ? load.process / count : 0.0, load.message, average[0],
                average[1], average[2]);
    std::fflush(stdout);
}

// A host's own X window, made on JUCE's connection with no JUCE component behind it, as a host
// gives one to a plug-in's view.
class HostWindow {
public:
    HostWindow() {
        auto* x = juce::X11Symbols::getInstance();
        _display = juce::XWindowSystem::getInstance()->getDisplay();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const ::Window root = x->xRootWindow(_display, x->xDefaultScreen(_display));
        XSetWindowAttributes attributes{};
        _window = x->xCreateWindow(_display, root, 0, 0, 932, 430, 0, CopyFromParent, InputOutput, nullptr, 0,
                                   &attributes);
        x->xMapWindow(_display, _window);
        x->xFlush(_display);
    }
    ~HostWindow() {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xDestroyWindow(_display, _window);
        juce::X11Symbols::getInstance()->xFlush(_display);
    }
    void* handle() const { return reinterpret_cast<void*>(_window); }
    void unmap() {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xUnmapWindow(_display, _window);
        juce::X11Symbols::getInstance()->xFlush(_display);
    }

private:
    ::Display* _display = nullptr;
    ::Window _window = 0;
};

// Editors a host keeps while their windows cannot be seen, for a quarter of the instances (at
// least one), with the engine running and no MIDI coming: each attached to a host's window, as a
// VST3 host attaches it, that is shown and then unmapped (a host hiding a closed plug-in window);
// then made and never shown.
void MeasureHiddenEditors(std::vector<std::unique_ptr<CommonProcessor>>& processors, double seconds) {
    const int count = static_cast<int>(processors.size());
    const std::size_t withEditor = std::max<std::size_t>(1, processors.size() / 4);
    std::vector<std::unique_ptr<HostWindow>> hosts;
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
    for (std::size_t i = 0; i < withEditor; ++i) {
        hosts.push_back(std::make_unique<HostWindow>());
        editors.emplace_back(processors[i]->createEditor());
        editors.back()->setVisible(true);
        editors.back()->addToDesktop(0, hosts.back()->handle());
    }
    // Shown for a moment, as a user opens them, then the host hides its windows.
    RunMessageLoopFor(0.5);
    for (auto& host : hosts)
        host->unmap();
    std::printf("    %zu editors in host windows, unmapped:\n", withEditor);
    PrintRow(count, "unmapped", MeasureWithEmptyBlocks(processors, seconds));
    editors.clear();
    hosts.clear();

    for (std::size_t i = 0; i < withEditor; ++i)
        editors.emplace_back(processors[i]->createEditor());
    std::printf("    %zu editors made and never shown:\n", withEditor);
    PrintRow(count, "never shown", MeasureWithEmptyBlocks(processors, seconds));
    editors.clear();
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 0.0;
    bool withoutRoad = false;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--without-road") == 0)
            withoutRoad = true;
        else if (seconds == 0.0 && std::atof(argv[i]) > 0.0)
            seconds = std::atof(argv[i]);
        else if (std::atoi(argv[i]) > 0)
            counts.push_back(std::atoi(argv[i]));
    }
    if (seconds == 0.0)
        seconds = 3.0;
    if (counts.empty())
        counts = {1, 16, 64};
    juce::ScopedJuceInitialiser_GUI juceLifetime;
    // As a host has it: an X error is reported, not the end of the process. Set once JUCE has
    // loaded Xlib.
    juce::XWindowSystem::getInstance();
    juce::X11Symbols::getInstance()->xSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });

    std::printf("idle instances (prepared at %.0f Hz, %d-sample blocks, no editor%s), %.1f s per row "
                "after %.1f s to settle\n",
                SampleRate, BlockLength, withoutRoad ? ", road threads stopped" : "", seconds, SettleSeconds);
    PrintRow(0, "none", Measure(seconds));
    for (const int count : counts) {
        std::vector<std::unique_ptr<CommonProcessor>> processors;
        for (int i = 0; i < count; ++i) {
            processors.push_back(std::make_unique<CommonProcessor>());
            processors.back()->prepareToPlay(SampleRate, BlockLength);
            if (withoutRoad)
                processors.back()->stopRoadThread();
        }
        PrintRow(count, "idle", Measure(seconds));
        if (!withoutRoad)
            PrintRow(count, "empty blocks", MeasureWithEmptyBlocks(processors, seconds));
        ProcessBlocks(processors);
        if (withoutRoad)
            for (auto& processor : processors)
                processor->catchUp();
        PrintRow(count, "after blocks", Measure(seconds));
        if (!withoutRoad) {
            PrintRow(count, "empty, notes", MeasureWithEmptyBlocks(processors, seconds));
            MeasureHostStates(processors, seconds);
            MeasureHiddenEditors(processors, seconds);
        }
        for (auto& processor : processors)
            processor->releaseResources();
    }
    return 0;
}
