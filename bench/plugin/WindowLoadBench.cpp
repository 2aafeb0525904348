// The message thread's load with the plug-in's window open over a full 600-second capture:
// an audio thread of our own calls processBlock at a real block pace (512 samples at 44.1 kHz)
// with about 1,000 MIDI events a second and a playing transport, while JUCE's message loop runs
// for a while; then the same with the transport stopped and no MIDI. Prints, for each phase, the
// CPU time of the message thread (and of the audio thread and the rest of the process) over
// wall time. A plain program rather than a Google Benchmark: each figure is one long run of the
// real message loop, a ratio of CPU to wall time, not the time of a repeated iteration.
//
// Needs a display: xvfb-run -a -s "-screen 0 1280x800x24" bench_plugin_window_load [seconds]
// [--log] (--log also opens the log over a selection of the capture's newest half).

#include "bench/support/CaptureFixtures.h"
#include "pianoroll/juce/V_MIDI.h"
#include "plugin/juce/CommonProcessor.h"
#include "plugin/juce/CommonProcessorEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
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

constexpr double SampleRate = 44100.0;
constexpr int BlockLength = 512;
constexpr double EventsPerSecond = 1000.0;

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ThreadCpuSeconds() {
    return CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// A host's transport at 120 bpm in 4/4 that follows the blocks processed.
class PlayHead : public juce::AudioPlayHead {
public:
    std::atomic<bool> playing{false};
    std::atomic<std::int64_t> samples{0};

    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        const double seconds = static_cast<double>(samples.load()) / SampleRate;
        info.setBpm(120.0);
        info.setTimeSignature(TimeSignature{4, 4});
        info.setIsPlaying(playing.load());
        info.setTimeInSamples(samples.load());
        info.setTimeInSeconds(seconds);
        info.setPpqPosition(seconds * 2.0);
        info.setBarCount(static_cast<std::int64_t>(seconds * 0.5));
        return info;
    }
};

// Calls processBlock at the pace of real time; MIDI as a notes-and-controller pattern, evenly
// spread at EventsPerSecond while feeding is on.
class AudioThread {
public:
    AudioThread(CommonProcessor& processor, PlayHead& playHead) : _processor(processor), _playHead(playHead) {
        _midi.ensureSize(64 * 1024);
    }
    ~AudioThread() { stop(); }

    std::atomic<bool> feeding{false};
    /// No blocks while held, as when a host stops calling.
    std::atomic<bool> held{false};

    void start() {
        _running = true;
        _thread = std::thread([this] { run(); });
    }

    void stop() {
        _running = false;
        if (_thread.joinable())
            _thread.join();
    }

    /// CPU seconds of the audio thread so far, blocks and events so far.
    double cpuSeconds() const { return _cpu.load(); }
    std::uint64_t blocks() const { return _blocks.load(); }
    std::uint64_t events() const { return _events.load(); }

