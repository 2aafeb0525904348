#include "pianoroll/PianoRollTestSupport.h"

#include "pianoroll/PianoRollViewController.h"
#include "support/AllocationCounting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

// Counts the allocations of the audio thread's road through the view controller: recording
// a block and asking for the display, as the product's processing road does per block.

namespace {

using namespace pianorolltest;
using testsupport::allocationCount;
using testsupport::CountingAllocations;

constexpr std::int32_t BlockLength = 64;

/// Block b: a note struck in it and released in the next, one inside it, controller
/// changes, a pitch bend, every fourth block a SysEx message of 3 to 40 bytes, a clock.
AllMessageTuple Block(std::int32_t b) {
    const std::int32_t start = b * BlockLength;
    const auto pitch = [](std::int32_t block) { return static_cast<std::uint8_t>(60 + block % 12); };
    AllMessageTuple block;
    LiveStream& live = block.liveStream;
    if (b > 0)
        AppendElementSorted(live, Note(pitch(b - 1), start - BlockLength + 2, BlockLength));
    AppendElementSorted(live, On(pitch(b), start + 2));
    AppendElementSorted(live, On(90, start + 8));
    AppendElementSorted(live, Note(90, start + 8, 5));
    for (std::int32_t k = 0; k < 4; ++k)
        AppendElementSorted(
            live, CC(static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(b & 0x7F), start + 10 + 10 * k));
    AppendElementSorted(live, Channel(PitchBend(1, static_cast<std::uint16_t>(b * 37 % 16384)), start + 55));
    if (b % 4 == 0) {
        RawSysExMessage bytes(static_cast<std::size_t>(3 + b % 38), 0x11);
        bytes.front() = 0xF0;
        bytes.back() = 0xF7;
        block.rawSysEx.push_back({bytes, {start + 30}, 0});
    }
    block.realtime.push_back(Clock(start + 63));
    return block;
}

// The circle holds 0.25 s at 8 kHz (2000 samples, 31 blocks and a bit), so several circles
// bring every stored vector, the spare SysEx payloads and the controller's own storage to
// their working size; after that a block and its display request allocate nothing, zoomed
// out and zoomed in, while pictures are published and taken in between as the window does.
TEST(RoadAllocations, AWarmRoadRecordsAndPublishesWithoutAllocating) {
    for (const float zoom : {1.0f, 0.5f}) {
        SCOPED_TRACE(zoom);
        ElementBuffer buffer;
        {
            const sp::ElementBuffer::Hold lock = buffer.hold();
            buffer.conversionTimeSetup.sampleRate = 8000;
            buffer.par.lengthSeconds = {0.25f};
        }
        PianoRollData data;
        ViewModel::PianoRoll viewModel;
        ViewModel::PianoRoll overview;
        GridSetup grid;
        PianoRollViewController controller(data, viewModel, buffer, grid);
        controller.stopPublishingThread();
        controller.overviewViewModel = &overview;
        overview.data = &controller.overviewData;
        data.setup.zoomHorizontal.store(zoom);

        constexpr std::int32_t warmBlocks = 600;
        constexpr std::int32_t countedBlocks = 600;
        std::vector<AllMessageTuple> blocks;
        for (std::int32_t b = 0; b < warmBlocks + countedBlocks; ++b)
            blocks.push_back(Block(b));
        std::size_t allocations = 0;
        for (std::int32_t b = 0; b < warmBlocks + countedBlocks; ++b) {
            controller.setTimeRange({b * BlockLength, BlockLength});
            {
                CountingAllocations counting;
                controller.processConst(blocks[static_cast<std::size_t>(b)]);
                if (b % 100 == 0)
                    controller.clear({0});
                if (b >= warmBlocks)
                    allocations += allocationCount;
            }
            if (b % 3 == 0) {
                controller.publishDisplay();
                data.displayBuffer.take();
                controller.overviewData.displayBuffer.take();
            }
        }
        EXPECT_EQ(allocations, 0u);
        EXPECT_FALSE(buffer.getNonChannelMessageTuple().rawSysEx.empty());
        controller.publishDisplay();
        ASSERT_TRUE(data.displayBuffer.take());
        EXPECT_FALSE(data.displayBuffer.readSlot().notes.empty());
    }
}

} // namespace
