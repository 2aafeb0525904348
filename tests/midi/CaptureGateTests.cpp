#include "midi/ElementBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// A thread that must have the capture and waits for it (catching up before a save) goes ahead
// of readers that copy again at once: the capture's mutex is not fair, and they could keep it
// from that thread for good.

namespace {

using namespace sp;
using namespace sp::MIDI;

/// A capture of 10 s at 44100 Hz holding count controller changes.
void Fill(ElementBuffer& buffer, std::int32_t count) {
    LiveStreamTuple tuple;
    for (std::int32_t i = 0; i < count; ++i)
        tuple.filteredStream.push_back(
            {AnyMessageVariant::Of(ControlChange(1, 7, static_cast<std::uint8_t>(i % 128))),
             {i * 20},
             -1,
             0});
    buffer.setLiveStreamTuple(tuple);
}

// Readers copy flat out, one with plain read-outs, one holding the capture over a copy and more
// reads; a writer takes the capture again and again. While the writer waits, each reader
// finishes at most the copy it had begun before the writer said it waits: a copy counts when a
// writer waits as it ends, and no reader begins one meanwhile.
TEST(CaptureThreads, AWriterWaitsForTheCopiesReadersHadBegunAtMost) {
    ElementBuffer buffer;
    Fill(buffer, 4000);
    constexpr int readers = 2;
    constexpr int rounds = 50;
    std::atomic<bool> done{false};
    std::atomic<int> copies[readers] = {};
    std::atomic<int> endedWhileAWriterWaited{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < readers; ++r) {
        threads.emplace_back([&, r] {
            ElementBuffer::TimeOrderedCopy copy;
            while (!done.load()) {
                if (r == 0) {
                    buffer.copyTimeOrdered(copy);
                } else {
                    const ElementBuffer::Hold hold = buffer.hold();
                    buffer.copyTimeOrdered(copy);
                    EXPECT_EQ(buffer.getLengthInSamples(), 441000);
                }
                ASSERT_EQ(copy.stream.filteredStream.size(), 4000u);
                if (buffer.writersWaiting() > 0)
                    ++endedWhileAWriterWaited;
                ++copies[r];
            }
        });
    }
    for (int round = 0; round < rounds; ++round) {
        // Both readers busy copying.
        int seen[readers];
        for (int r = 0; r < readers; ++r)
            seen[r] = copies[r].load();
        for (int r = 0; r < readers; ++r)
            while (copies[r].load() == seen[r])
                std::this_thread::yield();
        const ElementBuffer::Hold hold = buffer.holdAheadOfReaders();
        EXPECT_EQ(buffer.writersWaiting(), 0);
    }
    done = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(endedWhileAWriterWaited.load(), rounds * readers);
}

// A reader that holds the capture goes on reading it while a writer waits for it: the writer
// waits for that reader, not the reader for the writer.
TEST(CaptureThreads, AReaderHoldingTheCaptureReadsOnWhileAWriterWaits) {
    ElementBuffer buffer;
    Fill(buffer, 100);
    std::atomic<bool> held{false};
    std::atomic<bool> readAfterWriterCame{false};
    std::thread reader([&] {
        const ElementBuffer::Hold hold = buffer.hold();
        held = true;
        while (buffer.writersWaiting() == 0)
            std::this_thread::yield();
        EXPECT_EQ(buffer.getTimeOrderedCopy().stream.filteredStream.size(), 100u);
        EXPECT_EQ(buffer.getLengthInSamples(), 441000);
        buffer.clear();
        readAfterWriterCame = true;
    });
    while (!held.load())
        std::this_thread::yield();
    {
        const ElementBuffer::Hold hold = buffer.holdAheadOfReaders();
        EXPECT_TRUE(readAfterWriterCame.load());
        EXPECT_TRUE(buffer.getStreamTuple().filteredStream.empty());
    }
    reader.join();
}

} // namespace
