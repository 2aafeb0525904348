// The audio thread hands each block over and the processor's road thread records it: what the
// capture holds, what the host gets and what a save keeps must be what recording each block on
// the spot would give, the lag of the road thread aside.

#include "midi/MIDIBytesTestSupport.h"
#include "plugin/juce/ProcessorTestSupport.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tessolvik::test {
namespace {

using Lines = std::vector<std::string>;

constexpr int BlockLength = 512;

sp::ElementBuffer& CaptureOf(CommonProcessor& processor) {
    return processor.controller().dataModel.project.currentElement.elementBuffer;
}

/// The capture, element by element: the notes and other channel messages as the capture keeps
/// them, the notes still sounding, then the other messages as bytes; each at its time.
Lines CaptureLines(CommonProcessor& processor) {
    const auto copy = CaptureOf(processor).getTimeOrderedCopy();
    Lines text{"length " + std::to_string(copy.lengthInSamples)};
    for (const auto& element : copy.stream.filteredStream)
        text.push_back(midibytes::describe(element));
    for (const auto& note : copy.stream.activeNotes)
        text.push_back("sounding " + midibytes::describe(midibytes::mixed(note.message, note.time.sampleIndex,
                                                                          -1, note.port)));
    sp::MIDI::AllMessageTuple others;
    others.systemCommon = copy.other.systemCommon;
    others.realtime = copy.other.realtime;
    others.rawSysEx = copy.other.rawSysEx;
    sp::StreamIO io;
    for (const std::string& line : midibytes::lines(io.convertAllOutputStream(others)))
        text.push_back(line);
    return text;
}

/// A processor as a host makes it: its road thread and the display's publishing thread
/// running, prepared at 48 kHz for blocks of 512, with the SysEx filter open as the rig's.
std::unique_ptr<CommonProcessor> RunningProcessor() {
    std::unique_ptr<CommonProcessor> processor(new CommonProcessor());
    processor->prepareToPlay(48000.0, BlockLength);
    HostSets(*processor, "SysEx Messages", 1.0f);
    return processor;
}

/// One block on the calling thread, as the host's audio thread runs it; nothing caught up.
std::vector<HostEvent> Process(CommonProcessor& processor, const std::vector<HostEvent>& input,
                               int length = BlockLength) {
    juce::AudioBuffer<float> audio(2, length);
    audio.clear();
    auto midi = BufferOf(input);
    processor.processBlock(audio, midi);
    return EventsOf(midi);
}

/// Blocks a player and a sequencer make: notes held across blocks and ended in later ones,
/// controllers, clock, song position and SysEx, several on one sample.
std::vector<std::vector<HostEvent>> PlayedBlocks(std::uint32_t seed, int count) {
    std::mt19937 rng(seed);
    std::vector<std::vector<HostEvent>> blocks(static_cast<std::size_t>(count));
    std::set<std::pair<int, int>> sounding;
    for (auto& block : blocks) {
        std::vector<int> offsets(rng() % 12);
        for (int& offset : offsets)
            offset = static_cast<int>(rng() % (rng() % 4 == 0 ? 4 : BlockLength));
        std::sort(offsets.begin(), offsets.end());
        for (const int offset : offsets) {
            const auto channel = static_cast<int>(rng() % 3);
            switch (rng() % 6) {
            case 0:
            case 1: {
                const int pitch = 48 + static_cast<int>(rng() % 24);
                if (sounding.count({channel, pitch}) != 0) {
                    sounding.erase({channel, pitch});
                    block.push_back({offset,
                                     {static_cast<std::uint8_t>(0x80 | channel),
                                      static_cast<std::uint8_t>(pitch), 0x40}});
                } else {
                    sounding.insert({channel, pitch});
                    block.push_back(
                        {offset,
                         {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(pitch),
                          static_cast<std::uint8_t>(1 + rng() % 127)}});
                }
                break;
            }
            case 2:
                block.push_back(
                    {offset,
                     {static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(rng() % 120),
                      static_cast<std::uint8_t>(rng() % 128)}});
                break;
            case 3:
                block.push_back({offset, {0xF8}});
                break;
            case 4:
                block.push_back({offset, {0xF2, static_cast<std::uint8_t>(rng() % 128), 0x01}});
                break;
            default: {
                std::vector<std::uint8_t> sysEx{0xF0, 0x7D};
                for (std::size_t i = rng() % 300; i > 0; --i)
                    sysEx.push_back(static_cast<std::uint8_t>(rng() % 128));
                sysEx.push_back(0xF7);
                block.push_back({offset, sysEx});
                break;
            }
            }
        }
    }
    return blocks;
}

// The road thread records the blocks without anyone asking, in the end exactly as a processor
// that records each block as it comes; the host gets the same from both at once.
TEST(ProcessorHandOver, TheRoadThreadRecordsWhatRecordingOnTheSpotWould) {
    auto running = RunningProcessor();
    ProcessorRig rig;
    FakePlayHead head;
    running->setPlayHead(&head);
    rig.processor->setPlayHead(&head);
    const auto blocks = PlayedBlocks(20261215u, 160);
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying(true);
        info.setBpm(k < 80 ? 120.0 : 90.0);
        info.setTimeInSamples(static_cast<std::int64_t>(k) * BlockLength);
        info.setPpqPosition(static_cast<double>(k) * BlockLength / 48000.0 * 2.0);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature{3, 4});
        head.position = info;
        const auto passed = Process(*running, blocks[k]);
        EXPECT_EQ(passed, blocks[k]) << "block " << k;
        EXPECT_EQ(rig.block(blocks[k]), passed) << "block " << k;
    }
    running->setPlayHead(nullptr);
    rig.processor->setPlayHead(nullptr);

    const Lines expected = CaptureLines(*rig.processor);
    ASSERT_GT(expected.size(), 400u);
    Lines captured;
    const bool caughtUp = PumpMessagesUntil([&] {
        captured = CaptureLines(*running);
        return captured == expected;
    });
    EXPECT_TRUE(caughtUp);
    EXPECT_EQ(captured, expected);
    EXPECT_EQ(running->lostBlocks(), 0u);

    // The play head of the last block reached the controller through the hand-over.
    auto& transport = running->controller().getMutableHostTransport();
    auto& recorded = rig.processor->controller().getMutableHostTransport();
    EXPECT_EQ(transport.time.load().bpm, 90.0f);
    EXPECT_EQ(transport.time.load().bpm, recorded.time.load().bpm);
    EXPECT_TRUE(transport.isPlaying.value.load());
    EXPECT_EQ(transport.position.load(), recorded.position.load());
}

// A block of a SysEx of some 50 kB with a controller that names it: the controller's value and
// the SysEx's third byte are its number.
std::vector<HostEvent> NumberedBlock(int number, std::size_t sysExBytes) {
    std::vector<std::uint8_t> sysEx{0xF0, 0x7D, static_cast<std::uint8_t>(number)};
    for (std::size_t i = 0; sysEx.size() + 1 < sysExBytes; ++i)
        sysEx.push_back(static_cast<std::uint8_t>((number + i) % 128));
    sysEx.push_back(0xF7);
    return {{3, {0xB0, 20, static_cast<std::uint8_t>(number)}}, {7, sysEx}};
}

