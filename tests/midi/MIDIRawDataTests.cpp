/*
 * Checks MIDIRawData against what a std::vector of bytes would hold. Contents up to InlineCapacity
 * bytes stay inside the object, and longer ones move to a heap block. Each test loads distinct
 * byte runs and reads them back as a vector through begin and end. The tests cover every count
 * across the inline boundary, piecewise growth, and copies, moves and swaps between inline and
 * heap storage. They also cover reuse of a heap block by shorter contents, and the comparison
 * operators.
 */
#include "midi/MIDIRawData.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using sp::MIDIRawData;
// Sizes below are written as multiples of this room, so the boundaries tested follow whatever
// value the class gives it.
constexpr std::size_t Inline = MIDIRawData::InlineCapacity;

/// count bytes, each different from its neighbours and from those of another seed.
std::vector<std::uint8_t> pattern(std::size_t count, std::uint8_t seed = 0) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + 7 * i + 1);
    return bytes;
}

std::vector<std::uint8_t> bytesOf(const MIDIRawData& data) {
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

MIDIRawData holding(std::size_t count, std::uint8_t seed = 0) {
    // Filling through assign on a default-constructed value means every test that uses this also
    // exercises assign.
    const std::vector<std::uint8_t> bytes = pattern(count, seed);
    MIDIRawData data;
    data.assign(bytes.data(), bytes.size());
    return data;
}

// Every count on both sides of the inline room, as the short copy splits them into word sizes.
TEST(MIDIRawData, HoldsEveryCountInlineUpToItsRoomAndOnTheHeapBeyond) {
    for (std::size_t count = 0; count <= 3 * Inline; ++count) {
        const std::vector<std::uint8_t> bytes = pattern(count);
        const MIDIRawData data(bytes);
        EXPECT_EQ(bytesOf(data), bytes) << count;
        EXPECT_EQ(data.size(), count);
        EXPECT_EQ(data.empty(), count == 0);
        if (count <= Inline) {
            EXPECT_EQ(data.capacity(), Inline) << count;
            // Inline means inside the object itself.
            const auto* const self = reinterpret_cast<const std::uint8_t*>(&data);
            EXPECT_TRUE(data.data() >= self && data.data() < self + sizeof data) << count;
        } else {
            EXPECT_GE(data.capacity(), count);
        }
    }
}

// Growing one byte at a time across the boundary, and the ways in that build bytes piecewise.
TEST(MIDIRawData, GrowsAcrossTheBoundaryKeepingItsBytes) {
    MIDIRawData grown;
    std::vector<std::uint8_t> expected;
    for (std::size_t i = 0; i < 3 * Inline + 1; ++i) {
        grown.push_back(static_cast<std::uint8_t>(i + 1));
        expected.push_back(static_cast<std::uint8_t>(i + 1));
        // ASSERT stops at the first mismatch, so the failure names the push that broke the bytes
        // instead of repeating for every later one.
        ASSERT_EQ(bytesOf(grown), expected) << i;
    }
    EXPECT_GT(grown.capacity(), Inline);
    EXPECT_EQ(grown.front(), 1);
    EXPECT_EQ(grown.back(), expected.back());

    MIDIRawData resized{0x90, 0x3C};
    // Grows from two inline bytes past the room, padding with 0xAA exactly as the vector resize
    // below does.
    resized.resize(Inline + 4, 0xAA);
    std::vector<std::uint8_t> padded{0x90, 0x3C};
    padded.resize(Inline + 4, 0xAA);
    EXPECT_EQ(bytesOf(resized), padded);
    resized.resize(1);
    EXPECT_EQ(bytesOf(resized), std::vector<std::uint8_t>{0x90});
    // Growing again after the shrink must fill with zeros, not bring back the 0x3C or 0xAA bytes
    // that were there before.
    resized.resize(3);
    EXPECT_EQ(bytesOf(resized), (std::vector<std::uint8_t>{0x90, 0, 0}));

    const std::vector<int> wide{0xF0, 1, 2, 0xF7};
    // The range constructor takes int iterators here; each value fits in a byte, so the bytes
    // match one for one.
    EXPECT_EQ(bytesOf(MIDIRawData(wide.begin(), wide.end())), (std::vector<std::uint8_t>{0xF0, 1, 2, 0xF7}));
    const std::string text(Inline + 2, 'x');
    MIDIRawData fromText;
    fromText.assign(text.begin(), text.end());
    EXPECT_EQ(bytesOf(fromText), std::vector<std::uint8_t>(Inline + 2, 'x'));
    // The count-and-value constructor with one byte more than the room, so the value lands on the
    // heap.
    EXPECT_EQ(bytesOf(MIDIRawData(Inline + 1, 7)), std::vector<std::uint8_t>(Inline + 1, 7));
}

// Copies and moves between every pairing of inline and heap storage: the bytes arrive whole, a
// moved-from value is empty and usable, and a heap target large enough keeps its block.
TEST(MIDIRawData, CopiesAndMovesBetweenInlineAndHeapStorage) {
    const struct {
        const char* name;
        std::size_t source;
        std::size_t target;
    } cases[] = {
        {"inline into inline", 3, 2},
        {"inline into heap", 3, 4 * Inline},
        {"heap into inline", 2 * Inline, 1},
        {"heap into a smaller heap", 4 * Inline, Inline + 1},
        {"heap into a larger heap", Inline + 1, 4 * Inline},
        {"empty into heap", 0, 2 * Inline},
        {"full inline into inline", Inline, Inline},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> expected = pattern(c.source, 1);
        // Seed 100 makes the target's old bytes differ from the source's, so a stale byte left
        // after assignment would show.
        const auto fresh = [&] { return holding(c.target, 100); };

        const MIDIRawData source = holding(c.source, 1);
        {
            MIDIRawData target = fresh();
            const std::uint8_t* const before = target.data();
            const std::size_t room = target.capacity();
            target = source;
            EXPECT_EQ(bytesOf(target), expected);
            EXPECT_EQ(bytesOf(source), expected);
            // Block reuse is required only when the target already had a heap block whose capacity
            // fits the source's byte count.
            if (room > Inline && room >= c.source) {
                EXPECT_EQ(target.data(), before) << "a heap block large enough is kept";
                EXPECT_EQ(target.capacity(), room);
            }
        }
        {
            const MIDIRawData copy(source);
            EXPECT_EQ(bytesOf(copy), expected);
            // A copy is on the heap exactly when its byte count exceeds the room, so a short copy
            // never takes a block.
            EXPECT_EQ(copy.capacity() > Inline, c.source > Inline) << "a short copy is inline";
        }
        {
            MIDIRawData moved = holding(c.source, 1);
            MIDIRawData target = fresh();
            target = std::move(moved);
            EXPECT_EQ(bytesOf(target), expected);
            EXPECT_TRUE(moved.empty()); // NOLINT(bugprone-use-after-move)
            moved.push_back(0xF8);
            EXPECT_EQ(bytesOf(moved), std::vector<std::uint8_t>{0xF8});
        }
        {
            MIDIRawData moved = holding(c.source, 1);
            const MIDIRawData target(std::move(moved));
            EXPECT_EQ(bytesOf(target), expected);
            EXPECT_TRUE(moved.empty()); // NOLINT(bugprone-use-after-move)
        }
        {
            MIDIRawData a = holding(c.source, 1);
            MIDIRawData b = fresh();
            const std::vector<std::uint8_t> bBytes = bytesOf(b);
            a.swap(b);
            EXPECT_EQ(bytesOf(a), bBytes);
            EXPECT_EQ(bytesOf(b), expected);
            // Unqualified swap finds the non-member overload by argument-dependent lookup, and
            // swapping back restores both values.
            swap(a, b);
            EXPECT_EQ(bytesOf(a), expected);
            EXPECT_EQ(bytesOf(b), bBytes);
        }
    }
}

// A buffer that once held a SysEx keeps its block for the short messages after it, as a vector
// does, so reusing it allocates nothing; only shrink_to_fit hands the block back.
TEST(MIDIRawData, KeepsItsHeapBlockWhenReusedForShorterMessages) {
    // Five times the room forces a heap block, whose address and capacity are recorded to check
    // that they survive the steps below.
    MIDIRawData data = holding(5 * Inline);
    const std::uint8_t* const block = data.data();
    const std::size_t room = data.capacity();
    const std::uint8_t noteOn[] = {0x90, 0x3C, 0x64};

    data.assign(noteOn, 3);
    EXPECT_EQ(bytesOf(data), (std::vector<std::uint8_t>{0x90, 0x3C, 0x64}));
    data.clear();
    data.resize(2);
    // Even move-assigning an inline temporary must leave the existing block in place, as the
    // address check below shows.
    data = MIDIRawData{0xF8};
    data = {0xC0, 5};
    data.reserve(room);
    data.assign(noteOn, 0);
    EXPECT_TRUE(data.empty());
    // Filling to exactly the recorded capacity shows that no step above shrank or replaced the
    // block; the temporary vector lives until the end of this statement.
    data.assign(pattern(room).data(), room);
    EXPECT_EQ(data.data(), block);
    EXPECT_EQ(data.capacity(), room);

    data.assign(noteOn, 3);
    // With three bytes, shrink_to_fit brings the value back inline.
    data.shrink_to_fit();
    EXPECT_EQ(data.capacity(), Inline);
    EXPECT_EQ(bytesOf(data), (std::vector<std::uint8_t>{0x90, 0x3C, 0x64}));

    MIDIRawData reserved;
    reserved.reserve(Inline);
    EXPECT_EQ(reserved.capacity(), Inline) << "a reserve within the inline room takes no block";
    reserved.reserve(Inline + 1);
    EXPECT_EQ(reserved.capacity(), Inline + 1);
}

// Equality and order by the bytes alone, wherever they are kept, ordered as vectors of bytes.
TEST(MIDIRawData, ComparesByItsBytesAsAVectorWould) {
    // Includes a value and its prefixes, two equal-length values differing only in the last byte,
    // and runs across the boundary with different seeds.
    const std::vector<std::vector<std::uint8_t>> values = {
        {},
        {0x80},
        {0x90, 0x3C},
        {0x90, 0x3C, 0x64},
        {0x90, 0x3C, 0x65},
        pattern(Inline),
        pattern(Inline + 1),
        pattern(Inline + 1, 3),
        pattern(3 * Inline),
    };
    for (const auto& a : values) {
        for (const auto& b : values) {
            const MIDIRawData x(a);
            // y starts on the heap and keeps its block through assign, so whenever x is inline the
            // pair compares across storage kinds.
            MIDIRawData y = holding(4 * Inline); // the same bytes in a heap block
            y.assign(b.data(), b.size());
            EXPECT_EQ(x == y, a == b) << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
            EXPECT_EQ(x != y, a != b);
            EXPECT_EQ(x < y, a < b) << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
        }
    }
}

} // namespace
