#include "midi/BufferRecorder.h"
#include "midi/ElementBuffer.h"
#include "support/AllocationCounting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// This program counts the allocations of the recording thread, to show that a warm recorder
// writes blocks into the capture without allocating.

namespace {

using namespace sp;
using namespace sp::MIDI;
using testsupport::allocationCount;
using testsupport::CountingAllocations;

MixedElement at(AnyMessageVariant message, std::int32_t time, std::int32_t length = -1) {
    return {message, {time}, length, 0};
}

/// Block b of a performance in blocks of the given length: a note struck in each block and
/// released in the next, one struck and released inside it, a controller change, and every
/// 40 blocks a note held for 35 blocks (longer than the circle, so its start is overwritten
/// while it sounds); a timing clock and a song select.
AllMessageTuple PerformanceBlock(std::int32_t b, std::int32_t blockLength) {
    const std::int32_t start = b * blockLength;
    const auto pitch = [](std::int32_t block) { return static_cast<std::uint8_t>(60 + block % 12); };
    AllMessageTuple block;
    LiveStream& live = block.liveStream;
    if (b > 0)
        AppendElementSorted(live, at(AnyMessageVariant::Of(FullNote(1, pitch(b - 1), 90, 64)),
                                     start - blockLength + 10, blockLength));
    AppendElementSorted(live, at(AnyMessageVariant::Of(NoteOn(1, pitch(b), 90)), start + 10));
    AppendElementSorted(live, at(AnyMessageVariant::Of(NoteOn(1, 90, 100)), start + 30));
    AppendElementSorted(live, at(AnyMessageVariant::Of(FullNote(1, 90, 100, 64)), start + 30, 5));
    AppendElementSorted(live, at(AnyMessageVariant::Of(ControlChange(1, 7, 64)), start + blockLength / 2));
    if (b % 40 == 0)
        AppendElementSorted(live, at(AnyMessageVariant::Of(NoteOn(2, 40, 80)), start + 20));
    if (b % 40 == 35)
        AppendElementSorted(live, at(AnyMessageVariant::Of(FullNote(2, 40, 80, 64)),
                                     start - 35 * blockLength + 20, 35 * blockLength));
    block.realtime.push_back(
        {RealtimeMessageVariant::Of(RealtimeTimingClock{}), {start + blockLength - 1}, 0});
    block.systemCommon.push_back({SystemCommonMessageVariant::Of(SongSelect{3}), {start + 1}, 0});
    return block;
}

enum class Entry { all, channel, other };

TEST(RecordingAllocations, TheCounterIsInUse) {
    CountingAllocations counting;
    const auto probe = std::make_unique<std::vector<int>>(4);
    EXPECT_EQ(allocationCount, 2u);
}

// The circle holds 2000 samples. Blocks of 64 samples are the common case; blocks of 2500
// are longer than the circle, so part of each is older than the window and is paired and
// left out. Several circles are recorded first, so that every stored vector and every
// workspace has reached its working size; the blocks after that must not allocate.
TEST(RecordingAllocations, AWarmRecorderRecordsWithoutAllocating) {
    struct Case {
        const char* name;
        Entry entry;
        std::int32_t blockLength;
    };
    const Case cases[] = {
        {"all messages", Entry::all, 64},
        {"channel messages", Entry::channel, 64},
        {"other messages", Entry::other, 64},
        {"all messages, blocks longer than the circle", Entry::all, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementBuffer buffer;
        {
            const sp::ElementBuffer::Hold lock = buffer.hold();
            buffer.conversionTimeSetup.sampleRate = 8000;
            buffer.par.lengthSeconds = {0.25f};
        }
        ASSERT_EQ(buffer.getLengthInSamples(), 2000);
        PlainBufferRecorder recorder(buffer);

        constexpr std::int32_t warmBlocks = 400;
        constexpr std::int32_t countedBlocks = 400;
        std::vector<AllMessageTuple> blocks;
        for (std::int32_t b = 0; b < warmBlocks + countedBlocks; ++b)
            blocks.push_back(PerformanceBlock(b, c.blockLength));
        std::vector<NonChannelMessageTuple> others;
        for (const AllMessageTuple& block : blocks)
            others.push_back(ToNonChannelMessageTuple(block));
        const auto record = [&](std::int32_t b) {
            const TimeRangeSampleIndex range{b * c.blockLength, c.blockLength};
            const auto i = static_cast<std::size_t>(b);
            switch (c.entry) {
            case Entry::all:
                recorder.recordAllMessages(blocks[i], range);
                break;
            case Entry::channel:
                recorder.recordMessages(blocks[i].liveStream, range);
                break;
            case Entry::other:
                recorder.recordOtherMessages(others[i], range);
                break;
            }
        };

        for (std::int32_t b = 0; b < warmBlocks; ++b)
            record(b);
        std::size_t allocations = 0;
        {
            CountingAllocations counting;
            for (std::int32_t b = warmBlocks; b < warmBlocks + countedBlocks; ++b)
                record(b);
            allocations = allocationCount;
        }
        EXPECT_EQ(allocations, 0u);
        // Recording did store the blocks.
        const std::size_t stored = buffer.getStreamTuple().filteredStream.size() +
                                   buffer.getNonChannelMessageTuple().realtime.size();
        EXPECT_GT(stored, 0u);
    }
}

} // namespace