// With the road thread kept from running, the hand-over fills and blocks are lost; the host
// still gets every block whole, and catching up records exactly the blocks handed over, in
// the order they came, a block that fitted after a lost one included, each where it was played:
// the time of the lost ones passes in the capture all the same.
TEST(ProcessorHandOver, LostBlocksStillPassAndTheRestIsRecordedInOrder) {
    ProcessorRig rig;
    CommonProcessor& processor = *rig.processor;
    std::vector<int> handedOver;
    std::vector<int> lost;
    std::vector<std::size_t> sysExSizes;
    const auto process = [&](int number, std::size_t sysExBytes) {
        const auto block = NumberedBlock(number, sysExBytes);
        const std::uint64_t before = processor.lostBlocks();
        EXPECT_EQ(Process(processor, block), block) << "block " << number;
        (processor.lostBlocks() == before ? handedOver : lost).push_back(number);
        sysExSizes.push_back(sysExBytes);
    };
    int number = 0;
    while (processor.lostBlocks() == 0 && number < 120)
        process(number++, 50000);
    ASSERT_EQ(lost, std::vector<int>{number - 1}) << "the hand-over holds megabytes";
    // What is left takes a middle-sized block, not two; a small one after them.
    process(number++, 50000);
    process(number++, 20000);
    process(number++, 20000);
    process(number++, 10);
    ASSERT_EQ(lost, (std::vector<int>{number - 5, number - 4, number - 2}));
    ASSERT_EQ(handedOver.back(), number - 1);

    processor.catchUp();
    const auto copy = CaptureOf(processor).getTimeOrderedCopy();
    std::vector<int> controllers;
    for (const auto& element : copy.stream.filteredStream)
        controllers.push_back(element.message.get<sp::ControlChange>().value);
    EXPECT_EQ(controllers, handedOver);
    ASSERT_GT(copy.lengthInSamples, number * BlockLength) << "the blocks fit in the circle";
    for (std::size_t k = 1; k < copy.stream.filteredStream.size(); ++k) {
        const auto& first = copy.stream.filteredStream.front();
        const auto& element = copy.stream.filteredStream[k];
        const std::int64_t apart = (static_cast<std::int64_t>(element.time.sampleIndex) -
                                    first.time.sampleIndex + copy.lengthInSamples) %
                                   copy.lengthInSamples;
        EXPECT_EQ(apart, static_cast<std::int64_t>(handedOver[k] - handedOver[0]) * BlockLength)
            << "block " << handedOver[k];
    }
    std::vector<int> sysExes;
    for (const auto& element : copy.other.rawSysEx) {
        const auto& bytes = element.message;
        ASSERT_GE(bytes.size(), 2u);
        const int which = bytes[1];
        sysExes.push_back(which);
        // The payload without its F0 and F7.
        EXPECT_EQ(bytes.size() + 2, sysExSizes[static_cast<std::size_t>(which)]) << "SysEx " << which;
        bool intact = bytes[0] == 0x7D;
        for (std::size_t i = 2; intact && i < bytes.size(); ++i)
            intact = bytes[i] == static_cast<std::uint8_t>((static_cast<std::size_t>(which) + i - 2) % 128);
        EXPECT_TRUE(intact) << "SysEx " << which;
    }
    EXPECT_EQ(sysExes, handedOver);
}

// A reader holds the capture while the road records a block: the road keeps the block back,
// and catching up waits for the reader rather than leaving it kept back, so that what follows
// (a save) finds it in the capture.
TEST(ProcessorHandOver, CatchingUpWaitsForAReaderOfTheCapture) {
    ProcessorRig rig;
    CommonProcessor& processor = *rig.processor;
    std::atomic<bool> held{false};
    std::atomic<bool> caughtUp{false};
    std::thread reader([&] {
        const sp::ElementBuffer::Hold lock = CaptureOf(processor).hold();
        held = true;
        // Until catching up waits for the capture ahead of readers, or has returned without it;
        // a wait of another kind has the capture once a hung test's time is up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (CaptureOf(processor).writersWaiting() == 0 && !caughtUp.load() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    });
    while (!held.load())
        std::this_thread::yield();
    Process(processor, {{5, {0xB0, 22, 77}}});
    processor.catchUp();
    caughtUp = true;
    reader.join();
    const auto copy = CaptureOf(processor).getTimeOrderedCopy();
    ASSERT_EQ(copy.stream.filteredStream.size(), 1u);
    EXPECT_EQ(copy.stream.filteredStream[0].message.get<sp::ControlChange>().value, 77);
}

// A host saves right after a block: the save holds what the block brought, the road thread
// having had no time to record it.
TEST(ProcessorHandOver, AStateSavedRightAfterABlockHoldsIt) {
    auto processor = RunningProcessor();
    PumpPendingMessages();
    juce::MemoryBlock before;
    processor->getStateInformation(before);
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE("block " + std::to_string(k));
        Process(*processor, {{k, {0x90, static_cast<std::uint8_t>(40 + k), 100}},
                             {k + 9, {0xB0, 21, static_cast<std::uint8_t>(k)}}});
        juce::MemoryBlock saved;
        processor->getStateInformation(saved);
        EXPECT_NE(saved.toString(), before.toString()) << "the block changed the capture";
        processor->catchUp();
        juce::MemoryBlock again;
        processor->getStateInformation(again);
        EXPECT_EQ(saved.toString(), again.toString()) << "nothing was left to record";
        before = again;
    }
}

/// A step of a session: a block, or a switch the host sets between blocks.
struct Step {
    std::vector<HostEvent> block;
    const char* parameter = nullptr;
};

Step Sets(const char* parameter) {
    return {{}, parameter};
}

/// Runs the steps, each at once after the other, as a host does.
void RunSteps(CommonProcessor& processor, const std::vector<Step>& steps, ProcessorRig* rig = nullptr) {
    for (const Step& step : steps) {
        if (step.parameter != nullptr)
            HostSets(processor, step.parameter, 1.0f);
        else if (rig != nullptr)
            rig->block(step.block);
        else
            Process(processor, step.block);
    }
}

// A switch the host sets between two blocks acts on the later block, whenever the road thread
// records them: the capture is the one that recording each block on the spot gives.
TEST(ProcessorHandOver, ASwitchSetBetweenBlocksActsOnTheBlocksAfterIt) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        /// The elements of the settled capture.
        std::size_t elements;
    };
    const std::vector<Case> cases = {
        // The note held into the pause is closed at the paused block's start.
        {"pause", {{{{10, {0x90, 60, 100}}, {20, {0xB0, 7, 1}}}}, Sets("Pause"), {{{5, {0xB0, 7, 2}}}}}, 2},
        // The controller came before the wait: the capture wakes on the note.
        {"wait",
         {{{{5, {0xB0, 7, 1}}}}, Sets("Wait"), {{}}, {{{100, {0x90, 60, 100}}, {200, {0x80, 60, 0}}}}},
         1},
        // The block before the clear goes with it; the release of its note ends nothing.
        {"clear",
         {{{{10, {0xB0, 7, 1}}, {20, {0x90, 60, 100}}}},
          Sets("Clear"),
          {{{20, {0xB0, 7, 2}}, {30, {0x80, 60, 0}}}}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessorRig rig;
        RunSteps(*rig.processor, c.steps, &rig);
        const Lines settled = CaptureLines(*rig.processor);
        ASSERT_EQ(settled.size(), c.elements + 1) << ::testing::PrintToString(settled);
        for (int run = 0; run < 20; ++run) {
            auto running = RunningProcessor();
            RunSteps(*running, c.steps);
            running->catchUp();
            ASSERT_EQ(CaptureLines(*running), settled) << "run " << run;
        }
    }
}

// The select switch, the log and the display's paused flag follow the block the way the
// capture does: a session of switches set between blocks, on the spot and through the road
// thread, leaves the same capture and the same switches.
TEST(ProcessorHandOver, ASessionOfSwitchesGivesTheCaptureOfTheSpot) {
    const auto blocks = PlayedBlocks(20261216u, 60);
    std::vector<Step> steps;
    const char* const switches[] = {"Pause", "Wait", "Clear", "Pause"};
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        steps.push_back({blocks[k], nullptr});
        if (k % 7 == 3)
            steps.push_back(Sets(switches[(k / 7) % 4]));
    }
    ProcessorRig rig;
    RunSteps(*rig.processor, steps, &rig);
    const Lines settled = CaptureLines(*rig.processor);
    for (int run = 0; run < 10; ++run) {
        auto running = RunningProcessor();
        RunSteps(*running, steps);
        running->catchUp();
        ASSERT_EQ(CaptureLines(*running), settled) << "run " << run;
        const auto& capture = running->controller().dataModel.project.currentElement;
        const auto& spot = rig.processor->controller().dataModel.project.currentElement;
        EXPECT_EQ(capture.paused.value.load(), spot.paused.value.load());
        EXPECT_EQ(capture.wait.value.load(), spot.wait.value.load());
    }
}

