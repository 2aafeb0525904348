// The audio thread takes no lock that another thread can hold and allocates nothing, with the
// editor open and the log open over a selection, whatever it fires on the way: the host's
// transport, pause and wait changed by the host, the grid's tap tempo and the host's switches.
// Blocks come at a host's pace from a thread of their own while this thread runs the message
// loop. The counts are assertions; how long anything takes is the real-time bench's business.

#define TESSOLVIK_ALLOCATION_COUNTERS_ONLY
#include "support/AllocationCounting.h"
#include "support/LockCounting.h"

#include "plugin/juce/ProcessorTestSupport.h"
#include "support/JuceTestEnvironment.h"

#include <execinfo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace tessolvik::test {
namespace {

constexpr double SampleRate = 48000.0;
constexpr int BlockLength = 64;

// A host's transport that follows the blocks processed; its tempo and play state change
// when the test says.
class MovingPlayHead : public juce::AudioPlayHead {
public:
    std::atomic<std::int64_t> samples{0};
    std::atomic<bool> playing{true};
    std::atomic<double> bpm{120.0};

    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        const double seconds = static_cast<double>(samples.load()) / SampleRate;
        info.setBpm(bpm.load());
        info.setTimeSignature(TimeSignature{4, 4});
        info.setIsPlaying(playing.load());
        info.setTimeInSamples(samples.load());
        info.setPpqPosition(seconds * bpm.load() / 60.0);
        return info;
    }
};

struct Counts {
    std::size_t locks = 0;
    std::size_t tryLocks = 0;
    std::size_t allocations = 0;

    void add(std::size_t l, std::size_t t, std::size_t a) {
        locks += l;
        tryLocks += t;
        allocations += a;
    }
};

// What the host or the user does around one block, on the audio thread before the block (the
// host's parameter changes arrive there) or from the message thread.
struct Phase {
    const char* name;
    /// Audio thread, before block i of the phase; returns the parameter changes it made.
    std::function<int(CommonProcessor&, MovingPlayHead&, int)> host;
    /// Message thread, between blocks, as often as the loop comes round.
    std::function<void(CommonProcessor&)> user;
};

// Message thread. Presses a switch of the grid bar when it is not as asked.
void SetGridSwitch(CommonProcessor& processor,
                   sp::ViewModel::MButton sp::ViewModel::PianoRollGridSetup::*button, bool on) {
    sp::ViewModel::MButton& pressed = processor.controller().viewModel.gridSetup.*button;
    if (pressed.value.value != on)
        pressed.hitDown.action();
}

// Locks and allocations JUCE's own parameter code takes for one change a host makes (its
// listener lock), measured on a bare parameter: the plug-in's listeners must add nothing.
Counts JuceOwnCostOfAHostChange() {
    juce::AudioParameterBool boolParameter(juce::ParameterID{"bare", 1}, "Bare", false);
    juce::AudioProcessorParameter& bare = boolParameter;
    struct Quiet : juce::AudioProcessorParameter::Listener {
        void parameterValueChanged(int, float) override {}
        void parameterGestureChanged(int, bool) override {}
    } quiet;
    bare.addListener(&quiet);
    Counts counts;
    for (float value : {1.0f, 0.0f}) {
        testsupport::CountingAllocations allocations;
        testsupport::CountingLocks locks;
        bare.setValue(value);
        bare.sendValueChangedMessageToListeners(value);
        counts.add(testsupport::lockCount, testsupport::tryLockCount, testsupport::allocationCount);
    }
    bare.removeListener(&quiet);
    return counts;
}