    /// Not while running: one block now.
    void processOne() { block(); }

private:
    void run() {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(BlockLength / SampleRate));
        auto next = Clock::now();
        while (_running) {
            if (!held)
                block();
            _cpu = ThreadCpuSeconds();
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    void block() {
        _midi.clear();
        if (feeding) {
            const double samplesPerEvent = SampleRate / EventsPerSecond;
            for (;;) {
                const auto at =
                    static_cast<std::int64_t>(std::llround(static_cast<double>(_sent) * samplesPerEvent));
                const std::int64_t offset = at - _fedUpTo;
                if (offset >= BlockLength)
                    break;
                addEvent(static_cast<int>(std::max<std::int64_t>(offset, 0)));
                ++_sent;
            }
            _fedUpTo += BlockLength;
        } else {
            // A gap in the feed does not pile up events for later.
            _fedUpTo += BlockLength;
            _sent = static_cast<std::uint64_t>(static_cast<double>(_fedUpTo) * EventsPerSecond / SampleRate);
        }
        _processor.processBlock(_audio, _midi);
        _blocks.fetch_add(1);
        if (_playHead.playing.load())
            _playHead.samples.fetch_add(BlockLength);
    }

    // Note on, controller, note off: a pitch cycles over four octaves.
    void addEvent(int offset) {
        const std::uint64_t k = _sent;
        const auto pitch = static_cast<std::uint8_t>(36 + (k / 3) % 48);
        std::uint8_t bytes[3] = {0x90, pitch, 100};
        if (k % 3 == 1) {
            bytes[0] = 0xB0;
            bytes[1] = 1;
            bytes[2] = static_cast<std::uint8_t>(k & 0x7F);
        } else if (k % 3 == 2) {
            bytes[0] = 0x80;
            bytes[2] = 0;
        }
        _midi.addEvent(bytes, 3, offset);
        _events.fetch_add(1);
    }

    CommonProcessor& _processor;
    PlayHead& _playHead;
    juce::AudioBuffer<float> _audio{2, BlockLength};
    juce::MidiBuffer _midi;
    std::int64_t _fedUpTo = 0;
    std::uint64_t _sent = 0;
    std::atomic<bool> _running{false};
    std::atomic<double> _cpu{0.0};
    std::atomic<std::uint64_t> _blocks{0};
    std::atomic<std::uint64_t> _events{0};
    std::thread _thread;
};

// Fills the capture with 100,000 stored elements spread over the 600-second circle.
void FillCapture(CommonProcessor& processor) {
    auto& model = processor.controller().dataModel;
    model.setup.bufferSizeSeconds.value = 600;
    model.setup.bufferSizeSeconds.action();
    const benchsupport::FullCapture full;
    auto& buffer = model.project.currentElement.elementBuffer;
    const sp::ElementBuffer::Hold lock = buffer.hold();
    buffer.par.lengthSeconds = {600.0f};
    buffer.setLiveStreamTuple(full.stored);
}

void FindPianoRolls(juce::Component& component, std::vector<sp::View::PianoRoll*>& found) {
    if (auto* roll = dynamic_cast<sp::View::PianoRoll*>(&component))
        found.push_back(roll);
    for (juce::Component* child : component.getChildren())
        FindPianoRolls(*child, found);
}

// Runs JUCE's own message loop on this thread until done() holds. Its stop cannot be undone,
// so the loop is the platform's step that JUCE's loop repeats.
template <typename Done>
void RunMessageLoopUntil(Done done) {
    while (!done())
        juce::dispatchNextMessageOnSystemQueue(false);
}

struct Figures {
    double wall = 0, message = 0, audio = 0, process = 0;
    std::uint64_t blocks = 0, events = 0, refreshes = 0, logUpdates = 0;
};

// Changes of the log's text, counted on the message thread.
std::atomic<std::uint64_t> logUpdates{0};

Figures Measure(double seconds, AudioThread& audio, const std::vector<sp::View::PianoRoll*>& rolls) {
    const auto refreshes = [&rolls] {
        std::uint64_t n = 0;
        for (const auto* roll : rolls)
            n += roll->refreshCount();
        return n;
    };
    Figures before;
    before.audio = audio.cpuSeconds();
    before.blocks = audio.blocks();
    before.events = audio.events();
    before.refreshes = refreshes();
    before.logUpdates = logUpdates.load();
    before.process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    before.message = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();

    // Read at the end by a message: a message thread that never runs dry drains JUCE's queue
    // without returning. Holding the blocks then lets it run dry.
    Figures after;
    std::atomic<bool> done{false};
    juce::Timer::callAfterDelay(static_cast<int>(seconds * 1000.0), [&] {
        after.message = ThreadCpuSeconds();
        after.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        after.process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        after.audio = audio.cpuSeconds();
        after.blocks = audio.blocks();
        after.events = audio.events();
        after.refreshes = refreshes();
        after.logUpdates = logUpdates.load();
        audio.held = true;
        done = true;
    });
    RunMessageLoopUntil([&done] { return done.load(); });
    audio.held = false;
    return {after.wall,
            after.message - before.message,
            after.audio - before.audio,
            after.process - before.process,
            after.blocks - before.blocks,
            after.events - before.events,
            after.refreshes - before.refreshes,
            after.logUpdates - before.logUpdates};
}

void Print(const char* phase, const Figures& f) {
    const double other = f.process - f.message - f.audio;
    std::printf(
        "%-26s wall %5.2f s  message thread busy %6.2f %%  audio thread %5.2f %%  other threads %5.2f %%"
        "  blocks %llu  events %llu  piano roll refreshes %llu  log updates %llu\n",
        phase, f.wall, 100.0 * f.message / f.wall, 100.0 * f.audio / f.wall, 100.0 * other / f.wall,
        static_cast<unsigned long long>(f.blocks), static_cast<unsigned long long>(f.events),
        static_cast<unsigned long long>(f.refreshes), static_cast<unsigned long long>(f.logUpdates));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 10.0;
    bool log = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0)
            log = true;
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
    // A start of playback with host sync empties the capture: the first block plays already.
    playHead.playing = true;
    audio.processOne();
    FillCapture(*processor);

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
    editor->setVisible(true);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    std::vector<sp::View::PianoRoll*> rolls;
    FindPianoRolls(*editor, rolls);

    tessolvik::ViewModel::OneView& view = processor->controller().viewModel;
    sp::BasicSelector countLogUpdates([] { logUpdates.fetch_add(1); });
    countLogUpdates.subscribeTo(view.midiMonitor.label.changed);
    if (log) {
        auto& show = processor->controller().dataModel.project.displayData.setup;
        show.selectionFractionStart = 0.5f;
        show.selectionFractionEnd = 1.0f;
        view.selectButton.hitDown.action();
        view.logButton.hitDown.action();
    }

    audio.feeding = true;
    audio.start();
    // The window settles (first layout, first pictures) before the measure.
    Measure(1.0, audio, rolls);
    std::printf("%s, %.0f s per phase, %zu piano roll views\n",
                log ? "log open over a selection" : "log closed", seconds, rolls.size());
    Print("recording, playing", Measure(seconds, audio, rolls));

    audio.feeding = false;
    playHead.playing = false;
    Measure(1.0, audio, rolls);
    Print("stopped, no data", Measure(seconds, audio, rolls));

    view.pauseButton.hitDown.action();
    Measure(1.0, audio, rolls);
    Print("paused, no data", Measure(seconds, audio, rolls));

    std::printf("refreshes per piano roll view (showing ones marked *):");
    for (const auto* roll : rolls)
        std::printf(" %llu%s", static_cast<unsigned long long>(roll->refreshCount()),
                    roll->isShowing() ? "*" : "");
    std::printf("\n");

    audio.stop();
    editor.reset();
    processor.reset();
    return 0;
}