/// A processor rendering offline, as a host bouncing a track drives it: dense blocks of 64
/// samples (8 controllers and a SysEx of 500 bytes) back to back, into a 60 second capture.
struct OfflineRender {
    static constexpr int Length = 64;
    std::unique_ptr<CommonProcessor> processor = RunningProcessor();
    std::vector<std::uint8_t> sysEx;
    juce::AudioBuffer<float> audio{2, Length};
    std::atomic<int> rendered{0};

    OfflineRender() {
        processor->setNonRealtime(true);
        processor->prepareToPlay(48000.0, Length);
        auto& seconds = processor->controller().dataModel.setup.bufferSizeSeconds;
        seconds.value = 60;
        seconds.action();
        sysEx = {0xF0, 0x7D};
        sysEx.resize(499, 0x11);
        sysEx.push_back(0xF7);
    }
    void block() {
        const int number = rendered.load();
        juce::MidiBuffer midi;
        for (int c = 0; c < 8; ++c) {
            const std::uint8_t cc[] = {0xB0, static_cast<std::uint8_t>(c),
                                       static_cast<std::uint8_t>(number % 128)};
            midi.addEvent(cc, 3, c * 8);
        }
        midi.addEvent(sysEx.data(), static_cast<int>(sysEx.size()), 60);
        audio.clear();
        processor->processBlock(audio, midi);
        rendered = number + 1;
    }
};

// A host bouncing a track calls processBlock back to back, far faster than real time: nothing
// may be lost, however far the recording falls behind.
TEST(ProcessorHandOver, AnOfflineRenderLosesNothing) {
    OfflineRender render;
    constexpr int Blocks = 30000;
    while (render.rendered < Blocks)
        render.block();
    render.processor->catchUp();
    EXPECT_EQ(render.processor->lostBlocks(), 0u);
    const auto copy = CaptureOf(*render.processor).getTimeOrderedCopy();
    ASSERT_GT(copy.lengthInSamples, Blocks * OfflineRender::Length) << "the render fits in the circle";
    EXPECT_EQ(copy.stream.filteredStream.size(), static_cast<std::size_t>(Blocks) * 8);
    EXPECT_EQ(copy.other.rawSysEx.size(), static_cast<std::size_t>(Blocks));
}

// A host saves from another thread during the render: the render goes on until the save has
// returned, so a save that waited for the render's end would never return (the render stops at
// a count far beyond any save's work, for a failing run to end). The save holds every block
// rendered before it began.
TEST(ProcessorHandOver, ASaveDuringAnOfflineRenderDoesNotWaitForItsEnd) {
    OfflineRender render;
    while (render.rendered < 15000)
        render.block();
    std::atomic<bool> saved{false};
    std::atomic<int> renderedBeforeSave{0};
    std::string text;
    std::thread host([&] {
        renderedBeforeSave = render.rendered.load();
        juce::MemoryBlock state;
        render.processor->getStateInformation(state);
        text = state.toString().toStdString();
        saved = true;
    });
    while (!saved.load() && render.rendered < 3000000)
        render.block();
    const bool savedDuringTheRender = saved.load();
    host.join();
    EXPECT_TRUE(savedDuringTheRender) << "the save waited for the render's end";
    EXPECT_EQ(render.processor->lostBlocks(), 0u);
    EXPECT_GT(text.size(), static_cast<std::size_t>(renderedBeforeSave.load()) * 500);
}

// An instance nobody feeds lets its road thread sleep; the first block wakes it, and the capture
// follows without anyone catching up.
TEST(ProcessorHandOver, AnIdleRoadThreadSleepsAndTheNextBlockWakesIt) {
    auto processor = RunningProcessor();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(PumpMessagesUntil([&] { return processor->roadThreadSleeps(); }));
        Process(*processor, {{5, {0xB0, 7, static_cast<std::uint8_t>(round)}}});
        EXPECT_TRUE(PumpMessagesUntil([&] {
            return CaptureOf(*processor).getTimeOrderedCopy().stream.filteredStream.size() == round + 1u;
        }));
    }
}

// An event a host places past its block's end passes in the block that holds its time, and is
// recorded there, ahead of that block's own events of its time.
TEST(ProcessorHandOver, AnEventPastTheBlocksEndIsRecordedWhereItPasses) {
    ProcessorRig rig;
    EXPECT_EQ(
        rig.block({{10, {0xB0, 7, 1}}, {BlockLength + 88, {0xB0, 7, 2}}, {3 * BlockLength, {0xB0, 7, 3}}}),
        (std::vector<HostEvent>{{10, {0xB0, 7, 1}}}));
    EXPECT_EQ(rig.block({{88, {0xB0, 7, 4}}, {90, {0xB0, 7, 5}}}),
              (std::vector<HostEvent>{{88, {0xB0, 7, 2}}, {88, {0xB0, 7, 4}}, {90, {0xB0, 7, 5}}}));
    EXPECT_EQ(rig.block({}), std::vector<HostEvent>{});
    EXPECT_EQ(rig.block({{0, {0xB0, 7, 6}}}), (std::vector<HostEvent>{{0, {0xB0, 7, 3}}, {0, {0xB0, 7, 6}}}));
    const auto copy = CaptureOf(*rig.processor).getTimeOrderedCopy();
    // Times from the first element, which came 10 samples into the first block.
    std::vector<std::pair<int, int>> recorded;
    for (const auto& element : copy.stream.filteredStream)
        recorded.push_back(
            {element.time.sampleIndex - copy.stream.filteredStream.front().time.sampleIndex + 10,
             element.message.get<sp::ControlChange>().value});
    const std::vector<std::pair<int, int>> expected = {{10, 1},
                                                       {BlockLength + 88, 2},
                                                       {BlockLength + 88, 4},
                                                       {BlockLength + 90, 5},
                                                       {3 * BlockLength, 3},
                                                       {3 * BlockLength, 6}};
    EXPECT_EQ(recorded, expected);
}

