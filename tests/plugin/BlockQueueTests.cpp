// The hand-over of the host's blocks from the audio thread to the recording thread: what goes in
// comes out whole, once and in order, or is counted as lost; never a block half written or one
// that overwrites a block not yet read.

#include "plugin/BlockQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using tessolvik::BlockQueue;
using Header = BlockQueue::Header;

// A record in the ring: its byte count, the header and the bytes, padded so that the next one
// starts on 8 bytes. The tests need it to aim at the free space to the byte.
constexpr std::size_t Prefix = sizeof(std::uint64_t) + sizeof(Header);

std::size_t RecordBytes(std::size_t midiBytes) {
    return (Prefix + midiBytes + 7) / 8 * 8;
}

::testing::AssertionResult SameHeader(const Header& a, const Header& b) {
    const sp::HostPlayHeadState& s = a.transport;
    const sp::HostPlayHeadState& t = b.transport;
    const tessolvik::BlockSwitches& x = a.switches;
    const tessolvik::BlockSwitches& y = b.switches;
    const bool sameSwitches = x.clear == y.clear && x.paused == y.paused && x.wakes == y.wakes &&
                              x.hostSync == y.hostSync && x.logOpen == y.logOpen &&
                              x.selecting == y.selecting && x.selectionMode == y.selectionMode &&
                              x.logRefresh == y.logRefresh;
    if (sameSwitches && a.elapsed == b.elapsed && a.length == b.length && a.hasTransport == b.hasTransport &&
        s.bpm == t.bpm && s.isPlaying == t.isPlaying && s.barCount == t.barCount &&
        s.ppqPosition == t.ppqPosition && s.timeSignatureNumerator == t.timeSignatureNumerator)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "headers differ: elapsed " << a.elapsed << "/" << b.elapsed
                                         << ", length " << a.length << "/" << b.length;
}

/// Every field set or left out at random, with values that fill their bits.
Header RandomHeader(std::mt19937_64& rng) {
    Header header;
    header.elapsed = rng();
    header.length = static_cast<std::int32_t>(rng());
    header.hasTransport = rng() % 2 == 0;
    sp::HostPlayHeadState& state = header.transport;
    if (rng() % 2 == 0)
        state.bpm = std::uniform_real_distribution<double>(1.0, 999.0)(rng);
    if (rng() % 2 == 0)
        state.isPlaying = rng() % 2 == 0;
    if (rng() % 2 == 0)
        state.barCount = static_cast<std::int64_t>(rng());
    if (rng() % 2 == 0)
        state.ppqPosition = std::uniform_real_distribution<double>(-1e6, 1e9)(rng);
    if (rng() % 2 == 0)
        state.timeSignatureNumerator = static_cast<std::int32_t>(rng());
    tessolvik::BlockSwitches& switches = header.switches;
    for (bool* on : {&switches.clear, &switches.paused, &switches.wakes, &switches.hostSync,
                     &switches.logOpen, &switches.selecting, &switches.selectionMode, &switches.logRefresh})
        *on = rng() % 2 == 0;
    return header;
}

struct Block {
    Header header;
    std::vector<std::uint8_t> bytes;
};

/// The queue as it should be: the blocks held, the bytes they take in the ring and where the
/// next one is written.
struct Model {
    std::size_t capacity = 0;
    std::deque<Block> held;
    std::size_t used = 0;
    std::uint64_t writeAt = 0;
    std::uint64_t lost = 0;

    std::size_t free() const { return capacity - used; }
};

/// How many MIDI bytes the next push carries.
enum class Size { Zero, One, Small, StraddlesTheEnd, ExactlyTheFree, OneMoreThanTheFree, Any };