TEST(AudioThreadLocks, NoneAndNoAllocationWithTheEditorAndTheLogOpen) {
    // As a host has it: the display's publishing thread and the road thread that records the
    // blocks both running (the rig would stop the road thread).
    std::unique_ptr<CommonProcessor> owned(new CommonProcessor());
    CommonProcessor& processor = *owned;
    processor.prepareToPlay(SampleRate, BlockLength);
    MovingPlayHead playHead;
    processor.setPlayHead(&playHead);

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    editor->setVisible(true);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    ViewModel::OneView& view = processor.controller().viewModel;
    auto& show = processor.controller().dataModel.project.displayData.setup;
    show.selectionFractionStart = 0.5f;
    show.selectionFractionEnd = 1.0f;
    view.selectButton.hitDown.action();
    view.logButton.hitDown.action();
    ASSERT_TRUE(processor.controller().dataModel.log.value.load());

    const Counts juce = JuceOwnCostOfAHostChange();
    // Found beforehand: finding one by its name makes texts.
    auto& pause = ParameterNamed(processor, "Pause");
    auto& wait = ParameterNamed(processor, "Wait");
    auto& controlChange = ParameterNamed(processor, "Control Change");
    auto& channel3 = ParameterNamed(processor, "Channel 3");
    // As the VST3 client passes a host's change: the value is set and the listeners told.
    const auto hostSets = [](juce::AudioProcessorParameter& parameter, bool on) {
        parameter.setValue(on ? 1.0f : 0.0f);
        parameter.sendValueChangedMessageToListeners(on ? 1.0f : 0.0f);
        return 1;
    };
    const Phase phases[] = {
        {"transport playing, tempo and play state changing",
         [](CommonProcessor&, MovingPlayHead& head, int i) {
             if (i % 40 == 20)
                 head.bpm = head.bpm.load() == 120.0 ? 96.0 : 120.0;
             if (i % 50 == 49)
                 head.playing = !head.playing.load();
             return 0;
         },
         // The grid follows the host's tempo, and a start of playback clears the capture.
         [](CommonProcessor& p) {
             SetGridSwitch(p, &sp::ViewModel::PianoRollGridSetup::hostTempoButton, true);
             SetGridSwitch(p, &sp::ViewModel::PianoRollGridSetup::hostSyncButton, true);
         }},
        {"host pauses, then waits, then a block wakes it",
         [&](CommonProcessor&, MovingPlayHead&, int i) {
             if (i % 30 == 5)
                 return hostSets(pause, true);
             if (i % 30 == 15)
                 return hostSets(wait, true);
             return 0;
         },
         nullptr},
        {"host switches show flags",
         [&](CommonProcessor&, MovingPlayHead&, int i) {
             if (i % 10 == 3)
                 return hostSets(controlChange, (i / 10) % 2 == 1);
             if (i % 10 == 7)
                 return hostSets(channel3, (i / 10) % 2 == 1);
             return 0;
         },
         nullptr},
        {"user taps the tempo", nullptr,
         [last = std::chrono::steady_clock::time_point{}](CommonProcessor& p) mutable {
             SetGridSwitch(p, &sp::ViewModel::PianoRollGridSetup::hostTempoButton, false);
             if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(60)) {
                 last = std::chrono::steady_clock::now();
                 p.controller().viewModel.gridSetup.tapButton.hitDown.action();
             }
         }},
    };
    constexpr int BlocksPerPhase = 150;
    constexpr int PhaseCount = static_cast<int>(std::size(phases));
    juce::MidiBuffer midi;
    midi.ensureSize(64 * 1024);
    juce::AudioBuffer<float> audio(2, BlockLength);
    // Each block of a phase carries a controller that names the phase and its round, for the
    // capture to show that the road thread recorded the blocks all along.
    constexpr std::uint8_t Marker = 102;
    const auto fill = [&](int stage) {
        midi.clear();
        if (stage >= 0) {
            const std::uint8_t marker[3] = {0xB0, Marker, static_cast<std::uint8_t>(stage)};
            midi.addEvent(marker, 3, 40);
        }
        for (int k = 0; k < 16; ++k) {
            const auto pitch = static_cast<std::uint8_t>(60 + k);
            const std::uint8_t on[3] = {0x90, pitch, 100};
            const std::uint8_t off[3] = {0x80, pitch, 0};
            midi.addEvent(on, 3, k * 2);
            midi.addEvent(off, 3, k * 2 + 1);
        }
    };

    // One thread stands for the host's audio thread throughout, as a host keeps its own: it
    // runs every phase twice, the first time to warm what each firing grows once per thread.
    Counts counts[2][PhaseCount];
    Counts host[2][PhaseCount];
    std::size_t hostChanges[2][PhaseCount] = {};
    std::atomic<int> running{0};
    std::atomic<bool> done{false};
    std::atomic<bool> warm{false};
    std::atomic<bool> caughtUp{false};
    // The stage whose last block the audio thread has processed, and the last the message thread
    // has looked for once the road recorded it: a look at each stage's end, however late the
    // message thread comes round, and not only every so often while later stages may clear it.
    std::atomic<int> ended{-1};
    std::atomic<int> seen{-1};
    std::thread audioThread([&] {
        // The capture goes round once first, so that its storage holds its working size.
        const int warmBlocks = 10 * static_cast<int>(SampleRate) / BlockLength + 64;
        for (int i = 0; i < warmBlocks; ++i) {
            fill(-1);
            processor.processBlock(audio, midi);
            playHead.samples += BlockLength;
        }
        // The road thread records the burst before the phases start at a host's pace.
        warm = true;
        while (!caughtUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto period = std::chrono::microseconds(1000000 * BlockLength / 48000);
        auto next = std::chrono::steady_clock::now();
        for (int round = 0; round < 2; ++round) {
            for (int p = 0; p < PhaseCount; ++p) {
                running = p;
                for (int i = 0; i < BlocksPerPhase; ++i) {
                    if (phases[p].host) {
                        testsupport::CountingAllocations allocations;
                        testsupport::CountingLocks locks;
                        hostChanges[round][p] +=
                            static_cast<std::size_t>(phases[p].host(processor, playHead, i));
                        host[round][p].add(testsupport::lockCount, testsupport::tryLockCount,
                                           testsupport::allocationCount);
                    }
                    fill(round * PhaseCount + p);
                    {
                        testsupport::CountingAllocations allocations;
                        testsupport::CountingLocks locks;
                        processor.processBlock(audio, midi);
                        counts[round][p].add(testsupport::lockCount, testsupport::tryLockCount,
                                             testsupport::allocationCount);
                    }
                    playHead.samples += BlockLength;
                    next += period;
                    std::this_thread::sleep_until(next);
                }
                const int stage = round * PhaseCount + p;
                ended = stage;
                while (seen.load() < stage)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                next = std::chrono::steady_clock::now();
            }
        }
        done = true;
    });
    // The markers the capture held each time the message thread looked, every few blocks.
    std::set<int> recorded;
    sp::ElementBuffer::TimeOrderedCopy capture;
    auto looked = std::chrono::steady_clock::now();
    const auto look = [&] {
        processor.controller().dataModel.project.currentElement.elementBuffer.copyTimeOrdered(capture);
        for (const auto& element : capture.stream.filteredStream)
            if (element.message.tag == sp::MIDITypeIDOf<sp::ControlChange> &&
                element.message.get<sp::ControlChange>().number == Marker)
                recorded.insert(element.message.get<sp::ControlChange>().value);
        looked = std::chrono::steady_clock::now();
    };
    const bool finished = PumpMessagesUntil(
        [&] {
            if (warm && !caughtUp) {
                processor.catchUp();
                caughtUp = true;
            }
            if (const auto& user = phases[running.load()].user)
                user(processor);
            if (ended.load() > seen.load()) {
                const int stage = ended.load();
                processor.catchUp();
                look();
                seen = stage;
            } else if (std::chrono::steady_clock::now() - looked > std::chrono::milliseconds(20)) {
                look();
            }
            return done.load();
        },
        std::chrono::minutes(10)); // only a hang takes this long, even under ThreadSanitizer
    audioThread.join();
    PumpPendingMessages();
    ASSERT_TRUE(finished);

    // Not a quiet audio thread for want of work: the road thread kept up and the capture grew
    // in every phase of both rounds.
    EXPECT_EQ(processor.lostBlocks(), 0u);
    for (int stage = 0; stage < 2 * PhaseCount; ++stage)
        EXPECT_EQ(recorded.count(stage), 1u)
            << phases[stage % PhaseCount].name << ", round " << stage / PhaseCount;

    for (int p = 0; p < PhaseCount; ++p) {
        SCOPED_TRACE(phases[p].name);
        const Counts& block = counts[1][p];
        EXPECT_EQ(block.locks, 0u);
        EXPECT_EQ(block.allocations, 0u);
        // The road thread records the block: the audio thread does not even try the capture.
        EXPECT_EQ(block.tryLocks, 0u);
        // Of a host's change, only what JUCE's own parameter code takes.
        EXPECT_EQ(host[1][p].locks, hostChanges[1][p] * juce.locks / 2);
        EXPECT_EQ(host[1][p].allocations, hostChanges[1][p] * juce.allocations / 2);
    }
    editor.reset();
    processor.setPlayHead(nullptr);
}

} // namespace
} // namespace tessolvik::test