/// A host's transport as a play head gives it, block by block: while it plays, the position
/// moves with every block at the tempo, rounded to the host's ticks (a 1920th of a beat), and
/// goes back to the loop's start at its end. Without a play head until the session gives one.
struct HostClock : FakePlayHead {
    bool given = false;
    bool playing = false;
    double bpm = 120.0;
    double ppq = 0.0;
    int numerator = 4;
    double loopStart = 0.0;
    double loopEnd = 0.0;

    /// What the play head answers for the next block.
    void show() {
        if (!given) {
            position.reset();
            return;
        }
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying(playing);
        info.setBpm(bpm);
        info.setPpqPosition(std::round(ppq * 1920.0) / 1920.0);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature{numerator, 4});
        position = info;
    }
    /// The block of length samples went by.
    void advance(int length) {
        if (!playing)
            return;
        ppq += length / 48000.0 * bpm / 60.0;
        if (loopEnd > loopStart && ppq >= loopEnd)
            ppq = loopStart + (ppq - loopEnd);
    }
};

/// A step of a host's session in which most blocks bring nothing: blocks, runs of empty blocks,
/// switches, the transport, a tap and a save, each done to the processors alike.
struct QuietStep {
    enum Kind {
        Block,
        Empty,
        Set,
        Play,
        Stop,
        Jump,
        Tempo,
        Loop,
        Signature,
        NoPlayHead,
        HostSync,
        HostTempo,
        Log,
        Tap,
        Save
    } kind;
    std::vector<HostEvent> events;
    int count = 0;
    const char* parameter = nullptr;
    int length = BlockLength;
    /// The parameter's value, a switch (0 or 1), the position, the tempo, the loop's start or the
    /// signature's numerator.
    double value = 1.0;
    double loopEnd = 0.0;
};

QuietStep Quiet(QuietStep::Kind kind, double value = 1.0, double loopEnd = 0.0) {
    QuietStep step{kind, {}};
    step.value = value;
    step.loopEnd = loopEnd;
    return step;
}
QuietStep QuietBlock(const std::vector<HostEvent>& events, int length = BlockLength) {
    QuietStep step{QuietStep::Block, events};
    step.length = length;
    return step;
}
QuietStep QuietBlocks(int count, int length = BlockLength) {
    QuietStep step{QuietStep::Empty, {}};
    step.count = count;
    step.length = length;
    return step;
}
QuietStep QuietSet(const char* parameter, double value = 1.0) {
    QuietStep step{QuietStep::Set, {}};
    step.parameter = parameter;
    step.value = value;
    return step;
}

/// The step as a line, for a failing session to be read back.
std::string Describe(const QuietStep& step) {
    static const char* const names[] = {"block",     "empty",      "set",  "play",      "stop",
                                        "jump",      "tempo",      "loop", "signature", "no play head",
                                        "host sync", "host tempo", "log",  "tap",       "save"};
    std::string text = names[step.kind];
    if (step.kind == QuietStep::Block || step.kind == QuietStep::Empty)
        text += " " + std::to_string(step.count) + " x " + std::to_string(step.length) + " samples";
    for (const HostEvent& event : step.events) {
        text += " [" + std::to_string(event.offset);
        for (std::size_t i = 0; i < std::min<std::size_t>(event.bytes.size(), 4); ++i)
            text += " " + std::to_string(event.bytes[i]);
        text += event.bytes.size() > 4 ? " ...]" : "]";
    }
    if (step.parameter != nullptr)
        text += std::string(" ") + step.parameter;
    if (step.kind != QuietStep::Block && step.kind != QuietStep::Empty && step.kind != QuietStep::Save)
        text += " " + std::to_string(step.value);
    if (step.kind == QuietStep::Loop)
        text += " to " + std::to_string(step.loopEnd);
    return text;
}

/// One block through the processor with the play head at the clock's position, which moves on.
void ClockedBlock(CommonProcessor& processor, HostClock& clock, const std::vector<HostEvent>& events,
                  int length) {
    clock.show();
    Process(processor, events, length);
    clock.advance(length);
}

void RunQuietStep(CommonProcessor& processor, HostClock& clock, const QuietStep& step) {
    auto& grid = processor.controller().dataModel.project.gridSetup;
    switch (step.kind) {
    case QuietStep::Block:
        ClockedBlock(processor, clock, step.events, step.length);
        break;
    case QuietStep::Empty:
        for (int k = 0; k < step.count; ++k)
            ClockedBlock(processor, clock, {}, step.length);
        break;
    case QuietStep::Set:
        HostSets(processor, step.parameter, static_cast<float>(step.value));
        break;
    case QuietStep::Play:
    case QuietStep::Stop:
        clock.given = true;
        clock.playing = step.kind == QuietStep::Play;
        break;
    case QuietStep::Jump:
        clock.ppq = step.value;
        break;
    case QuietStep::Tempo:
        clock.bpm = step.value;
        break;
    case QuietStep::Loop:
        clock.loopStart = step.value;
        clock.loopEnd = step.loopEnd;
        break;
    case QuietStep::Signature:
        clock.numerator = static_cast<int>(step.value);
        break;
    case QuietStep::NoPlayHead:
        clock.given = false;
        break;
    case QuietStep::HostSync:
        grid.hostSync.value.store(step.value != 0.0);
        break;
    case QuietStep::HostTempo:
        grid.hostTempo.value.store(step.value != 0.0);
        break;
    case QuietStep::Log:
        processor.controller().dataModel.log.value.store(step.value != 0.0);
        break;
    case QuietStep::Tap:
        // Taken by the next block processed, however late the road records it.
        grid.tapRequest.value.store(true);
        break;
    case QuietStep::Save:
        break;
    }
}

std::string SavedState(CommonProcessor& processor) {
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return state.toString().toStdString();
}

/// What the host's transport left the controller with: the play state, the tempo, the position
/// word, and the tempo the grid is drawn with.
std::string TransportOf(CommonProcessor& processor) {
    auto& transport = processor.controller().getMutableHostTransport();
    return std::to_string(transport.isPlaying.value.load()) + " " +
           std::to_string(transport.time.load().bpm) + " " + std::to_string(transport.position.load()) + " " +
           std::to_string(processor.controller().dataModel.project.gridSetup.tempo.load());
}

