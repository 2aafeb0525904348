#include "midi/MIDIBytesTestSupport.h"
// The counting allocation functions are those of RecordingAllocationTests.cpp.
#define TESSOLVIK_ALLOCATION_COUNTERS_ONLY
#include "support/AllocationCounting.h"

#include <gtest/gtest.h>

#include <vector>

// The plug-in's road through a warm adapter allocates nothing per block: the parse, the
// note pairing, the stage writing into the adapter's tuple and the output passed on.

namespace {

using namespace midibytes;
using testsupport::allocationCount;
using testsupport::CountingAllocations;
using Block = std::vector<RawDataElement>;

/// Notes that pair inside the block and across blocks, a controller, a program change,
/// pitch bend, pressure, a clock and a song select; several on one sample.
Block roadBlock(std::int32_t start, bool full) {
    Block block{raw({0x90, 0x3C, 0x64}, start), raw({0xC0, 0x05}, start), raw({0xF8}, start)};
    if (full) {
        block.push_back(raw({0x80, 0x3C, 0x00}, start + 10));
        block.push_back(raw({0x91, 0x40, 0x50}, start + 10));
        block.push_back(raw({0xB0, 0x07, 0x64}, start + 11));
        block.push_back(raw({0xE0, 0x00, 0x40}, start + 12));
        block.push_back(raw({0xD1, 0x30}, start + 13));
        block.push_back(raw({0xF3, 0x02}, start + 14));
    }
    block.push_back(raw({0x81, 0x40, 0x00}, start + 20));
    block.push_back(raw({0x80, 0x3C, 0x00}, start + 20));
    return block;
}

TEST(AdapterAllocations, AWarmRoadAllocatesNothingPerBlock) {
    RoadFilters road;
    road.keepSeen = false;
    road.filter.channel[1] = false; // what is held back changes the output's size too
    MIDIElementStreamAdapter adapter(&road);
    std::vector<Block> blocks;
    for (std::int32_t b = 0; b < 40; ++b)
        blocks.push_back(roadBlock(b * 64, b % 3 != 0));
    Block out;
    for (std::size_t b = 0; b < 10; ++b)
        adapter.processInto(blocks[b], out);
    {
        CountingAllocations counting;
        for (std::size_t b = 10; b < blocks.size(); ++b)
            adapter.processInto(blocks[b], out);
    }
    EXPECT_EQ(allocationCount, 0u);
    EXPECT_FALSE(out.empty());
}

} // namespace
