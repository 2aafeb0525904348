// Once warm, a block allocates nothing: not the processor's own steps, not the controller's
// road. Blocks repeat one pattern of events, as a steady host stream does, for as long as the
// capture takes to fill.

#include "plugin/juce/ProcessorTestSupport.h"
#include "support/AllocationCounting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

} // namespace
} // namespace tessolvik::test
