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
    const bool caughtUp = PumpMessagesUntil(
        [&] {
            captured = CaptureLines(*running);
            return captured == expected;
        },
        std::chrono::seconds(20));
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
        std::lock_guard<std::recursive_mutex> lock(CaptureOf(processor).getMutex());
        held = true;
        // Until catching up has returned, or long enough that it must have been waiting.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!caughtUp.load() && std::chrono::steady_clock::now() < deadline)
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

} // namespace
} // namespace tessolvik::test
