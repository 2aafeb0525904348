#define TESSOLVIK_ALLOCATION_COUNTERS_ONLY
#include "support/AllocationCounting.h"

#include "plugin/StateDocument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// A save writes the channel messages of the capture and nothing else of it: what it copies
// must not grow with the SysEx, realtime and common messages captured beside them.

namespace {

using testsupport::allocationCount;
using testsupport::CountingAllocations;

/// The allocations of one save of a model whose capture holds one note and count SysEx messages,
/// clocks and song selects.
std::size_t SaveAllocations(std::size_t count) {
    tessolvik::DataModel model;
    sp::ElementBuffer& capture = model.project.currentElement.elementBuffer;
    sp::MIDI::NonChannelMessageTuple other;
    for (std::size_t i = 0; i < count; ++i) {
        const sp::TimeValueSampleIndex time{static_cast<std::int32_t>(10 + i)};
        other.rawSysEx.push_back({sp::RawSysExMessage(std::vector<std::uint8_t>(256, 0x11)), time, 0});
        other.realtime.push_back({});
        other.realtime.back().time = time;
        other.systemCommon.push_back({});
        other.systemCommon.back().time = time;
    }
    capture.appendOtherElements(other);
    EXPECT_EQ(capture.getNonChannelMessageTuple().rawSysEx.size(), count);
    const std::string first = tessolvik::StateDocument::Save(model);
    CountingAllocations counting;
    const std::string saved = tessolvik::StateDocument::Save(model);
    EXPECT_EQ(saved, first);
    return allocationCount;
}

TEST(StateSaveAllocations, CapturedSysExIsNotCopied) {
    EXPECT_EQ(SaveAllocations(2000), SaveAllocations(0));
}

} // namespace
