#include "midi/BufferRecorder.h"
#include "midi/ElementBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using namespace sp;
using namespace sp::MIDI;

// The host's sample clock is handed over as 32 bits: past 2^31 it goes on from the most
// negative time. A block across that point is stored as if nothing had wrapped.
TEST(RecorderClockWrap, ABlockAcrossTheWrapOfTheSampleClockKeepsItsOffsets) {
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
    ElementBuffer buffer; // 10 s at 44100 Hz
    buffer.par.setRecordPosition({1000});
    PlainBufferRecorder recorder(buffer);

    const auto cc = [](std::uint8_t value, std::int32_t time) {
        return MixedElement{AnyMessageVariant::Of(ControlChange(1, 1, value)), {time}, -1, 0};
    };
    // A note begins in the block before and ends in the block across the wrap point.
    AllMessageTuple before;
    before.liveStream = {{AnyMessageVariant::Of(NoteOn(1, 60, 100)), {top - 199}, -1, 0}};
    recorder.recordAllMessages(before, {top - 299, 200});
    AllMessageTuple block;
    block.liveStream = {{AnyMessageVariant::Of(FullNote(1, 60, 100, 64)), {top - 199}, 250, 0},
                        cc(1, top - 49),
                        cc(2, bottom + 50)};
    block.realtime = {RealtimeElement{RealtimeMessageVariant::Of(RealtimeTimingClock{}), {bottom + 60}, 0}};
    recorder.recordAllMessages(block, {top - 99, 200});

    std::vector<std::int32_t> times;
    for (const MixedElement& e : buffer.getStreamTuple().filteredStream)
        times.push_back(e.time.sampleIndex);
    EXPECT_EQ(times, (std::vector<std::int32_t>{1100, 1250, 1350}));
    EXPECT_EQ(buffer.getStreamTuple().filteredStream.at(0).length, 250);
    EXPECT_EQ(buffer.getNonChannelMessageTuple().realtime.at(0).time.sampleIndex, 1360);
    EXPECT_EQ(buffer.par.getRecordPosition().sampleIndex, 1400);
}

} // namespace
