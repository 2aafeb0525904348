/*
 * Drives MIDIElementStreamAdapter with random raw blocks, using functors declared in the support
 * header: an identity pass-through, output filters read through processConst and through
 * processInto, and a live pass-through. randomBlock draws elements from randomByte and advances a
 * time kept by the caller, so element times never go backwards across blocks. Each test runs a
 * fixed seed for thousands of rounds and stops at the first round that fails.
 */
#include "MIDIBytesTestSupport.h"

#include "midi/MIDIElementStreamAdapter.h"
#include "support/MIDIBytes.h"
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

/// Bytes that look like MIDI often enough to reach every state: status bytes of every
/// kind, data bytes, and the odd undefined byte.
std::uint8_t randomByte(std::mt19937& rng) {
    // Each channel status kind once, then every byte from 0xF0 to 0xFF.
    static const std::uint8_t statuses[] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0,
                                            0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
                                            0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
    // Three in ten a status byte, with a random channel for channel kinds, six in ten a data byte,
    // one in ten any byte.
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
    // Zero to 23 elements, each zero to eight bytes, so empty elements occur.
    Block block(rng() % 24);
    for (RawDataElement& element : block) {
        element.rawData.resize(rng() % 9);
        for (std::uint8_t& byte : element.rawData)
            byte = randomByte(rng);
        // Steps of 0 to 2 samples, so several elements can share a time.
        time += static_cast<std::int32_t>(rng() % 3);
        element.time = TimeValueSampleIndex{time};
        // Port 1 one time in four, else port 0.
        element.port = rng() % 4 == 0 ? 1u : 0u;
    }
    return block;
}

TEST(StreamAdapterFuzz, RandomBytesThenValidMessages) {
    std::mt19937 rng(20240611u);
    PassThrough identity;
    MIDIElementStreamAdapter adapter(&identity);
    std::int32_t time = 0;
    for (int round = 0; round < 3000; ++round) {
        for (const RawDataElement& element : adapter.processConst(randomBlock(rng, time)))
            EXPECT_EQ(testsupport::malformation(element), "");
        // No block may leave the parser in ErrorState.
        EXPECT_NE(adapter.getStreamIO().getConverter().getParserState(), MIDIParserFAState::ErrorState);

        // Every tenth round, the known block is placed 10 samples after the random bytes, and time
        // moves on 10 more before the next block.
        if (round % 10 == 0) {
            time += 10;
            ASSERT_EQ(lines(adapter.processConst(knownBlock(time))), knownBlockOutput(time))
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
    // Handed over as an AllFunctor pointer, so this adapter takes the processInto path.
    MIDIElementStreamAdapter filteredInto(static_cast<MIDIElementStreamAdapter::AllFunctor*>(&filtersInto));
    Block out;
    LivePassThrough live;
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

        // The same filter for both adapters, so their outputs can be compared line by line.
        filtersInto.filter = filters.filter;

        const Block block = randomBlock(rng, time);
        const Block filteredOut = filtered.processConst(block);
        for (const RawDataElement& element : filteredOut)
            EXPECT_EQ(testsupport::malformation(element), "");
        // out is kept from round to round, so its reuse is part of what is compared.
        filteredInto.processInto(block, out);
        EXPECT_EQ(lines(out), lines(filteredOut)) << "writing into kept storage changes nothing";
        for (const RawDataElement& element : liveAdapter.processConst(block)) {
            EXPECT_EQ(testsupport::malformation(element), "");
            // A first byte below 0xF0 is a channel status.
            EXPECT_LT(element.rawData.front(), 0xF0) << "live mode passes channel messages only";
        }
        if (::testing::Test::HasFailure())
            FAIL() << "stopped at round " << round;
    }
}

} // namespace
