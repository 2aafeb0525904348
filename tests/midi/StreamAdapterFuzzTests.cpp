#include "MIDIBytesTestSupport.h"

#include "midi/MIDIElementStreamAdapter.h"
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

// Random byte sequences through the adapter: nothing may crash or trip the sanitizers,
// everything that comes out must be well-formed MIDI, and a block of valid messages
// after the garbage must come out as it went in.

namespace {

using namespace midibytes;
using Block = std::vector<RawDataElement>;

class Identity : public IUnaryFunctor<AllMessageTuple> {
public:
    AllMessageTuple processConst(const AllMessageTuple& input) const override { return input; }
};

class LiveIdentity : public IUnaryFunctor<LiveStream> {
public:
    LiveStream processConst(const LiveStream& input) const override { return input; }
};

/// Bytes that look like MIDI often enough to reach every state: status bytes of every
/// kind, data bytes, and the odd undefined byte.
std::uint8_t randomByte(std::mt19937& rng) {
    static const std::uint8_t statuses[] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0,
                                            0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
                                            0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
    const unsigned kind = rng() % 10;
    if (kind < 3) {
        const std::uint8_t status = statuses[rng() % std::size(statuses)];
        return status < 0xF0 ? static_cast<std::uint8_t>(status | (rng() % 16)) : status;
    }
    if (kind < 9)
        return static_cast<std::uint8_t>(rng() % 8 == 0 ? 0x3C + rng() % 4 : rng() % 128);
    return static_cast<std::uint8_t>(rng() % 256);
}

Block randomBlock(std::mt19937& rng, std::int32_t& time) {
    Block block(rng() % 24);
    for (RawDataElement& element : block) {
        element.rawData.resize(rng() % 9);
        for (std::uint8_t& byte : element.rawData)
            byte = randomByte(rng);
        time += static_cast<std::int32_t>(rng() % 3);
        element.time = TimeValueSampleIndex{time};
        element.port = rng() % 4 == 0 ? 1u : 0u;
    }
    return block;
}

std::size_t expectedLength(std::uint8_t status) {
    if (status < 0xF0)
        return (status & 0xF0u) == 0xC0u || (status & 0xF0u) == 0xD0u ? 2 : 3;
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    default:
        return 1;
    }
}

/// One complete message: a status byte, data bytes below 80, the right length.
void expectWellFormed(const RawDataElement& element) {
    const MIDIRawData& bytes = element.rawData;
    ASSERT_FALSE(bytes.empty());
    EXPECT_GE(element.time.sampleIndex, 0);
    const std::uint8_t status = bytes.front();
    ASSERT_GE(status, 0x80) << hex(bytes);
    if (status == 0xF0) {
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.back(), 0xF7) << hex(bytes);
        for (std::size_t i = 1; i + 1 < bytes.size(); ++i)
            EXPECT_LT(bytes[i], 0x80) << hex(bytes);
        return;
    }
    EXPECT_NE(status, 0xF7);
    EXPECT_EQ(bytes.size(), expectedLength(status)) << hex(bytes);
    for (std::size_t i = 1; i < bytes.size(); ++i)
        EXPECT_LT(bytes[i], 0x80) << hex(bytes);
}

/// Valid messages of every group, starting at time t.
Block validBlock(std::int32_t t) {
    return {raw({0xB5, 0x0A, 0x20}, t), raw({0x9F, 0x7F, 0x01}, t + 1),       raw({0x8F, 0x7F, 0x00}, t + 2),
            raw({0xF8}, t + 3),         raw({0xF0, 0x01, 0x02, 0xF7}, t + 4), raw({0xF2, 0x05, 0x00}, t + 5)};
}

std::vector<std::string> expectedValidOutput(std::int32_t t) {
    auto at = [t](int offset, const char* bytes) { return std::to_string(t + offset) + ": " + bytes; };
    return {at(0, "B5 0A 20"), at(1, "9F 7F 01"), at(2, "8F 7F 00"),
            at(5, "F2 05 00"), at(3, "F8"),       at(4, "F0 01 02 F7")};
}

TEST(StreamAdapterFuzz, RandomBytesThenValidMessages) {
    std::mt19937 rng(20240611u);
    Identity identity;
    MIDIElementStreamAdapter adapter(&identity);
    std::int32_t time = 0;
    for (int round = 0; round < 3000; ++round) {
        for (const RawDataElement& element : adapter.processConst(randomBlock(rng, time)))
            expectWellFormed(element);
        EXPECT_NE(adapter.getStreamIO().getConverter().getParserState(), MIDIParserFAState::ErrorState);

        if (round % 10 == 0) {
            time += 10;
            ASSERT_EQ(lines(adapter.processConst(validBlock(time))), expectedValidOutput(time))
                << "round " << round;
            time += 10;
        }
        if (::testing::Test::HasFailure())
            FAIL() << "stopped at round " << round;
    }
}

TEST(StreamAdapterFuzz, RandomBytesThroughFiltersAndLiveMode) {
    std::mt19937 rng(77u);
    OutputFilters filters;
    MIDIElementStreamAdapter filtered(&filters);
    OutputFiltersInto filtersInto;
    MIDIElementStreamAdapter filteredInto(static_cast<MIDIElementStreamAdapter::AllFunctor*>(&filtersInto));
    Block out;
    LiveIdentity live;
    MIDIElementStreamAdapter liveAdapter(&live);
    std::int32_t time = 0;
    for (int round = 0; round < 2000; ++round) {
        bool* switches[] = {
            &filters.filter.notes,          &filters.filter.controlChange, &filters.filter.afterTouch,
            &filters.filter.polyAftertouch, &filters.filter.programChange, &filters.filter.pitchBend,
            &filters.filter.realtime,       &filters.filter.systemCommon,  &filters.filter.sysEx};
        for (bool* flag : switches)
            *flag = rng() % 4 != 0;
        for (bool& channel : filters.filter.channel)
            channel = rng() % 4 != 0;

        filtersInto.filter = filters.filter;

        const Block block = randomBlock(rng, time);
        const Block filteredOut = filtered.processConst(block);
        for (const RawDataElement& element : filteredOut)
            expectWellFormed(element);
        filteredInto.processInto(block, out);
        EXPECT_EQ(lines(out), lines(filteredOut)) << "writing into kept storage changes nothing";
        for (const RawDataElement& element : liveAdapter.processConst(block)) {
            expectWellFormed(element);
            EXPECT_LT(element.rawData.front(), 0xF0) << "live mode passes channel messages only";
        }
        if (::testing::Test::HasFailure())
            FAIL() << "stopped at round " << round;
    }
}

} // namespace