std::size_t SizeFor(Size kind, const Model& model, std::mt19937_64& rng) {
    const std::size_t free = model.free();
    const std::size_t largestThatFits = free >= Prefix ? free - Prefix : 0;
    switch (kind) {
    case Size::Zero:
        return 0;
    case Size::One:
        return 1;
    case Size::Small:
        return rng() % 40;
    case Size::StraddlesTheEnd: {
        // From the write position up to a little past the ring's end, or past its start when
        // the header alone reaches over it.
        const std::size_t toEnd = model.capacity - static_cast<std::size_t>(model.writeAt % model.capacity);
        const std::size_t past = 1 + rng() % 24;
        return toEnd > Prefix ? toEnd - Prefix + past : past;
    }
    case Size::ExactlyTheFree:
        // Some bytes less still pads to all of it.
        return largestThatFits >= 7 ? largestThatFits - rng() % 8 : largestThatFits;
    case Size::OneMoreThanTheFree:
        return largestThatFits + 1;
    case Size::Any:
        return rng() % (model.capacity + 64);
    }
    return 0;
}

TEST(BlockQueue, RandomPushesAndPopsMatchAQueueOfBlocks) {
    const struct {
        std::size_t capacity;
        std::uint64_t seed;
    } runs[] = {{1024, 1}, {1024, 2}, {2048, 3}, {8192, 4}};
    const Size sizes[] = {Size::Zero,
                          Size::One,
                          Size::Small,
                          Size::StraddlesTheEnd,
                          Size::ExactlyTheFree,
                          Size::OneMoreThanTheFree,
                          Size::Any};
    for (const auto& run : runs) {
        SCOPED_TRACE("capacity " + std::to_string(run.capacity) + ", seed " + std::to_string(run.seed));
        std::mt19937_64 rng(run.seed);
        BlockQueue queue(run.capacity);
        ASSERT_EQ(queue.capacity(), run.capacity);
        Model model;
        model.capacity = run.capacity;
        // Kept between pops with bytes of an older block, which a pop must not leave behind.
        Header header;
        std::vector<std::uint8_t> bytes(3000, 0xEE);
        std::size_t headersOverTheEnd = 0;
        std::size_t lostThenFitted = 0;
        bool lastLost = false;
        for (int step = 0; step < 20000; ++step) {
            if (rng() % 5 < 3) {
                const std::size_t count = SizeFor(sizes[rng() % std::size(sizes)], model, rng);
                Block block{RandomHeader(rng), std::vector<std::uint8_t>(count)};
                for (std::uint8_t& byte : block.bytes)
                    byte = static_cast<std::uint8_t>(rng());
                const bool fits = count <= model.capacity && RecordBytes(count) <= model.free();
                // An offline writer waits while a block does not fit yet, never for one that never will.
                const bool neverFits = count > model.capacity || RecordBytes(count) > model.capacity;
                ASSERT_EQ(queue.hasRoomFor(count), fits) << "step " << step;
                ASSERT_EQ(queue.couldEverHold(count), !neverFits) << "step " << step;
                ASSERT_EQ(queue.push(block.header, block.bytes.data(), block.bytes.size()), fits)
                    << "step " << step << ": " << count << " bytes with " << model.free() << " free";
                if (fits) {
                    const std::size_t start = static_cast<std::size_t>(model.writeAt % model.capacity);
                    headersOverTheEnd += start + Prefix > model.capacity;
                    lostThenFitted += lastLost;
                    model.writeAt += RecordBytes(count);
                    model.used += RecordBytes(count);
                    model.held.push_back(std::move(block));
                } else {
                    ++model.lost;
                }
                lastLost = !fits;
            } else {
                ASSERT_EQ(queue.pop(header, bytes), !model.held.empty()) << "step " << step;
                if (!model.held.empty()) {
                    const Block& expected = model.held.front();
                    ASSERT_TRUE(SameHeader(header, expected.header)) << "step " << step;
                    ASSERT_EQ(bytes, expected.bytes) << "step " << step;
                    model.used -= RecordBytes(expected.bytes.size());
                    model.held.pop_front();
                }
            }
            ASSERT_EQ(queue.lostBlocks(), model.lost) << "step " << step;
        }
        while (!model.held.empty()) {
            ASSERT_TRUE(queue.pop(header, bytes));
            EXPECT_TRUE(SameHeader(header, model.held.front().header));
            EXPECT_EQ(bytes, model.held.front().bytes);
            model.held.pop_front();
        }
        EXPECT_FALSE(queue.pop(header, bytes));
        // The run reached the cases it is for.
        EXPECT_GT(headersOverTheEnd, 20u);
        EXPECT_GT(lostThenFitted, 20u);
        EXPECT_GT(model.lost, 100u);
    }
}

