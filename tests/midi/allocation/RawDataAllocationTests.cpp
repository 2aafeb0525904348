#include "midi/Elements.h"
// The counting allocation functions are those of RecordingAllocationTests.cpp.
#define TESSOLVIK_ALLOCATION_COUNTERS_ONLY
#include "support/AllocationCounting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

// A message of a few bytes lives in its element: a block of events is one heap block, and
// copying, moving or reusing the bytes of short messages allocates nothing.

namespace {

using testsupport::allocationCount;
using testsupport::CountingAllocations;

TEST(RawDataAllocations, ShortMessagesTakeNoHeapBlockOfTheirOwn) {
    std::vector<sp::MIDI::RawDataElement> block;
    for (std::int32_t i = 0; i < 64; ++i)
        block.push_back({sp::MIDIRawData{0x90, static_cast<std::uint8_t>(i), 100}, {i}, 0});
    {
        CountingAllocations counting;
        const std::vector<sp::MIDI::RawDataElement> copy = block;
        EXPECT_EQ(copy.size(), block.size());
    }
    EXPECT_EQ(allocationCount, 1u) << "the vector's block only";

    const std::vector<std::uint8_t> sysEx(100, 0x11);
    sp::MIDIRawData reused(sysEx);
    {
        CountingAllocations counting;
        sp::MIDIRawData made{0xB0, 7, 100};
        sp::MIDIRawData copied(made);
        sp::MIDIRawData moved(std::move(copied));
        made = moved;
        made.swap(moved);
        reused = made;                  // into the SysEx's block
        reused = sp::MIDIRawData{0xF8}; // moved in, the block kept
        reused.assign(sysEx.data(), sysEx.size());
        sp::MIDIRawData grown;
        for (std::uint8_t i = 0; i < sp::MIDIRawData::InlineCapacity; ++i)
            grown.push_back(i);
    }
    EXPECT_EQ(allocationCount, 0u);
    EXPECT_EQ(reused.size(), sysEx.size());
}

} // namespace
