#include "plugin/juce/PendingMIDIOutput.h"
#include "plugin/juce/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tessolvik::test {
namespace {

sp::MIDI::RawDataElement At(std::int64_t time, std::vector<std::uint8_t> bytes) {
    sp::MIDI::RawDataElement element;
    element.rawData.assign(bytes.begin(), bytes.end());
    element.time.sampleIndex = static_cast<std::int32_t>(static_cast<std::uint32_t>(time));
    return element;
}

struct Output {
    sp::PendingMIDIOutput output;
    juce::MidiBuffer now;

    Output() { output.reserve(4096); }

    std::vector<HostEvent> write(const std::vector<sp::MIDI::RawDataElement>& out, std::uint32_t start,
                                 std::int32_t length = 512) {
        output.write(out, start, length, now);
        return EventsOf(now);
    }
};

const std::vector<std::uint8_t> A{0x90, 60, 1};
const std::vector<std::uint8_t> B{0x90, 61, 2};
const std::vector<std::uint8_t> C{0x90, 62, 3};

TEST(PendingMIDIOutput, EventAfterTheBlockGoesOutInTheBlockItFallsIn) {
    Output o;
    EXPECT_EQ(o.write({At(1024 + 10, A), At(1024 + 600, B)}, 1024), (std::vector<HostEvent>{{10, A}}));
    EXPECT_EQ(o.output.pendingCount(), 1);
    EXPECT_EQ(o.write({}, 1536), (std::vector<HostEvent>{{88, B}}));
    EXPECT_EQ(o.output.pendingCount(), 0);
}

TEST(PendingMIDIOutput, EqualOffsetsKeepTheirOrderWithPendingFirst) {
    Output o;
    EXPECT_EQ(o.write({At(700, A), At(700, B)}, 0), std::vector<HostEvent>{});
    EXPECT_EQ(o.write({At(700, C), At(690, A)}, 512),
              (std::vector<HostEvent>{{178, A}, {188, A}, {188, B}, {188, C}}));
}

TEST(PendingMIDIOutput, EventDueLaterWaitsOverSeveralBlocks) {
    Output o;
    o.write({At(2000, A)}, 0);
    EXPECT_TRUE(o.write({}, 512).empty());
    EXPECT_TRUE(o.write({}, 1024).empty());
    EXPECT_EQ(o.write({}, 1536), (std::vector<HostEvent>{{464, A}}));
}

TEST(PendingMIDIOutput, EmptyEventsAreDroppedAndLateOnesGoOutAtTheStart) {
    Output o;
    EXPECT_EQ(o.write({At(600, {}), At(500, A), At(530, B)}, 1000), (std::vector<HostEvent>{{0, A}, {0, B}}));
    EXPECT_EQ(o.output.pendingCount(), 0);
}

// Times are 32-bit sample positions that wrap; offsets are their wrapping difference from
// the block's start, so a block across the wrap and pending events over it keep their places.
TEST(PendingMIDIOutput, OffsetsAcrossTheWrapOfTheSampleClock) {
    Output o;
    const std::uint32_t start = 0xFFFFFF00u;
    EXPECT_EQ(o.write({At(0xFFFFFF10ll, A), At(0x100000010ll, B), At(0x100000200ll, C)}, start),
              (std::vector<HostEvent>{{0x10, A}, {0x110, B}}));
    EXPECT_EQ(o.write({}, start + 512u), (std::vector<HostEvent>{{0x300 - 512, C}}));

    const std::uint32_t signedEdge = 0x7FFFFF00u;
    EXPECT_EQ(o.write({At(0x7FFFFFFFll, A), At(0x80000001ll, B)}, signedEdge),
              (std::vector<HostEvent>{{0xFF, A}, {0x101, B}}));
}

/// One event of every kind addEvent measures (running data, SysEx with and without its end, meta
/// events, status bytes with too few data bytes, a SysEx too long for the buffer), at a time mostly
/// after the last, some before it.
struct RandomEvents {
    std::mt19937 rng{77};
    int time = 0;

    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    std::vector<std::uint8_t> next() {
        time = pick(8) == 0 ? pick(time + 1) : time + pick(3);
        std::vector<std::uint8_t> bytes;
        switch (pick(8)) {
        case 0:
            return {0xF0, 1, 2, 0xF7, 0x90, 60};
        case 1:
            return {0xF0, 1, 2};
        case 2:
            return {0xFF, 0x51, 3, 7, 0xA1, 0x20};
        case 3:
            return {0x40, 0x41};
        case 4:
            bytes.assign(70000, 0x11);
            bytes.front() = 0xF0;
            return bytes;
        case 5: // a SysEx longer than the short ones copied in one piece
            bytes = std::vector<std::uint8_t>(static_cast<std::size_t>(30 + pick(60)), 0x22);
            bytes.front() = 0xF0;
            bytes.back() = 0xF7;
            return bytes;
        default:
            bytes = std::vector<std::uint8_t>{static_cast<std::uint8_t>(0x80 + pick(0x70)), 60, 100, 3};
            bytes.resize(static_cast<std::size_t>(pick(5)));
            return bytes;
        }
    }
};

std::vector<std::uint8_t> BytesOf(const juce::MidiBuffer& buffer) {
    return std::vector<std::uint8_t>(buffer.data.begin(), buffer.data.end());
}

// The appender writes the bytes addEvent writes.
TEST(PendingMIDIOutput, AppenderWritesWhatAddEventWrites) {
    RandomEvents events;
    for (int round = 0; round < 300; ++round) {
        juce::MidiBuffer expected;
        juce::MidiBuffer appended;
        sp::InOrderMIDIAppender appender(appended);
        events.time = 0;
        for (int i = 0, n = events.pick(60); i < n; ++i) {
            const std::vector<std::uint8_t> bytes = events.next();
            const int count = static_cast<int>(bytes.size());
            if (count > 0)
                expected.addEvent(bytes.data(), count, events.time);
            appender.add(bytes.data(), count, events.time);
        }
        ASSERT_EQ(BytesOf(appended), BytesOf(expected)) << "round " << round;
    }
}

// A block's events go out as addEvent would have written them one by one, though gathered apart
// and handed over in one piece; what falls after the block goes out in the next.
TEST(PendingMIDIOutput, BlockGoesOutAsAddEventWritesIt) {
    RandomEvents events;
    Output o;
    constexpr std::int32_t length = 64;
    std::uint32_t start = 0;
    for (int round = 0; round < 300; ++round) {
        juce::MidiBuffer expected;
        for (const auto event : o.output.pending())
            if (event.samplePosition < length)
                expected.addEvent(event.data, event.numBytes, event.samplePosition);
        std::vector<sp::MIDI::RawDataElement> out;
        events.time = 0;
        for (int i = 0, n = events.pick(60); i < n; ++i) {
            const std::vector<std::uint8_t> bytes = events.next();
            out.push_back(At(start + static_cast<std::uint32_t>(events.time), bytes));
            if (!bytes.empty() && events.time < length)
                expected.addEvent(bytes.data(), static_cast<int>(bytes.size()), events.time);
        }
        o.output.write(out, start, length, o.now);
        ASSERT_EQ(BytesOf(o.now), BytesOf(expected)) << "round " << round;
        start += static_cast<std::uint32_t>(length);
    }
}

} // namespace
} // namespace tessolvik::test