TEST(BlockQueue, CapacityIsAPowerOfTwoOfAtLeastAKilobyte) {
    const struct {
        std::size_t asked;
        std::size_t capacity;
    } cases[] = {{0, 1024},    {1, 1024},    {1023, 1024}, {1024, 1024},       {1025, 2048},
                 {3000, 4096}, {4096, 4096}, {4097, 8192}, {1 << 22, 1 << 22}, {(1 << 22) + 1, 1 << 23}};
    for (const auto& c : cases)
        EXPECT_EQ(BlockQueue(c.asked).capacity(), c.capacity) << c.asked << " bytes asked for";
}

// A block that could never fit is lost without a byte of it written, whatever the free space,
// and a size so large that its record's size wraps round is no exception.
TEST(BlockQueue, ABlockLargerThanTheRingIsLostNotWritten) {
    const std::vector<std::uint8_t> small{0x90, 0x3C, 0x64};
    for (const std::size_t count :
         {std::size_t{1024}, std::size_t{1025}, std::size_t{4096},
          std::numeric_limits<std::size_t>::max() - Prefix + 2, std::numeric_limits<std::size_t>::max()}) {
        SCOPED_TRACE(std::to_string(count) + " bytes");
        BlockQueue queue(1024);
        std::vector<std::uint8_t> large(std::min<std::size_t>(count, 4096), 0xAB);
        Header header;
        header.elapsed = 7;
        // Only a size up to the ring's has bytes behind it: anything read past them is a fault.
        EXPECT_FALSE(queue.push(header, count <= large.size() ? large.data() : small.data(), count));
        EXPECT_EQ(queue.lostBlocks(), 1u);
        std::vector<std::uint8_t> bytes;
        EXPECT_FALSE(queue.pop(header, bytes)) << "nothing written";

        header.elapsed = 8;
        ASSERT_TRUE(queue.push(header, small.data(), small.size()));
        ASSERT_TRUE(queue.pop(header, bytes));
        EXPECT_EQ(header.elapsed, 8u);
        EXPECT_EQ(bytes, small);
    }
}

