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
#include <cstdint>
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
std::vector<HostEvent> Process(CommonProcessor& processor, const std::vector<HostEvent>& input) {
    juce::AudioBuffer<float> audio(2, BlockLength);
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

/// A step of a host's session in which most blocks bring nothing: blocks, runs of empty blocks,
/// switches, the play head, a tap and a save, each done to the processors alike.
struct QuietStep {
    enum Kind { Block, Empty, Set, Play, Stop, HostSync, Tap, Save } kind;
    std::vector<HostEvent> events;
    int count = 0;
    const char* parameter = nullptr;
};

QuietStep Quiet(QuietStep::Kind kind) {
    return {kind, {}, 0, nullptr};
}
QuietStep QuietBlock(const std::vector<HostEvent>& events) {
    return {QuietStep::Block, events, 0, nullptr};
}
QuietStep QuietBlocks(int count) {
    return {QuietStep::Empty, {}, count, nullptr};
}
QuietStep QuietSet(const char* parameter) {
    return {QuietStep::Set, {}, 0, parameter};
}

void RunQuietStep(CommonProcessor& processor, FakePlayHead& head, const QuietStep& step) {
    juce::AudioPlayHead::PositionInfo info;
    switch (step.kind) {
    case QuietStep::Block:
        Process(processor, step.events);
        break;
    case QuietStep::Empty:
        for (int k = 0; k < step.count; ++k)
            Process(processor, {});
        break;
    case QuietStep::Set:
        HostSets(processor, step.parameter, 1.0f);
        break;
    case QuietStep::Play:
    case QuietStep::Stop:
        info.setIsPlaying(step.kind == QuietStep::Play);
        info.setBpm(100.0);
        info.setPpqPosition(4.0);
        head.position = info;
        break;
    case QuietStep::HostSync:
        processor.controller().dataModel.project.gridSetup.hostSync.value.store(true);
        break;
    case QuietStep::Tap:
        // Taken by the next block processed, however late the road records it.
        processor.controller().getGridSetupViewController().gridSetup.tapRequest.value.store(true);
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

// A host that runs its engine hands over blocks that bring nothing but time; however the road
// records them, the capture, the grid's tap tempo and every save are those of a processor that
// records each block on the spot as it comes (offline): switches set in a silence act where they
// were set, a note held through a silence longer than the capture keeps its start at the window's,
// host playback that starts after a silence clears there.
TEST(ProcessorHandOver, BlocksOfOnlyTimeRecordAsEveryBlockOnTheSpot) {
    using S = QuietStep;
    const std::vector<HostEvent> note{{10, {0x90, 60, 100}}, {30, {0xB0, 7, 1}}};
    const std::vector<HostEvent> release{{40, {0x80, 60, 0}}, {50, {0xB0, 7, 2}}};
    const std::vector<HostEvent> controller{{20, {0xB0, 8, 3}}};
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
        {"host playback in a silence",
         {Quiet(S::HostSync), Quiet(S::Stop), QuietBlock(note), QuietBlocks(60), Quiet(S::Play),
          QuietBlocks(60), Quiet(S::Save), Quiet(S::Stop), QuietBlocks(60), QuietBlock(controller),
          QuietBlocks(60), Quiet(S::Play), QuietBlocks(10), QuietBlock(release), Quiet(S::Save)}},
        {"an event past its block's end due in a silence",
         {QuietBlock({{10, {0xB0, 7, 1}}, {3 * BlockLength + 5, {0xB0, 7, 9}}}), QuietBlocks(10),
          Quiet(S::Save)}},
        {"taps in a silence",
         {QuietBlock(controller), QuietBlocks(40), Quiet(S::Tap), QuietBlocks(47), Quiet(S::Tap),
          QuietBlocks(45), Quiet(S::Tap), QuietBlocks(400), Quiet(S::Save)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlayHead head;
        auto spot = RunningProcessor();
        spot->setNonRealtime(true);
        auto running = RunningProcessor();
        for (CommonProcessor* processor : {spot.get(), running.get()}) {
            processor->setPlayHead(&head);
            auto& seconds = processor->controller().dataModel.setup.bufferSizeSeconds;
            seconds.value = 10;
            seconds.action();
        }
        int saves = 0;
        for (const QuietStep& step : c.steps) {
            RunQuietStep(*spot, head, step);
            RunQuietStep(*running, head, step);
            if (step.kind == QuietStep::Save) {
                EXPECT_EQ(SavedState(*running), SavedState(*spot)) << "save " << saves;
                ++saves;
            }
        }
        running->catchUp();
        spot->catchUp();
        EXPECT_EQ(CaptureLines(*running), CaptureLines(*spot));
        // The tap tempo counts samples block by block.
        const auto& taps = running->controller().getGridSetupViewController().tapTempo;
        const auto& spotTaps = spot->controller().getGridSetupViewController().tapTempo;
        EXPECT_EQ(taps.bpm, spotTaps.bpm);
        EXPECT_EQ(taps.intervals, spotTaps.intervals);
        running->setPlayHead(nullptr);
        spot->setPlayHead(nullptr);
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