/// Runs the session through a processor that records each block on the spot as it comes
/// (offline) and one that runs as in a host, its road thread running, both with a 10 second
/// capture: every save, the capture, the transport and the tap tempo must be the same. False, with
/// the failures reported, where they differ.
bool RunsAsOnTheSpot(const std::vector<QuietStep>& steps) {
    auto spot = RunningProcessor();
    spot->setNonRealtime(true);
    auto running = RunningProcessor();
    HostClock spotClock;
    HostClock runningClock;
    spot->setPlayHead(&spotClock);
    running->setPlayHead(&runningClock);
    for (CommonProcessor* processor : {spot.get(), running.get()}) {
        auto& seconds = processor->controller().dataModel.setup.bufferSizeSeconds;
        seconds.value = 10;
        seconds.action();
    }
    bool same = true;
    int saves = 0;
    for (const QuietStep& step : steps) {
        RunQuietStep(*spot, spotClock, step);
        RunQuietStep(*running, runningClock, step);
        if (step.kind == QuietStep::Save) {
            const std::string saved = SavedState(*running);
            const std::string expected = SavedState(*spot);
            EXPECT_EQ(saved, expected) << "save " << saves;
            EXPECT_EQ(TransportOf(*running), TransportOf(*spot)) << "save " << saves;
            same = same && saved == expected && TransportOf(*running) == TransportOf(*spot);
            ++saves;
        }
    }
    running->catchUp();
    spot->catchUp();
    const Lines captured = CaptureLines(*running);
    const Lines expected = CaptureLines(*spot);
    EXPECT_EQ(captured, expected);
    EXPECT_EQ(TransportOf(*running), TransportOf(*spot));
    // The tap tempo counts samples block by block.
    const auto& taps = running->controller().getGridSetupViewController().tapTempo;
    const auto& spotTaps = spot->controller().getGridSetupViewController().tapTempo;
    EXPECT_EQ(taps.bpm, spotTaps.bpm);
    EXPECT_EQ(taps.intervals, spotTaps.intervals);
    const auto& capture = running->controller().dataModel.project.currentElement;
    const auto& spotCapture = spot->controller().dataModel.project.currentElement;
    EXPECT_EQ(capture.paused.value.load(), spotCapture.paused.value.load());
    EXPECT_EQ(capture.wait.value.load(), spotCapture.wait.value.load());
    same = same && captured == expected && TransportOf(*running) == TransportOf(*spot) &&
           taps.bpm == spotTaps.bpm && taps.intervals == spotTaps.intervals &&
           capture.paused.value.load() == spotCapture.paused.value.load() &&
           capture.wait.value.load() == spotCapture.wait.value.load();
    running->setPlayHead(nullptr);
    spot->setPlayHead(nullptr);
    return same;
}

