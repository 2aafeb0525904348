/*
 * Checks that ElementBuffer's time-ordered copy shifts each captured element's sample time so that
 * the record position becomes time zero. It also reduces times into the capture length and sorts
 * every vector stably by the result. getTimeOrderedCopy returns a new copy, while copyTimeOrdered
 * refills a copy the caller owns and reuses its storage. The buffer's hold() guards both the
 * length and the elements. The last test relies on copyTimeOrdered reading both under that guard
 * while another thread rewrites them.
 */
#include "midi/ElementBuffer.h"
#include "support/ElementTimes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace sp;
using namespace sp::MIDI;
using testsupport::times;

// Builds a control-change element in which only the controller number and the sample time vary, so
// numbers() can later show the order the elements ended up in.
MixedElement controlChange(std::uint8_t number, std::int32_t time) {
    return MixedElement{AnyMessageVariant::Of(ControlChange(1, number, 0)), {time}, -1, 0};
}

RealtimeElement clock(std::int32_t time) {
    return RealtimeElement{RealtimeMessageVariant::Of(RealtimeTimingClock{}), {time}, 0};
}

// Reads back the controller numbers in stream order, assuming every element holds a ControlChange.
std::vector<int> numbers(const FilteredStream& stream) {
    std::vector<int> result;
    for (const MixedElement& e : stream)
        result.push_back(e.message.get<ControlChange>().number);
    return result;
}

// Writes the capture length and the sample rate under one hold, so a concurrent copy sees both or
// neither; the length in samples is their product, e.g. 1 s at 1000 Hz gives 1000.
void setLength(ElementBuffer& buffer, float seconds, std::uint64_t sampleRate) {
    const sp::ElementBuffer::Hold lock = buffer.hold();
    buffer.par.lengthSeconds = {seconds};
    buffer.conversionTimeSetup.sampleRate = sampleRate;
}

// Defaults: 10 s at 44100 Hz.
constexpr std::int32_t L = 441000;

