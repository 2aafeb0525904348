#include "plugin/BlockQueue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace {

using tessolvik::BlockQueue;

// What one block of that many MIDI bytes holds of the ring, its record's own bytes included.
std::size_t RecordBytes(std::size_t midiBytes) {
    BlockQueue queue(1024);
    const std::vector<std::uint8_t> midi(midiBytes, 0x90);
    queue.push({}, midi.data(), midi.size());
    return queue.heldBytes();
}

// The backlog a bench reads while the reader runs behind: what was pushed and not popped, lap
// after lap of a ring of the smallest size, down to nothing once all is popped.
TEST(BlockQueueBacklog, HeldBytesFollowPushesAndPops) {
    BlockQueue queue(1024);
    EXPECT_EQ(queue.heldBytes(), 0u);
    // Sizes that leave the records unaligned and one near half the ring, so that blocks straddle
    // its end on most laps.
    const std::size_t sizes[] = {0, 1, 3, 7, 64, 401};
    std::deque<std::size_t> held;
    std::size_t expected = 0;
    BlockQueue::Header header;
    std::vector<std::uint8_t> popped;
    for (int lap = 0; lap < 40; ++lap) {
        for (const std::size_t size : sizes) {
            const std::vector<std::uint8_t> midi(size, 0xB0);
            if (queue.push(header, midi.data(), midi.size())) {
                held.push_back(RecordBytes(size));
                expected += held.back();
            }
            EXPECT_EQ(queue.heldBytes(), expected) << "lap " << lap << ", push of " << size;
            EXPECT_LE(queue.heldBytes(), queue.capacity());
            // The reader a block behind.
            if (held.size() > 1) {
                ASSERT_TRUE(queue.pop(header, popped));
                expected -= held.front();
                held.pop_front();
                EXPECT_EQ(queue.heldBytes(), expected) << "lap " << lap << ", pop";
            }
        }
    }
    while (queue.pop(header, popped))
        ;
    EXPECT_EQ(queue.heldBytes(), 0u);
}

} // namespace