// A host that runs its engine hands over blocks that bring nothing but time; however the road
// records them, the capture, the grid's tap tempo, the host's transport and every save are those
// of a processor that records each block on the spot as it comes (offline): switches set in a
// silence act where they were set, a note held through a silence longer than the capture keeps its
// start at the window's, host playback that starts after a silence clears there, a playing host's
// position is the last block's wherever it moved.
TEST(ProcessorHandOver, BlocksOfOnlyTimeRecordAsEveryBlockOnTheSpot) {
    using S = QuietStep;
    const std::vector<HostEvent> note{{10, {0x90, 60, 100}}, {30, {0xB0, 7, 1}}};
    const std::vector<HostEvent> release{{40, {0x80, 60, 0}}, {50, {0xB0, 7, 2}}};
    const std::vector<HostEvent> controller{{20, {0xB0, 8, 3}}};
    const QuietStep wake = QuietBlock({{0, {0x90, 0x3D, 0x6F}}}, 0);
    struct Case {
        const char* name;
        std::vector<QuietStep> steps;
    };
    const std::vector<Case> cases = {
        {"held through a silence longer than the capture",
         {QuietBlock(note), QuietBlocks(1200), Quiet(S::Save), QuietBlock(release), QuietBlocks(30),
          Quiet(S::Save)}},
        {"switches in a silence",
         {QuietBlock(note), QuietBlocks(50), QuietSet("Pause"), QuietBlocks(50), Quiet(S::Save),
          QuietSet("Wait"), QuietBlocks(50), QuietBlock(controller), QuietBlocks(50), QuietSet("Clear"),
          QuietBlocks(50), QuietBlock(release), QuietBlocks(20), Quiet(S::Save)}},
        {"host playback in a silence, host sync on",
         {Quiet(S::HostSync), Quiet(S::Stop), QuietBlock(note), QuietBlocks(60), Quiet(S::Play),
          QuietBlocks(60), Quiet(S::Save), Quiet(S::Stop), QuietBlocks(60), QuietBlock(controller),
          QuietBlocks(60), Quiet(S::Play), QuietBlocks(10), QuietBlock(release), Quiet(S::Save)}},
        {"a playing host's position moves, loops back and jumps, host sync off",
         {Quiet(S::Play), QuietBlock(note), QuietBlocks(100), Quiet(S::Save), Quiet(S::Loop, 4.0, 12.0),
          QuietBlocks(300), Quiet(S::Save), Quiet(S::Loop, 0.0, 0.0), Quiet(S::Jump, 101.5), QuietBlocks(40),
          QuietBlock(controller), QuietBlocks(40), Quiet(S::Jump, 0.0), QuietBlocks(1), Quiet(S::Save),
          QuietBlocks(30), Quiet(S::Stop), QuietBlocks(30), Quiet(S::Save)}},
        {"a playing host's tempo and signature change, host sync and host tempo on",
         {Quiet(S::HostSync), Quiet(S::HostTempo), Quiet(S::Play), QuietBlock(note), QuietBlocks(50),
          Quiet(S::Tempo, 90.0), QuietBlocks(50), Quiet(S::Save), Quiet(S::Signature, 3.0), QuietBlocks(50),
          Quiet(S::Tempo, 137.25), QuietBlocks(20, 300), QuietBlock(release, 77), QuietBlocks(20, 1024),
          Quiet(S::Stop), QuietBlocks(5), Quiet(S::Play), QuietBlocks(60), Quiet(S::Save)}},
        {"a playing host from before its start through 0, host sync on",
         {Quiet(S::HostSync), Quiet(S::Jump, -0.5), Quiet(S::Play), QuietBlock(note), QuietBlocks(40),
          Quiet(S::Save), Quiet(S::NoPlayHead), QuietBlocks(10), Quiet(S::Play), QuietBlocks(10),
          Quiet(S::Save)}},
        {"an event past its block's end due in a silence",
         {QuietBlock({{10, {0xB0, 7, 1}}, {3 * BlockLength + 5, {0xB0, 7, 9}}}), QuietBlocks(10),
          Quiet(S::Save)}},
        {"a pause right after the block that woke a wait",
         {QuietBlock({{394, {0xB0, 7, 0x3B}}}), QuietSet("Pause"), QuietBlocks(20), QuietSet("Wait"), wake,
          QuietSet("Pause"), QuietBlocks(183), Quiet(S::Save)}},
        {"a pause right after the block that woke a wait, then a silence longer than the capture",
         {QuietBlock({{394, {0xB0, 7, 0x3B}}}), QuietSet("Pause"), QuietBlocks(20), QuietSet("Wait"), wake,
          QuietSet("Pause"), QuietBlocks(1200), Quiet(S::Save)}},
        {"a silence right after the block that woke a wait",
         {QuietBlock(controller), QuietSet("Wait"), QuietBlocks(20), wake, QuietBlocks(183), Quiet(S::Save)}},
        {"taps in a silence",
         {QuietBlock(controller), QuietBlocks(40), Quiet(S::Tap), QuietBlocks(47), Quiet(S::Tap),
          QuietBlocks(45), Quiet(S::Tap), QuietBlocks(400), Quiet(S::Save)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunsAsOnTheSpot(c.steps);
    }
}

/// A random host session: blocks of random lengths (calls of no samples among them) with random
/// MIDI, runs of empty blocks (some longer than the capture), the host's switches, the log, the
/// transport playing, stopping, jumping, looping and changing tempo and signature, saves. Waits,
/// the blocks that wake them and the pauses right after them come often.
std::vector<QuietStep> RandomSession(std::uint32_t seed) {
    std::mt19937 rng(seed);
    const auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
    const auto length = [&] {
        switch (below(6)) {
        case 0:
            return 0;
        case 1:
            return 1 + below(1024);
        default:
            return BlockLength;
        }
    };
    std::set<int> sounding;
    const auto events = [&](int samples) {
        std::vector<HostEvent> block;
        std::vector<int> offsets(static_cast<std::size_t>(1 + below(3)));
        for (int& offset : offsets)
            offset = samples == 0 ? 0 : below(samples + (chance(10) ? samples : 0));
        std::sort(offsets.begin(), offsets.end());
        for (const int offset : offsets) {
            switch (below(5)) {
            case 0:
            case 1: {
                const int pitch = 55 + below(8);
                const bool on = sounding.insert(pitch).second;
                if (!on)
                    sounding.erase(pitch);
                block.push_back(
                    {offset,
                     {static_cast<std::uint8_t>(on ? 0x90 : 0x80), static_cast<std::uint8_t>(pitch),
                      static_cast<std::uint8_t>(on ? 1 + below(127) : 0)}});
                break;
            }
            case 2:
                block.push_back(
                    {offset,
                     {0xB0, static_cast<std::uint8_t>(below(8)), static_cast<std::uint8_t>(below(128))}});
                break;
            case 3:
                block.push_back({offset, {static_cast<std::uint8_t>(chance(50) ? 0xF8 : 0xFE)}});
                break;
            default:
                block.push_back({offset, {0xF0, 0x7D, static_cast<std::uint8_t>(below(128)), 0xF7}});
                break;
            }
        }
        return block;
    };
    const auto silence = [&] {
        const int r = below(10);
        return r < 6 ? 1 + below(30) : r < 9 ? 30 + below(300) : 900 + below(400);
    };
    std::vector<QuietStep> steps;
    if (chance(50))
        steps.push_back(Quiet(QuietStep::HostTempo));
    const int count = 6 + below(24);
    for (int k = 0; k < count; ++k) {
        switch (below(16)) {
        case 0:
        case 1: {
            const int samples = length();
            steps.push_back(QuietBlock(events(samples), samples));
            break;
        }
        case 2:
        case 3:
            steps.push_back(QuietBlocks(silence(), chance(80) ? BlockLength : 1 + below(1024)));
            break;
        case 4: {
            // A wait, the block that wakes it, maybe a pause at once, and a silence.
            steps.push_back(QuietSet("Wait"));
            if (chance(50))
                steps.push_back(QuietBlocks(1 + below(20)));
            const int samples = chance(50) ? 0 : length();
            steps.push_back(QuietBlock(events(samples), samples));
            if (chance(70))
                steps.push_back(QuietSet("Pause", chance(80) ? 1.0 : 0.0));
            steps.push_back(QuietBlocks(silence()));
            break;
        }
        case 5:
            steps.push_back(QuietSet("Pause", chance(60) ? 1.0 : 0.0));
            break;
        case 6:
            steps.push_back(QuietSet("Wait", chance(70) ? 1.0 : 0.0));
            break;
        case 7:
            steps.push_back(QuietSet("Clear"));
            break;
        case 8:
            // Whether the grid follows the host's tempo is read as the road records a block, not
            // as the block came: it is set before the session only.
            steps.push_back(Quiet(QuietStep::HostSync, below(2)));
            break;
        case 9:
            steps.push_back(Quiet(QuietStep::Log, below(2)));
            break;
        case 10:
            steps.push_back(Quiet(chance(65) ? QuietStep::Play : QuietStep::Stop));
            break;
        case 11:
            steps.push_back(Quiet(QuietStep::Jump, below(64) / 4.0 - 1.0));
            break;
        case 12: {
            const double start = below(16);
            steps.push_back(Quiet(QuietStep::Loop, start, chance(80) ? start + 1 + below(8) : 0.0));
            break;
        }
        case 13:
            if (chance(70))
                steps.push_back(Quiet(QuietStep::Tempo, 60 + below(120) + below(4) / 4.0));
            else
                steps.push_back(Quiet(QuietStep::Signature, 2 + below(6)));
            break;
        case 14:
            steps.push_back(Quiet(chance(85) ? QuietStep::Save : QuietStep::NoPlayHead));
            break;
        default:
            steps.push_back(QuietBlocks(silence()));
            break;
        }
    }
    steps.push_back(Quiet(QuietStep::Save));
    return steps;
}

// Random host sessions through a processor that runs as in a host and one that records each
// block on the spot end the same.
TEST(ProcessorHandOver, RandomSessionsRecordAsEveryBlockOnTheSpot) {
#ifdef __SANITIZE_THREAD__
    // Each session takes some 30 times as long under the thread sanitizer, which looks at how the
    // threads meet: a few of them show that.
    constexpr int Sessions = 30;
#else
    constexpr int Sessions = 200;
#endif
    for (int n = 0; n < Sessions; ++n) {
        const std::uint32_t seed = 20261216u + static_cast<std::uint32_t>(n);
        const auto steps = RandomSession(seed);
        std::string program;
        for (const QuietStep& step : steps)
            program += "\n  " + Describe(step);
        SCOPED_TRACE("session " + std::to_string(seed) + ":" + program);
        ASSERT_TRUE(RunsAsOnTheSpot(steps));
    }
}

// A playing host's blocks that bring nothing but time go on from the last one handed over and
// are not handed over, host sync on or off: only a block with MIDI, a start, a stop, a jump, a
// loop, a change of tempo or of signature is. The road thread sleeps through the rest.
TEST(ProcessorHandOver, APlayingHostsBlocksOfOnlyTimeAreNotHandedOver) {
    for (const bool hostSync : {false, true}) {
        SCOPED_TRACE(hostSync ? "host sync on" : "host sync off");
        auto processor = RunningProcessor();
        processor->controller().dataModel.project.gridSetup.hostSync.value.store(hostSync);
        HostClock clock;
        clock.given = true;
        clock.playing = true;
        clock.ppq = 3.0;
        processor->setPlayHead(&clock);
        const auto blocks = [&](int count) {
            for (int k = 0; k < count; ++k)
                ClockedBlock(*processor, clock, {}, BlockLength);
        };
        ClockedBlock(*processor, clock, {{5, {0xB0, 7, 1}}}, BlockLength);
        ASSERT_TRUE(PumpMessagesUntil([&] { return processor->roadThreadSleeps(); }));
        const std::uint64_t first = processor->handedOverBlocks();
        blocks(300);
        EXPECT_EQ(processor->handedOverBlocks(), first) << "the position moved with the tempo";
        EXPECT_TRUE(processor->roadThreadSleeps());
        struct Change {
            const char* what;
            std::function<void()> change;
        };
        const double step = BlockLength / 48000.0 * 2.0;
        const std::vector<Change> changes = {
            {"a jump", [&] { clock.ppq = 50.0; }},
            {"a loop back",
             [&] { clock.loopStart = clock.ppq - 8.0, clock.loopEnd = clock.ppq + 10.5 * step; }},
            {"a tempo, the loop off", [&] { clock.bpm = 90.0, clock.loopEnd = 0.0; }},
            {"a signature", [&] { clock.numerator = 3; }},
            {"a stop", [&] { clock.playing = false; }},
            {"a start", [&] { clock.playing = true; }},
            {"a block with MIDI",
             [&] {
                 ClockedBlock(*processor, clock, {{9, {0xB0, 7, 2}}}, BlockLength);
             }},
        };
        for (const Change& c : changes) {
            SCOPED_TRACE(c.what);
            const std::uint64_t before = processor->handedOverBlocks();
            c.change();
            blocks(100);
            EXPECT_EQ(processor->handedOverBlocks(), before + 1);
        }
        processor->catchUp();
        processor->setPlayHead(nullptr);
    }
}

// A message now and then into an instance with no editor costs recording it: the road thread
// records the block, takes one more look and sleeps, with no polling after it.
TEST(ProcessorHandOver, AMessageNowAndThenCostsTheRoadThreadOnePass) {
    auto processor = RunningProcessor();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(PumpMessagesUntil([&] { return processor->roadThreadSleeps(); }));
        const std::uint64_t passes = processor->roadThreadPasses();
        Process(*processor, {{5, {0xB0, 7, static_cast<std::uint8_t>(round)}}});
        for (int k = 0; k < 50; ++k)
            Process(*processor, {});
        // Asleep again once it has recorded the message: its flag is set before its last look.
        ASSERT_TRUE(PumpMessagesUntil([&] {
            return processor->roadThreadSleeps() && processor->handedOverBytes() == 0 &&
                   CaptureOf(*processor).getTimeOrderedCopy().stream.filteredStream.size() == round + 1u;
        }));
        EXPECT_LE(processor->roadThreadPasses() - passes, 2u);
    }
}

// Once the road thread sleeps, empty blocks at a host's pace leave it asleep: their time is
// recorded when something needs it, and the capture's length shows it then.
TEST(ProcessorHandOver, EmptyBlocksLeaveAnIdleRoadThreadAsleep) {
    auto processor = RunningProcessor();
    Process(*processor, {{5, {0xB0, 7, 1}}});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(PumpMessagesUntil([&] { return processor->roadThreadSleeps(); }));
        for (int k = 0; k < 200; ++k) {
            Process(*processor, {});
            ASSERT_TRUE(processor->roadThreadSleeps()) << "block " << k;
        }
    }
    processor->catchUp();
    EXPECT_EQ(CaptureOf(*processor).getTimeOrderedCopy().stream.filteredStream.size(), 1u);
    EXPECT_EQ(processor->elapsedSamples(), 601u * BlockLength);
}

