#include "../ControllerDriver.h"
#include "support/AllocationCounting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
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

/// Holds the capture's lock on another thread while it lives, as a reader copying the capture
/// does: blocks recorded meanwhile wait in the recorder's own storage.
class CaptureHeld {
public:
    explicit CaptureHeld(sp::ElementBuffer& capture)
        : _holder([this, &capture] {
              const sp::ElementBuffer::Hold lock = capture.hold();
              std::unique_lock<std::mutex> state(_mutex);
              _held = true;
              _changed.notify_all();
              _changed.wait(state, [this] { return _released; });
          }) {
        std::unique_lock<std::mutex> state(_mutex);
        _changed.wait(state, [this] { return _held; });
    }
    ~CaptureHeld() {
        {
            std::lock_guard<std::mutex> state(_mutex);
            _released = true;
        }
        _changed.notify_all();
        _holder.join();
    }
    CaptureHeld(const CaptureHeld&) = delete;
    CaptureHeld& operator=(const CaptureHeld&) = delete;

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _held = false;
    bool _released = false;
    std::thread _holder;
};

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

        // Warm: more than one turn of the 10-second circle, so that every vector has grown, with
        // now and then a reader holding the capture for up to 64 blocks, so that the storage of
        // blocks kept for later, and of their catching up, has grown too (the view's publishing
        // thread holds it now and then while the blocks are counted).
        const std::uint64_t warm = 11 * ControllerDriver::Rate / ControllerDriver::BlockLength;
        const std::uint64_t counted = 200;
        std::size_t allocations = 0;
        std::size_t firstBlock = 0;
        for (std::uint64_t b = 0; b < warm + counted; ++b) {
            const Raw input = PerformanceBlock(b, d.elapsed);
            // The pictures are built on the view controller's own thread, which holds the capture
            // now and then; a block that finds it held is kept and caught up with the next, whose
            // storage grows with the longest wait. Counted blocks run without that thread, so
            // that the count is the road's own.
            if (b == warm)
                controller.getPianoRollViewController().stopPublishingThread();
            std::unique_ptr<CaptureHeld> held;
            if (b < warm && b >= 100 && b % 100 < (b / 100) * 8)
                held = std::make_unique<CaptureHeld>(d.capture());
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
            held.reset();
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

// A reader holds the capture for long while dense blocks come (thousands of events, many more
// than the capture held): the blocks that catch up after it record them into storage made
// ahead by the publishing step, never their own, a bounded share in each block. Dense with
// controllers, or with notes struck and released inside each block, whose ends a batch of
// blocks holds out of time order.
TEST(ControllerAllocations, CatchingUpAfterALongHoldAllocatesNothing) {
    for (const bool notes : {false, true}) {
        SCOPED_TRACE(notes ? "notes played inside each block" : "controllers");
        ControllerDriver d;
        tessolvik::Controller& controller = d.controller;
        sp::PianoRollViewController& view = controller.getPianoRollViewController();
        const auto make = [&](std::uint64_t b, bool dense) {
            Raw input = PerformanceBlock(b, d.elapsed);
            const auto at = [&](std::int32_t t) {
                return sp::TimeValueSampleIndex{static_cast<std::int32_t>(d.elapsed) + t};
            };
            if (dense && !notes)
                for (std::int32_t t = 0; t < 480; t += 8)
                    input.push_back(
                        {sp::MIDIRawData({0xB3, 1, static_cast<std::uint8_t>(t & 0x7F)}), at(t), 0});
            if (dense && notes)
                for (std::int32_t k = 0; k < 16; ++k) {
                    const auto pitch =
                        static_cast<std::uint8_t>(36 + (b + static_cast<std::uint64_t>(k)) % 48);
                    input.push_back({sp::MIDIRawData({0x92, pitch, 100}), at(k * 4), 0});
                    input.push_back({sp::MIDIRawData({0x82, pitch, 0}), at(k * 4 + 2), 0});
                    input.push_back(
                        {sp::MIDIRawData({0xB2, 1, static_cast<std::uint8_t>(k)}), at(k * 2 + 1), 0});
                }
            // The processor sorts a block's events by time.
            std::stable_sort(input.begin(), input.end(), [](const auto& x, const auto& y) {
                return x.time.sampleIndex < y.time.sampleIndex;
            });
            return input;
        };
        const auto run = [&](const Raw& input) {
            controller.setElapsedTime(d.elapsed);
            controller.setMIDIFrameSize(ControllerDriver::BlockLength);
            controller.processMIDIInputStream(input);
            controller.processMIDIOutputStream(d.output);
            d.elapsed += ControllerDriver::BlockLength;
        };
        const auto block = [&](std::uint64_t b, bool dense) { run(make(b, dense)); };
        // Warm with sparse blocks for nearly two turns of the circle (10 s), publishing between
        // blocks as the view's thread does; the held blocks then cross the circle's seam, where
        // the times a batch records go back to the circle's start.
        const std::uint64_t warm = 195 * ControllerDriver::Rate / ControllerDriver::BlockLength / 10;
        std::uint64_t b = 0;
        for (; b < warm; ++b) {
            block(b, false);
            view.publishDisplay();
            d.messageThread.drain();
        }
        {
            CaptureHeld held(d.capture());
            for (std::uint64_t k = 0; k < 110; ++k, ++b)
                block(b, true);
        }
        std::size_t allocations = 0;
        int catchingUp = 0;
        for (; controller.getPianoRollViewController().recorder.hasDeferred() && catchingUp < 100;
             ++b, ++catchingUp) {
            const Raw input = make(b, true);
            {
                CountingAllocations counting;
                run(input);
                allocations += allocationCount;
            }
            view.publishDisplay();
            d.messageThread.drain();
        }
        EXPECT_FALSE(view.recorder.hasDeferred());
        EXPECT_GT(catchingUp, 1);
        EXPECT_EQ(allocations, 0u);
    }
}

} // namespace
