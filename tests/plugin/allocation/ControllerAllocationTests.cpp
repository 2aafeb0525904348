#include "../ControllerDriver.h"
#include "support/AllocationCounting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// This program counts the allocations the audio thread makes in the controller's road, to
// show that a warm road records, publishes the display, filters and outputs a block without
// allocating, whether the log is open or closed.

namespace {

using testsupport::allocationCount;
using testsupport::ControllerDriver;
using testsupport::CountingAllocations;
using testsupport::Raw;

/// Block b: a note struck and the previous block's note released, a controller, a pitch bend
/// on channel 2, a clock and a song select.
Raw PerformanceBlock(std::uint64_t b, std::uint64_t start) {
    const auto at = [start](std::int32_t offset) {
        return sp::TimeValueSampleIndex{static_cast<std::int32_t>(start) + offset};
    };
    const auto pitch = [](std::uint64_t block) { return static_cast<std::uint8_t>(60 + block % 12); };
    Raw raw;
    if (b > 0)
        raw.push_back({sp::MIDIRawData({0x80, pitch(b - 1), 0}), at(5), 0});
    raw.push_back({sp::MIDIRawData({0xF3, 1}), at(8), 0});
    raw.push_back({sp::MIDIRawData({0x90, pitch(b), 100}), at(10), 0});
    raw.push_back({sp::MIDIRawData({0xB0, 7, static_cast<std::uint8_t>(b & 0x7F)}), at(100), 0});
    raw.push_back({sp::MIDIRawData({0xE1, 0, 64}), at(200), 0});
    raw.push_back({sp::MIDIRawData({0xF8}), at(300), 0});
    return raw;
}

struct Case {
    const char* name;
    bool logOpen;
    bool selecting;
};

TEST(ControllerAllocations, AWarmRoadAllocatesNothing) {
    const Case cases[] = {{"log closed", false, false},
                          {"log open, nothing selected", true, false},
                          {"log open on a selection", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerDriver d;
        tessolvik::Controller& controller = d.controller;
        if (c.logOpen)
            d.press(controller.viewModel.logButton);
        if (c.selecting) {
            d.press(controller.viewModel.selectButton);
            controller.dataModel.project.displayData.setup.selectionFractionStart = 0.5f;
            controller.dataModel.project.displayData.setup.selectionFractionEnd = 1.0f;
        }
        sp::PianoRollData& display = controller.dataModel.project.displayData;
        sp::PianoRollData& overview = controller.getPianoRollViewController().overviewData;

        // Warm: more than one turn of the 10-second circle, so that every vector has grown.
        const std::uint64_t warm = 11 * ControllerDriver::Rate / ControllerDriver::BlockLength;
        const std::uint64_t counted = 200;
        std::size_t allocations = 0;
        std::size_t firstBlock = 0;
        for (std::uint64_t b = 0; b < warm + counted; ++b) {
            const Raw input = PerformanceBlock(b, d.elapsed);
            {
                CountingAllocations counting;
                controller.setElapsedTime(d.elapsed);
                controller.setMIDIFrameSize(ControllerDriver::BlockLength);
                controller.processMIDIInputStream(input);
                controller.processMIDIOutputStream(d.output);
                if (b == 0)
                    firstBlock = allocationCount;
                if (b >= warm)
                    allocations += allocationCount;
            }
            d.elapsed += ControllerDriver::BlockLength;
            // The views take what was published, so that every block publishes anew.
            display.displayBuffer.take();
            overview.displayBuffer.take();
            d.messageThread.drain();
            ASSERT_EQ(d.output.size(), input.size());
        }
        EXPECT_EQ(allocations, 0u);
        // The counter is in use: a cold road grows its storage.
        EXPECT_GT(firstBlock, 0u);
    }
}

} // namespace