// An editor opened after a silence shows the capture with the silence's time recorded, without
// a block or a save to ask for it.
TEST(ProcessorHandOver, AnEditorOpenedAfterASilenceFindsItsTimeRecorded) {
    auto spot = RunningProcessor();
    spot->setNonRealtime(true);
    auto running = RunningProcessor();
    for (CommonProcessor* processor : {spot.get(), running.get()}) {
        Process(*processor, {{10, {0x90, 60, 100}}, {30, {0xB0, 7, 1}}});
        for (int k = 0; k < 300; ++k)
            Process(*processor, {});
    }
    const Lines expected = CaptureLines(*spot);
    std::unique_ptr<juce::AudioProcessorEditor> editor(running->createEditor());
    editor->setVisible(true);
    editor->addToDesktop(0);
    Lines shown;
    EXPECT_TRUE(PumpMessagesUntil([&] {
        shown = CaptureLines(*running);
        return shown == expected;
    }));
    EXPECT_EQ(shown, expected);
    editor.reset();
}

/// A running processor whose hand-over a reader keeps full: the road thread waits for the
/// capture, which the reader holds, and blocks of 50 kB fill the ring until one is lost.
struct FullHandOver {
    std::unique_ptr<CommonProcessor> processor = RunningProcessor();
    std::optional<sp::ElementBuffer::Hold> reader;

    FullHandOver() {
        Process(*processor, {{5, {0xB0, 7, 1}}});
        processor->catchUp();
        reader.emplace(CaptureOf(*processor).hold());
        for (int number = 0; processor->lostBlocks() == 0 && number < 1000; ++number)
            Process(*processor, NumberedBlock(number % 100, 50000));
    }
    /// The reader lets go and the road thread records what it holds.
    void release() {
        reader.reset();
        processor->catchUp();
    }
};

