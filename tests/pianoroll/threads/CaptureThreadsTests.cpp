#include "KeptBlocks.h"
#include "pianoroll/PianoRollTestSupport.h"

#include "pianoroll/PianoRollViewController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The capture shared by the audio thread, which records, and the other threads, which copy
// it and build pictures from it. Built with ThreadSanitizer by scripts/test.sh; the names
// of these tests start with CrossThread so that stage can pick them.

namespace {

using namespace pianorolltest;

constexpr std::int32_t BlockLength = 64;

/// Block b: a note struck and released inside it, a controller change carrying b, and
/// every eighth block a SysEx message carrying b.
AllMessageTuple Block(std::int32_t b) {
    const std::int32_t start = b * BlockLength;
    AllMessageTuple block;
    const auto pitch = static_cast<std::uint8_t>(40 + b % 40);
    block.liveStream.push_back(On(pitch, start + 3));
    block.liveStream.push_back(Note(pitch, start + 3, 20));
    block.liveStream.push_back(CC(1, static_cast<std::uint8_t>(b & 0x7F), start + 40));
    if (b % 8 == 0)
        block.rawSysEx.push_back(
            {RawSysExMessage({0xF0, static_cast<std::uint8_t>(b & 0x7F), 0xF7}), {start + 50}, 0});
    return block;
}

/// A circle of the given length at 48 kHz.
void SetCircle(ElementBuffer& buffer, float seconds) {
    const sp::ElementBuffer::Hold lock = buffer.hold();
    buffer.par.lengthSeconds = {seconds};
    buffer.conversionTimeSetup.sampleRate = 48000;
}

struct Seen {
    std::int32_t time;
    bool note;
    std::uint8_t value;
    bool operator==(const Seen& other) const {
        return time == other.time && note == other.note && value == other.value;
    }
};

// One thread records blocks through the view controller, as the product's road does, while
// another copies the capture, reads time-ordered copies and builds and takes pictures in a
// loop, and the controller's own thread publishes. Every recorded event is in the capture
// afterwards, in order; the audio thread only ever tried the capture's lock.
TEST(CrossThreadCapture, EveryRecordedEventIsKeptInOrderWhileOthersRead) {
    ElementBuffer buffer;
    SetCircle(buffer, 30.0f);
    PianoRollData data;
    ViewModel::PianoRoll viewModel;
    ViewModel::PianoRoll overview;
    GridSetup grid;
    auto controller = std::make_unique<PianoRollViewController>(data, viewModel, buffer, grid);
    controller->overviewViewModel = &overview;
    overview.data = &controller->overviewData;

    constexpr std::int32_t blockCount = 12000; // 768,000 samples, inside the 1,440,000 of the circle
    std::vector<AllMessageTuple> blocks;
    for (std::int32_t b = 0; b < blockCount; ++b)
        blocks.push_back(Block(b));

    std::atomic<bool> recording{true};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        ElementBuffer::TimeOrderedCopy copy;
        while (recording.load()) {
            const ElementBuffer whole = controller->getInputBuffer();
            buffer.copyTimeOrdered(copy);
            const LiveStream stream = buffer.getCircularStream();
            controller->publishDisplay();
            data.displayBuffer.take();
            controller->overviewData.displayBuffer.take();
            reads.fetch_add(1);
        }
    });

    int deferred = 0;
    std::thread audio([&] {
        controller->clear({0});
        for (std::int32_t b = 0; b < blockCount; ++b) {
            controller->setTimeRange({b * BlockLength, BlockLength});
            controller->processConst(blocks[static_cast<std::size_t>(b)]);
            if (controller->recorder.hasDeferred())
                ++deferred;
            // Paced for a part of the blocks, so that the reader gets the lock between them
            // as well as while the audio thread races ahead.
            if (b >= blockCount / 2)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    audio.join();
    recording.store(false);
    reader.join();

    // What was kept for a busy lock goes in with a next block (the publishing thread may
    // still hold the lock now and then).
    LetKeptBlocksIn(*controller, buffer, blockCount * BlockLength, BlockLength);
    ASSERT_FALSE(controller->recorder.hasDeferred());
    RecordProperty("reads", reads.load());
    RecordProperty("deferredBlocks", deferred);

    std::vector<Seen> expected;
    std::vector<std::int32_t> expectedSysEx;
    for (std::int32_t b = 0; b < blockCount; ++b) {
        for (const MixedElement& element : blocks[static_cast<std::size_t>(b)].liveStream) {
            if (element.message.holds<FullNote>())
                expected.push_back({element.time.sampleIndex, true, element.message.get<FullNote>().pitch});
            else if (element.message.holds<ControlChange>())
                expected.push_back(
                    {element.time.sampleIndex, false, element.message.get<ControlChange>().value});
        }
        for (const RawSysExElement& sysEx : blocks[static_cast<std::size_t>(b)].rawSysEx)
            expectedSysEx.push_back(sysEx.time.sampleIndex);
    }

    // The capture began at circle position 0, so stored times are the recorded times.
    const ElementBuffer::TimeOrderedCopy stored = buffer.getTimeOrderedCopy();
    const std::int32_t L = stored.lengthInSamples;
    const std::int32_t recorded = buffer.par.getRecordPosition().sampleIndex;
    std::vector<Seen> seen;
    for (const MixedElement& element : stored.stream.filteredStream) {
        const std::int32_t time = element.time.sampleIndex - (L - recorded);
        if (element.message.holds<FullNote>())
            seen.push_back({time, true, element.message.get<FullNote>().pitch});
        else
            seen.push_back({time, false, element.message.get<ControlChange>().value});
    }
    ASSERT_EQ(seen.size(), expected.size());
    EXPECT_TRUE(seen == expected);
    std::vector<std::int32_t> seenSysEx;
    for (const RawSysExElement& sysEx : stored.other.rawSysEx) {
        seenSysEx.push_back(sysEx.time.sampleIndex - (L - recorded));
        EXPECT_EQ(sysEx.message.size(), 3u);
    }
    EXPECT_EQ(seenSysEx, expectedSysEx);
}

// Clears from the audio thread and length changes from another thread, while blocks are
// recorded: nothing hangs, and the capture afterwards holds exactly what was recorded
// after the last clear.
TEST(CrossThreadCapture, ClearsAndLengthChangesNeverStopTheRecording) {
    ElementBuffer buffer;
    SetCircle(buffer, 10.0f);
    PianoRollData data;
    ViewModel::PianoRoll viewModel;
    GridSetup grid;
    PianoRollViewController controller(data, viewModel, buffer, grid);

    std::atomic<bool> recording{true};
    std::thread message([&] {
        float seconds = 10.0f;
        while (recording.load()) {
            // A longer circle keeps what is stored: as the product's length change does.
            const sp::ElementBuffer::Hold lock = buffer.hold();
            seconds = seconds >= 20.0f ? 10.0f : seconds + 1.0f;
            if (seconds == 10.0f)
                buffer.clear();
            buffer.par.lengthSeconds = {seconds};
            const std::int32_t length = buffer.getLengthInSamples();
            if (buffer.par.getRecordPosition().sampleIndex > length)
                buffer.reset({0});
        }
    });
    constexpr std::int32_t blockCount = 4000;
    for (std::int32_t b = 0; b < blockCount; ++b) {
        if (b % 500 == 0)
            controller.clear({0});
        controller.setTimeRange({b * BlockLength, BlockLength});
        controller.processConst(Block(b));
    }
    recording.store(false);
    message.join();
    LetKeptBlocksIn(controller, buffer, blockCount * BlockLength, BlockLength);
    EXPECT_FALSE(controller.recorder.hasDeferred());
    // At most blocks 3500 to 3999, each with a note and a controller change, in the circle.
    const ElementBuffer::TimeOrderedCopy stored = buffer.getTimeOrderedCopy();
    EXPECT_LE(stored.stream.filteredStream.size(), 1000u);
    for (const MixedElement& element : stored.stream.filteredStream) {
        EXPECT_GE(element.time.sampleIndex, 0);
        EXPECT_LT(element.time.sampleIndex, stored.lengthInSamples);
    }
}

// The message thread snaps selection edges to notes while the view takes pictures from the
// same hand-over and the controller's thread publishes them: the view ends with the picture
// of the whole capture, whatever the snapping saw meanwhile.
TEST(CrossThreadCapture, SnappingLeavesEveryPictureToTheView) {
    ElementBuffer buffer;
    SetCircle(buffer, 30.0f);
    PianoRollData data;
    ViewModel::PianoRoll viewModel;
    GridSetup grid;
    grid.snapObjects.value.store(true);
    PianoRollViewController controller(data, viewModel, buffer, grid);

    constexpr std::int32_t blockCount = 2000;
    std::atomic<bool> recording{true};
    std::thread audio([&] {
        controller.clear({0});
        std::int32_t b = 0;
        for (; b < blockCount; ++b) {
            controller.setTimeRange({b * BlockLength, BlockLength});
            controller.processConst(Block(b));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        LetKeptBlocksIn(controller, buffer, b * BlockLength, BlockLength);
        recording.store(false);
    });

    // The view takes pictures until it has one of every block's note: while one is owed, the
    // publishing thread builds it once the view has taken the last. The deadline only ends a
    // test that hangs.
    using Clock = std::chrono::steady_clock;
    std::size_t viewNotes = 0;
    bool inside = true;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline && (recording.load() || viewNotes != std::size_t{blockCount})) {
        const float x = viewModel.snapX(0.5f);
        inside = inside && x >= 0.0f && x <= 1.0f;
        if (data.displayBuffer.take())
            viewNotes = data.displayBuffer.readSlot().notes.size();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    audio.join();
    ASSERT_FALSE(controller.recorder.hasDeferred());
    EXPECT_TRUE(inside);

    // A picture of the capture as it stands, built once the publishing thread is gone; the view
    // first takes one that thread may have published since.
    controller.stopPublishingThread();
    if (data.displayBuffer.take())
        viewNotes = data.displayBuffer.readSlot().notes.size();
    EXPECT_EQ(viewNotes, std::size_t{blockCount});
    controller.updateOverview();
    ASSERT_TRUE(controller.publishDisplay()) << "the view took the last picture published";
    ASSERT_TRUE(data.displayBuffer.take());
    EXPECT_EQ(viewNotes, data.displayBuffer.readSlot().notes.size());
}

} // namespace
