// Once warm, a block allocates nothing: not the processor's own steps, not the controller's
// road. Blocks repeat one pattern of events, as a steady host stream does, for as long as the
// capture takes to fill.

#include "plugin/juce/ProcessorTestSupport.h"
#include "support/AllocationCounting.h"
#include "support/JuceTestEnvironment.h"
#define TESSOLVIK_LOCK_COUNTERS_ONLY
#include "support/LockCounting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tessolvik::test {
namespace {

std::vector<HostEvent> BusyBlock(int length) {
    std::vector<HostEvent> events;
    for (int k = 0; k < 16; ++k) {
        const auto pitch = static_cast<std::uint8_t>(60 + k);
        events.push_back({k * 3, {0x90, pitch, 100}});
        events.push_back({k * 3 + 1, {0x80, pitch, 0}});
    }
    for (int k = 0; k < 30; ++k)
        events.push_back({(k * 7) % length, {0xB0, 1, static_cast<std::uint8_t>(k)}});
    events.push_back({length - 1, {0xF8}});
    // No SysEx: the parser copies each SysEx payload it reads, which the road allows.
    return events;
}

struct AllocationCase {
    int length;
    int channels;
};

class ProcessBlockAllocation : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(ProcessBlockAllocation, NoneOnceWarm) {
    const auto c = GetParam();
    // Without the display's publishing thread, as the controller's allocation test: a block it
    // makes wait is kept and caught up in reserved storage, which the recorder's own tests count.
    ProcessorRig rig(48000.0, c.length);
    const auto events = BusyBlock(c.length);
    juce::AudioBuffer<float> audio(c.channels, c.length);
    juce::MidiBuffer midi;
    midi.ensureSize(64 * 1024);
    const auto run = [&] {
        midi.clear();
        for (const auto& event : events)
            midi.addEvent(event.bytes.data(), static_cast<int>(event.bytes.size()), event.offset);
        rig.processor->processBlock(audio, midi);
    };
    // Warm: the capture (10 seconds) has gone round once, so its storage holds its working size.
    const int warmBlocks = 10 * 48000 / c.length + 64;
    for (int i = 0; i < warmBlocks; ++i)
        run();
    // Counted blocks come at the pace a host calls them. Run back to back, blocks would outrun
    // the display's copy of the capture and keep more events while it holds the capture than
    // the recorder has room for, which no host can make happen.
    const auto blockDuration = std::chrono::microseconds(c.length * 1000000LL / 48000);
    for (int i = 0; i < 16; ++i) {
        std::this_thread::sleep_for(blockDuration);
        run();
    }
    std::size_t allocations = 0;
    for (int i = 0; i < 32; ++i) {
        std::this_thread::sleep_for(blockDuration);
        testsupport::CountingAllocations counting;
        run();
        allocations += testsupport::allocationCount;
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(midi.getNumEvents(), static_cast<int>(events.size()));
}

INSTANTIATE_TEST_SUITE_P(Blocks, ProcessBlockAllocation,
                         ::testing::Values(AllocationCase{64, 2}, AllocationCase{512, 2},
                                           AllocationCase{4096, 8}, AllocationCase{512, 0}),
                         [](const auto& info) {
                             return std::to_string(info.param.length) + "_samples_" +
                                    std::to_string(info.param.channels) + "_channels";
                         });

/// A processor as a host makes it: the road thread and the display's publishing thread running.
std::unique_ptr<CommonProcessor> RunningProcessor(int length) {
    std::unique_ptr<CommonProcessor> processor(new CommonProcessor());
    processor->prepareToPlay(48000.0, length);
    HostSets(*processor, "SysEx Messages", 1.0f);
    return processor;
}

/// Runs body on a thread of its own, as the host's audio thread, while this thread runs the
/// message loop.
void OnAnAudioThread(const std::function<void()>& body) {
    std::atomic<bool> done{false};
    std::thread audio([&] {
        body();
        done = true;
    });
    // Only a hang takes this long.
    EXPECT_TRUE(PumpMessagesUntil([&] { return done.load(); }, std::chrono::minutes(10)));
    audio.join();
}

/// A 20 kB SysEx message, as a sampler's dump sends them.
std::vector<std::uint8_t> LargeSysEx() {
    std::vector<std::uint8_t> sysEx(20 * 1024, 0);
    sysEx.front() = 0xF0;
    sysEx.back() = 0xF7;
    return sysEx;
}

/// A host's block of notes around a SysEx of sysExBytes, bytes that change from block to block.
void FillWithSysEx(juce::MidiBuffer& midi, std::vector<std::uint8_t>& sysEx, int block, int length) {
    midi.clear();
    for (std::size_t i = 1; i + 1 < sysEx.size(); ++i)
        sysEx[i] = static_cast<std::uint8_t>((static_cast<std::size_t>(block) + i) % 128);
    const auto pitch = static_cast<std::uint8_t>(60 + block % 12);
    const std::uint8_t on[3] = {0x90, pitch, 100};
    const std::uint8_t off[3] = {0x80, pitch, 0};
    midi.addEvent(on, 3, 0);
    midi.addEvent(sysEx.data(), static_cast<int>(sysEx.size()), length / 2);
    midi.addEvent(off, 3, length - 1);
}

// A 20 kB SysEx in every block, through one host buffer reused as hosts do: once warm, the audio
// thread allocates nothing and takes no lock, the SysEx passing on whole each block.
TEST(ProcessBlockAllocation, NoneWithALargeSysExInEveryBlock) {
    constexpr int Length = 512;
    auto processor = RunningProcessor(Length);
    std::vector<std::uint8_t> sysEx = LargeSysEx();
    juce::AudioBuffer<float> audio(2, Length);
    juce::MidiBuffer midi;
    int block = 0;
    const auto run = [&] {
        FillWithSysEx(midi, sysEx, block++, Length);
        processor->processBlock(audio, midi);
    };
    const auto blockDuration = std::chrono::microseconds(Length * 1000000LL / 48000);
    std::size_t allocations = 0;
    std::size_t locks = 0;
    constexpr int Counted = 300;
    OnAnAudioThread([&] {
        for (int i = 0; i < 64; ++i) {
            std::this_thread::sleep_for(blockDuration);
            run();
        }
        for (int i = 0; i < Counted; ++i) {
            std::this_thread::sleep_for(blockDuration);
            testsupport::CountingAllocations counting;
            testsupport::CountingLocks locking;
            run();
            allocations += testsupport::allocationCount;
            locks += testsupport::lockCount + testsupport::tryLockCount;
        }
    });
    EXPECT_EQ(allocations, 0u) << "in " << Counted << " blocks";
    EXPECT_EQ(locks, 0u) << "in " << Counted << " blocks";
    ASSERT_EQ(midi.getNumEvents(), 3);
    for (const auto event : midi) {
        if (event.numBytes > 3) {
            EXPECT_TRUE(std::equal(sysEx.begin(), sysEx.end(), event.data));
        }
    }
    EXPECT_EQ(processor->lostBlocks(), 0u);
}

// A reader keeps the road thread waiting until the hand-over is full and blocks are lost; the
// host pauses and waits meanwhile, and a block wakes the capture: the audio thread allocates
// nothing and takes no lock through any of it, small blocks or large.
TEST(ProcessBlockAllocation, NoneWhileTheHandOverIsFullAndAWaitWakes) {
    constexpr int Length = 64;
    auto processor = RunningProcessor(Length);
    auto& capture = processor->controller().dataModel.project.currentElement.elementBuffer;
    auto& pause = ParameterNamed(*processor, "Pause");
    auto& wait = ParameterNamed(*processor, "Wait");
    std::vector<std::uint8_t> sysEx = LargeSysEx();
    juce::AudioBuffer<float> audio(2, Length);
    juce::MidiBuffer midi;
    int block = 0;
    std::size_t allocations = 0;
    std::size_t locks = 0;
    const auto run = [&](bool large, bool counted) {
        if (large) {
            FillWithSysEx(midi, sysEx, block, Length);
        } else {
            midi.clear();
            const std::uint8_t cc[3] = {0xB0, 7, static_cast<std::uint8_t>(block % 128)};
            midi.addEvent(cc, 3, block % Length);
        }
        ++block;
        if (!counted) {
            processor->processBlock(audio, midi);
            return;
        }
        testsupport::CountingAllocations counting;
        testsupport::CountingLocks locking;
        processor->processBlock(audio, midi);
        allocations += testsupport::allocationCount;
        locks += testsupport::lockCount + testsupport::tryLockCount;
    };
    // The test's own steps (the reader, catching up) on the audio thread too, between blocks.
    OnAnAudioThread([&] {
        // Warm: large blocks after small ones and after large ones.
        for (int i = 0; i < 200; ++i)
            run(i % 3 != 2, false);
        processor->catchUp();
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            {
                const sp::ElementBuffer::Hold reader = capture.hold();
                const std::uint64_t lost = processor->lostBlocks();
                for (int i = 0; processor->lostBlocks() < lost + 20 && i < 100000; ++i)
                    run(i % 4 == 0, true);
                ASSERT_GE(processor->lostBlocks(), lost + 20);
                for (bool large : {false, true}) {
                    const auto hostSets = [&](juce::AudioProcessorParameter& parameter) {
                        parameter.setValue(1.0f);
                        parameter.sendValueChangedMessageToListeners(1.0f);
                    };
                    hostSets(pause);
                    run(false, true);
                    hostSets(wait);
                    for (int i = 0; i < 50; ++i)
                        run(large, true);
                }
            }
            processor->catchUp();
            for (int i = 0; i < 200; ++i)
                run(i % 2 == 0, true);
            processor->catchUp();
        }
    });
    EXPECT_EQ(allocations, 0u) << "in " << block << " blocks";
    EXPECT_EQ(locks, 0u) << "in " << block << " blocks";
}

} // namespace
} // namespace tessolvik::test