// The user taps while a reader keeps the road thread waiting: each tap lies at the block the
// host processed after it, however late the road records the blocks, and the tempo is the one
// tapped.
TEST(ProcessorHandOver, ATapLiesAtItsBlockHoweverLateTheRoadRecordsIt) {
    auto processor = RunningProcessor();
    auto& bar = processor->controller().viewModel.gridSetup;
    const auto& grid = processor->controller().dataModel.project.gridSetup;
    Process(*processor, {{5, {0xB0, 7, 1}}});
    processor->catchUp();
    constexpr int Apart = 40; // blocks of 512 at 48 kHz between taps: 140.625 BPM
    {
        const sp::ElementBuffer::Hold reader = CaptureOf(*processor).hold();
        // A block the road cannot put in the capture: it waits for the reader.
        Process(*processor, {{5, {0xB0, 7, 2}}});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (CaptureOf(*processor).writersWaiting() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_GT(CaptureOf(*processor).writersWaiting(), 0);
        for (int tap = 0; tap < 3; ++tap) {
            bar.tapButton.hitDown.action();
            for (int k = 0; k < Apart; ++k)
                Process(*processor, {});
        }
    }
    processor->catchUp();
    EXPECT_EQ(processor->controller().getGridSetupViewController().tapTempo.count, 3u);
    EXPECT_NEAR(grid.localTempo.load(), 60.0 * 48000.0 / (Apart * BlockLength), 0.01);
    EXPECT_TRUE(PumpMessagesUntil([&] { return bar.tapButton.name == "3" && !bar.tapButton.value.value; }));
}

// What a block takes from the switches (a clear, a wake) is not lost with the block when the
// hand-over has no room for it: the next block that gets in takes it.
TEST(ProcessorHandOver, WhatALostBlockTookGoesWithTheNextOne) {
    struct Case {
        const char* name;
        std::vector<const char*> switches;
    };
    // The clear empties the capture; the wake ended pause and wait when the block came, and the
    // capture starts again with the first block recorded after it.
    const std::vector<Case> cases = {{"clear", {"Clear"}}, {"wake", {"Pause", "Wait"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        [&] {
            FullHandOver full;
            ASSERT_EQ(full.processor->lostBlocks(), 1u);
            for (const char* parameter : c.switches)
                HostSets(*full.processor, parameter, 1.0f);
            Process(*full.processor, NumberedBlock(2, 50000));
            ASSERT_EQ(full.processor->lostBlocks(), 2u);
            const auto& capture = full.processor->controller().dataModel.project.currentElement;
            EXPECT_FALSE(capture.paused.value.load());
            EXPECT_FALSE(capture.wait.value.load());
            full.release();
            Process(*full.processor, {{9, {0xB0, 7, 3}}});
            full.processor->catchUp();
            const auto copy = CaptureOf(*full.processor).getTimeOrderedCopy();
            ASSERT_EQ(copy.stream.filteredStream.size(), 1u)
                << ::testing::PrintToString(CaptureLines(*full.processor));
            EXPECT_EQ(copy.stream.filteredStream[0].message.get<sp::ControlChange>().value, 3);
            EXPECT_TRUE(copy.other.rawSysEx.empty());
        }();
    }
}

// A Clear that a lost block took acts on the first block of an offline render that follows, not
// on the first real-time block after the render, which would empty what the render recorded.
TEST(ProcessorHandOver, AClearLostJustBeforeAnOfflineRenderActsAtItsStart) {
    FullHandOver full;
    CommonProcessor& processor = *full.processor;
    HostSets(processor, "Clear", 1.0f);
    Process(processor, NumberedBlock(2, 50000));
    ASSERT_EQ(processor.lostBlocks(), 2u);
    full.release();
    processor.setNonRealtime(true);
    processor.prepareToPlay(48000.0, BlockLength);
    for (int k = 0; k < 3; ++k)
        Process(processor, {{k, {0xB0, 7, static_cast<std::uint8_t>(10 + k)}}});
    processor.setNonRealtime(false);
    processor.prepareToPlay(48000.0, BlockLength);
    Process(processor, {{4, {0xB0, 7, 20}}});
    processor.catchUp();
    const auto copy = CaptureOf(processor).getTimeOrderedCopy();
    std::vector<int> values;
    for (const auto& element : copy.stream.filteredStream)
        values.push_back(element.message.get<sp::ControlChange>().value);
    EXPECT_EQ(values, (std::vector<int>{10, 11, 12, 20}));
}

// A host that exports offline switches the processor to offline and prepares it between blocks,
// as a VST3 host's set-up does, and may say so again on the audio thread with each block: the
// first block of the export, and the first after it, pass on and are recorded like the rest,
// while the road thread still records what came before.
TEST(ProcessorHandOver, TheFirstBlocksOfAnOfflineExportPassAndAreRecorded) {
    for (const bool behind : {false, true}) {
        SCOPED_TRACE(behind ? "the road behind" : "the road caught up");
        auto processor = RunningProcessor();
        for (int k = 0; k < 20; ++k)
            Process(*processor, {{k, {0xB0, 7, 1}}});
        if (!behind)
            processor->catchUp();
        std::vector<std::vector<HostEvent>> rendered;
        for (int round = 0; round < 2; ++round) {
            processor->releaseResources();
            processor->setNonRealtime(true);
            processor->prepareToPlay(48000.0, BlockLength);
            for (int k = 0; k < 4; ++k) {
                const std::vector<HostEvent> block{{0, {0x90, 60, 100}},
                                                   {5, {0xB0, 9, static_cast<std::uint8_t>(round * 10 + k)}},
                                                   {9, {0x80, 60, 0}}};
                // The VST3 client sets the mode again on the audio thread before each block.
                processor->setNonRealtime(true);
                EXPECT_EQ(Process(*processor, block), block) << "round " << round << " block " << k;
                rendered.push_back(block);
            }
            processor->releaseResources();
            processor->setNonRealtime(false);
            processor->prepareToPlay(48000.0, BlockLength);
            Process(*processor, {});
        }
        processor->catchUp();
        const auto copy = CaptureOf(*processor).getTimeOrderedCopy();
        std::vector<int> values;
        int notes = 0;
        for (const auto& element : copy.stream.filteredStream) {
            if (element.message.holds<sp::ControlChange>() &&
                element.message.get<sp::ControlChange>().number == 9)
                values.push_back(element.message.get<sp::ControlChange>().value);
            notes += element.message.holds<sp::FullNote>() ? 1 : 0;
        }
        EXPECT_EQ(values, (std::vector<int>{0, 1, 2, 3, 10, 11, 12, 13}));
        EXPECT_EQ(notes, 8);
    }
}

// Offline, a block larger than the whole hand-over is recorded whole, in its place among the
// blocks around it.
TEST(ProcessorHandOver, AnOfflineBlockLargerThanTheHandOverIsRecordedWhole) {
    OfflineRender render;
    for (int k = 0; k < 100; ++k)
        render.block();
    std::vector<HostEvent> huge;
    constexpr int SysExCount = 80;
    for (int k = 0; k < SysExCount; ++k) {
        std::vector<std::uint8_t> sysEx(60000, static_cast<std::uint8_t>(k));
        sysEx.front() = 0xF0;
        sysEx.back() = 0xF7;
        huge.push_back({k % OfflineRender::Length, sysEx});
    }
    huge.push_back({OfflineRender::Length - 1, {0xB0, 9, 99}});
    auto midi = BufferOf(huge);
    ASSERT_GT(static_cast<std::size_t>(midi.data.size()), std::size_t{4} * 1024 * 1024);
    render.audio.clear();
    render.processor->processBlock(render.audio, midi);
    for (int k = 0; k < 100; ++k)
        render.block();
    render.processor->catchUp();
    EXPECT_EQ(render.processor->lostBlocks(), 0u);
    const auto copy = CaptureOf(*render.processor).getTimeOrderedCopy();
    std::size_t large = 0;
    for (const auto& element : copy.other.rawSysEx)
        large += element.message.size() > 1000 ? 1 : 0;
    EXPECT_EQ(large, static_cast<std::size_t>(SysExCount));
    EXPECT_EQ(copy.other.rawSysEx.size(), 200u + SysExCount);
    // The huge block's controller lies at its last sample, the hundred blocks after it behind it.
    std::vector<std::int32_t> times;
    for (const auto& element : copy.stream.filteredStream)
        if (element.message.get<sp::ControlChange>().number == 9)
            times.push_back(element.time.sampleIndex);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times[0], copy.lengthInSamples - 100 * OfflineRender::Length - 1);
}

} // namespace
} // namespace tessolvik::test