// The audio thread pushing while the recording thread pops: every block pushed is popped once,
// in order and intact, and the lost ones are exactly those the push refused. The reader stops
// now and then until the ring has overflowed, so that losses happen between accepted blocks;
// otherwise the writer waits for room, as an offline render does, so that how fast either
// thread runs decides nothing.
TEST(BlockQueueThreads, TheReaderSeesEveryAcceptedBlockOnceInOrderAndIntact) {
    constexpr std::uint64_t Blocks = 20000;
    const auto byteOf = [](std::uint64_t sequence, std::size_t i) {
        return static_cast<std::uint8_t>(sequence * 31 + i * 7 + (sequence >> 8));
    };
    const auto sizeOf = [](std::uint64_t sequence) { return static_cast<std::size_t>(sequence * 37 % 700); };
    BlockQueue queue(8192);
    std::vector<bool> accepted(Blocks, false);
    std::atomic<bool> writerDone{false};
    std::atomic<bool> overflowed{false};
    std::atomic<bool> readerPaused{false};

    std::thread writer([&] {
        std::vector<std::uint8_t> bytes;
        for (std::uint64_t sequence = 0; sequence < Blocks; ++sequence) {
            Header header;
            header.elapsed = sequence;
            header.length = static_cast<std::int32_t>(sizeOf(sequence));
            header.hasTransport = sequence % 3 == 0;
            header.transport.ppqPosition = static_cast<double>(sequence) / 4.0;
            if (sequence % 2 == 0)
                header.transport.barCount = -static_cast<std::int64_t>(sequence);
            bytes.resize(sizeOf(sequence));
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = byteOf(sequence, i);
            if (!readerPaused)
                while (queue.couldEverHold(bytes.size()) && !queue.hasRoomFor(bytes.size()) && !readerPaused)
                    std::this_thread::yield();
            accepted[sequence] = queue.push(header, bytes.data(), bytes.size());
            if (!accepted[sequence]) {
                // One loss a pause: the reader goes on before the next push.
                overflowed = true;
                while (readerPaused)
                    std::this_thread::yield();
            }
        }
        writerDone = true;
    });

    std::vector<std::uint64_t> seen;
    std::size_t faults = 0;
    Header header;
    std::vector<std::uint8_t> bytes;
    std::size_t nextPause = 1000;
    for (;;) {
        if (seen.size() == nextPause) {
            nextPause += 2000;
            overflowed = false;
            readerPaused = true;
            while (!overflowed && !writerDone)
                std::this_thread::yield();
            readerPaused = false;
        }
        if (!queue.pop(header, bytes)) {
            // Read before looking again, so that a block pushed last is not missed.
            const bool done = writerDone;
            if (!queue.pop(header, bytes)) {
                if (done)
                    break;
                std::this_thread::yield();
                continue;
            }
        }
        const std::uint64_t sequence = header.elapsed;
        bool intact =
            header.length == static_cast<std::int32_t>(sizeOf(sequence)) &&
            bytes.size() == sizeOf(sequence) && header.hasTransport == (sequence % 3 == 0) &&
            header.transport.ppqPosition == static_cast<double>(sequence) / 4.0 &&
            header.transport.barCount ==
                (sequence % 2 == 0 ? std::optional<std::int64_t>(-static_cast<std::int64_t>(sequence))
                                   : std::nullopt) &&
            !header.transport.bpm && !header.transport.isPlaying;
        for (std::size_t i = 0; intact && i < bytes.size(); ++i)
            intact = bytes[i] == byteOf(sequence, i);
        if (!intact && faults++ < 5)
            ADD_FAILURE() << "block " << sequence << " came out damaged";
        seen.push_back(sequence);
    }
    writer.join();

    std::vector<std::uint64_t> pushed;
    for (std::uint64_t sequence = 0; sequence < Blocks; ++sequence)
        if (accepted[sequence])
            pushed.push_back(sequence);
    EXPECT_EQ(seen, pushed) << "every accepted block once, in order, and no other";
    EXPECT_EQ(queue.lostBlocks(), Blocks - pushed.size());
    EXPECT_GT(queue.lostBlocks(), 0u) << "the pauses overflowed the ring";
    EXPECT_GT(pushed.size(), Blocks / 4);
}

// A reader that catches up to where the writer was when it began takes the blocks pushed before,
// and leaves those pushed meanwhile to the next reader.
TEST(BlockQueue, APopUntilAWritePositionLeavesTheBlocksPushedAfterIt) {
    BlockQueue queue(1024);
    Header header;
    std::vector<std::uint8_t> popped;
    const auto push = [&](std::uint8_t byte) {
        header.elapsed = byte;
        ASSERT_TRUE(queue.push(header, &byte, 1));
    };
    push(1);
    push(2);
    const std::uint64_t until = queue.writePosition();
    push(3);
    std::vector<std::uint64_t> taken;
    while (queue.pop(header, popped, until))
        taken.push_back(header.elapsed);
    EXPECT_EQ(taken, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_FALSE(queue.pop(header, popped, until));
    ASSERT_TRUE(queue.pop(header, popped));
    EXPECT_EQ(header.elapsed, 3u);
    EXPECT_EQ(popped, std::vector<std::uint8_t>{3});
    EXPECT_FALSE(queue.pop(header, popped));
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
    Header header;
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