// With record position 1000, time t maps to (t - 1000) mod L: 1000 becomes 0, L - 1000 becomes L -
// 2000, and 999 wraps to L - 1, so controller 1 moves last; the clocks at 0 and L - 1 land at L -
// 1000 and L - 1001.
TEST(TimeOrderedCopy, RotatesAndPutsEveryVectorInTimeOrder) {
    ElementBuffer buffer;
    buffer.par.setRecordPosition({1000});
    LiveStreamTuple tuple;
    tuple.activeNotes = {NoteOnElement{NoteOn(1, 64, 90), {999}, 0},
                         NoteOnElement{NoteOn(1, 65, 90), {1001}, 0}};
    tuple.filteredStream = {controlChange(1, 999), controlChange(2, 1000), controlChange(3, L - 1000)};
    buffer.setLiveStreamTuple(tuple);
    NonChannelMessageTuple other;
    other.realtime = {clock(0), clock(999), clock(1000), clock(L - 1)};
    buffer.appendOtherElements(other);

    const ElementBuffer::TimeOrderedCopy copy = buffer.getTimeOrderedCopy();
    EXPECT_EQ(copy.lengthInSamples, L);
    EXPECT_EQ(times(copy.stream.filteredStream), (std::vector<std::int32_t>{0, L - 2000, L - 1}));
    EXPECT_EQ(numbers(copy.stream.filteredStream), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(times(copy.stream.activeNotes), (std::vector<std::int32_t>{1, L - 1}));
    EXPECT_EQ(times(copy.other.realtime), (std::vector<std::int32_t>{0, L - 1001, L - 1000, L - 1}));
    EXPECT_EQ(times(buffer.getStreamTuple().filteredStream), (std::vector<std::int32_t>{999, 1000, L - 1000}))
        << "the capture itself is not touched";
}

TEST(TimeOrderedCopy, TimesOutsideTheCircleAreSortedKeepingTheStoredOrderOfEqualTimes) {
    // As a state saved with a longer capture leaves them until they are overwritten.
    ElementBuffer buffer;
    LiveStreamTuple tuple;
    tuple.filteredStream = {controlChange(1, 10), controlChange(2, L + 5), controlChange(3, 5),
                            controlChange(4, L + 10), controlChange(5, 2 * L + 10)};
    buffer.setLiveStreamTuple(tuple);

    // Times reduce modulo L here, so L + 5 and 5 both become 5; the stable sort keeps controller
    // 2, stored first, ahead of 3, and likewise keeps 1, 4, 5 in order at 10.
    const ElementBuffer::TimeOrderedCopy copy = buffer.getTimeOrderedCopy();
    EXPECT_EQ(times(copy.stream.filteredStream), (std::vector<std::int32_t>{5, 5, 10, 10, 10}));
    EXPECT_EQ(numbers(copy.stream.filteredStream), (std::vector<int>{2, 3, 1, 4, 5}));
}

TEST(TimeOrderedCopy, ReusesTheStorageOfTheCopyAndEmptiesItForACircleWithoutSamples) {
    ElementBuffer buffer;
    LiveStreamTuple tuple;
    for (std::int32_t t = 0; t < 100; ++t)
        tuple.filteredStream.push_back(controlChange(1, t * 100));
    buffer.setLiveStreamTuple(tuple);
    buffer.par.setRecordPosition({5000});

    ElementBuffer::TimeOrderedCopy copy;
    buffer.copyTimeOrdered(copy);
    const MixedElement* storage = copy.stream.filteredStream.data();
    // A second copy into the same object keeps the vector's buffer, since the element count is
    // unchanged.
    buffer.copyTimeOrdered(copy);
    EXPECT_EQ(copy.stream.filteredStream.data(), storage);
    EXPECT_EQ(copy.stream.filteredStream.size(), 100u);

    // A zero-second length gives a circle of 0 samples, and the copy comes back empty even though
    // the capture still holds 100 elements.
    setLength(buffer, 0.0f, 44100);
    buffer.copyTimeOrdered(copy);
    EXPECT_EQ(copy.lengthInSamples, 0);
    EXPECT_TRUE(copy.stream.filteredStream.empty());
}

// A length change on another thread, with the capture refilled for the new length, never
// falls between reading the length and copying the elements.
TEST(TimeOrderedCopy, LengthAndElementsAreReadTogether) {
    ElementBuffer buffer;
    setLength(buffer, 1.0f, 1000);
    // Refills the capture with one element every 10 samples below length, which gives length / 10
    // elements; the reader's size assertion relies on this.
    const auto fill = [&buffer](std::int32_t length) {
        LiveStreamTuple tuple;
        for (std::int32_t t = 0; t < length; t += 10)
            tuple.filteredStream.push_back(controlChange(1, t));
        buffer.setLiveStreamTuple(tuple);
    };
    fill(1000);
    std::atomic<bool> done{false};
    std::thread messageThread([&] {
        for (int i = 0; i < 2000; ++i) {
            // The outer hold keeps the length change and the refill together, so a reader never
            // sees a 2000-sample length with 100 elements, or the reverse.
            const sp::ElementBuffer::Hold lock = buffer.hold();
            const bool longer = i % 2 == 0;
            setLength(buffer, longer ? 2.0f : 1.0f, 1000);
            fill(longer ? 2000 : 1000);
        }
        done = true;
    });

    ElementBuffer::TimeOrderedCopy copy;
    int copies = 0;
    // Loops until the writer finishes, but always makes at least one copy, even if the writer ends
    // before the first iteration.
    while (!done || copies == 0) {
        buffer.copyTimeOrdered(copy);
        // Both checks fail if the length and the elements come from different moments: 1000
        // samples need 100 elements whose last time is 990, and 2000 samples need 200.
        ASSERT_EQ(static_cast<std::int32_t>(copy.stream.filteredStream.size()), copy.lengthInSamples / 10);
        ASSERT_LT(copy.stream.filteredStream.back().time.sampleIndex, copy.lengthInSamples);
        ++copies;
    }
    messageThread.join();
}

} // namespace
