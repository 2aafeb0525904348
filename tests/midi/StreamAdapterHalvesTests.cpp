#include "MIDIBytesTestSupport.h"

#include "midi/MIDIElementStreamAdapter.h"
#include "midi/StreamIO.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// The plug-in's road split in two, each half with an adapter of its own over the same blocks:
// one passes the block on, the other pairs it and hands it to the stage. Together they must do
// what one adapter does with both: the same bytes out, the same blocks to the stage.

namespace {

using namespace midibytes;
using Lines = std::vector<std::string>;
using Block = std::vector<RawDataElement>;

/// The bytes of one element, built from pieces of every shape a host's buffer can bring: whole
/// messages of each kind, running status, a SysEx split over elements, realtime bytes inside
/// another message, several messages at once and the odd stray byte.
class RawStreamMaker {
public:
    explicit RawStreamMaker(std::uint32_t seed) : _rng(seed) {}

    /// A quarter of the blocks as most hosts send them: one whole message per element.
    Block block() {
        Block block(_rng() % 16);
        const bool wholeMessages = _rng() % 4 == 0;
        for (RawDataElement& element : block) {
            const unsigned pieces = wholeMessages ? 1 : 1 + _rng() % 3;
            for (unsigned p = 0; p < pieces; ++p)
                addPiece(element.rawData, wholeMessages);
            _time += static_cast<std::int32_t>(_rng() % 3);
            element.time = TimeValueSampleIndex{_time};
            element.port = _rng() % 6 == 0 ? 1u : 0u;
        }
        _time += 64;
        return block;
    }

    /// Every kind on or off, with all of them on (the default) a third of the time.
    FilterData filter() {
        FilterData filter;
        filter.sysEx = true;
        if (_rng() % 3 == 0)
            return filter;
        for (bool* flag : {&filter.notes, &filter.controlChange, &filter.afterTouch, &filter.polyAftertouch,
                           &filter.programChange, &filter.pitchBend, &filter.realtime, &filter.systemCommon,
                           &filter.sysEx})
            *flag = _rng() % 4 != 0;
        for (bool& channel : filter.channel)
            channel = _rng() % 8 != 0;
        return filter;
    }

private:
    std::mt19937 _rng;
    std::int32_t _time = 0;

    std::uint8_t data() { return static_cast<std::uint8_t>(_rng() % 128); }
    /// Few pitches and channels, so that notes pair, inside blocks and across them.
    std::uint8_t pitch() { return static_cast<std::uint8_t>(60 + _rng() % 4); }
    std::uint8_t channel() { return static_cast<std::uint8_t>(_rng() % 3 == 0 ? _rng() % 16 : 0); }

    void addPiece(MIDIRawData& bytes, bool wholeMessage) {
        const auto add = [&](std::initializer_list<std::uint8_t> more) {
            for (const std::uint8_t byte : more)
                bytes.push_back(byte);
        };
        static const unsigned whole[] = {0, 2, 4, 5, 10};
        switch (wholeMessage ? whole[_rng() % std::size(whole)] : _rng() % 16) {
        case 0:
        case 1:
            add({static_cast<std::uint8_t>(0x90 | channel()), pitch(),
                 static_cast<std::uint8_t>(_rng() % 4 == 0 ? 0 : 1 + _rng() % 127)});
            break;
        case 2:
        case 3:
            add({static_cast<std::uint8_t>(0x80 | channel()), pitch(), data()});
            break;
        case 4: {
            static const std::uint8_t kinds[] = {0xA0, 0xB0, 0xE0};
            add({static_cast<std::uint8_t>(kinds[_rng() % 3] | channel()), data(), data()});
            break;
        }
        case 5:
            add({static_cast<std::uint8_t>((_rng() % 2 == 0 ? 0xC0 : 0xD0) | channel()), data()});
            break;
        case 6:
            // Running status: the data of a message without its status byte.
            add({_rng() % 2 == 0 ? pitch() : data(), data()});
            break;
        case 7: {
            static const std::uint8_t realtime[] = {0xF8, 0xFA, 0xFB, 0xFC, 0xFE, 0xFF, 0xF9, 0xFD};
            add({realtime[_rng() % std::size(realtime)]});
            break;
        }
        case 8:
            // Realtime inside a message.
            add({static_cast<std::uint8_t>(0x90 | channel()), 0xF8, pitch(), data()});
            break;
        case 9:
            switch (_rng() % 5) {
            case 0:
                add({0xF1, data()});
                break;
            case 1:
                add({0xF2, data(), data()});
                break;
            case 2:
                add({0xF3, data()});
                break;
            case 3:
                add({0xF6});
                break;
            default:
                add({static_cast<std::uint8_t>(_rng() % 2 == 0 ? 0xF4 : 0xF5)});
                break;
            }
            break;
        case 10:
            add({0xF0, 0x7D, data(), data(), 0xF7});
            break;
        case 11:
            // A SysEx begun here, to be ended by a later piece or cut short by a status byte.
            add({0xF0, 0x7E, data()});
            break;
        case 12:
            add({data(), data(), 0xF7});
            break;
        case 13:
            add({data(), static_cast<std::uint8_t>(_rng() % 2 == 0 ? 0xF8 : 0xFE), data(), 0xF7});
            break;
        case 14:
            add({static_cast<std::uint8_t>(_rng())});
            break;
        default:
            // A whole clock tick of a sequencer: a CC, its running status and a clock.
            add({static_cast<std::uint8_t>(0xB0 | channel()), 0x07, data(), 0x0A, data(), 0xF8});
            break;
        }
    }
};

/// The channel messages as the stage reads them, then the others as bytes.
Lines Described(const AllMessageTuple& tuple) {
    Lines text = describeAll(tuple.liveStream);
    AllMessageTuple others = tuple;
    others.liveStream.clear();
    StreamIO io;
    for (const std::string& line : lines(io.convertAllOutputStream(others)))
        text.push_back(line);
    return text;
}

Lines Sounding(const MIDIElementStreamAdapter& adapter) {
    Lines text;
    for (const NoteOnElement& note : adapter.getStreamIO().getMapper().getActiveNotes())
        text.push_back(describe(mixed(note.message, note.time.sampleIndex, -1, note.port)));
    return text;
}

TEST(MIDIRoad, PassingOnAndRecordingApartDoWhatTheWholeRoadDoes) {
    for (const std::uint32_t seed : {1u, 2u, 3u, 20261215u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RawStreamMaker maker(seed);
        RoadFilters whole;
        MIDIElementStreamAdapter wholeAdapter(&whole);
        MIDIElementStreamAdapter passing(static_cast<MIDIElementStreamAdapter::AllFunctor*>(nullptr));
        RoadFilters recorded;
        MIDIElementStreamAdapter recording(&recorded);
        Block wholeOut;
        // Kept from block to block, as the audio thread keeps its own.
        Block passed{raw({0x90, 0x01, 0x02}, 99)};
        std::size_t asItCame = 0;
        std::size_t reshaped = 0;
        for (int round = 0; round < 600; ++round) {
            const Block block = maker.block();
            const FilterData filter = maker.filter();
            whole.filter = filter;
            // The recording stage's own filter plays no part in what it is handed.
            recorded.filter = maker.filter();
            wholeAdapter.processInto(block, wholeOut);
            passing.passOn(block, filter, passed);
            recording.processWithoutPassingOn(block);

            ASSERT_EQ(lines(passed), lines(wholeOut))
                << "round " << round << ", block " << ::testing::PrintToString(lines(block));
            ASSERT_EQ(recorded.seen.size(), whole.seen.size()) << "round " << round;
            ASSERT_EQ(Described(recorded.seen.back()), Described(whole.seen.back())) << "round " << round;
            ASSERT_EQ(Sounding(recording), Sounding(wholeAdapter)) << "round " << round;
            EXPECT_FALSE(passing.getStreamIO().getMapper().hasActiveNotes()) << "passing on pairs nothing";
            (lines(passed) == lines(block) ? asItCame : reshaped) += !block.empty();
        }
        // Blocks that went on untouched, and blocks filtered or made into whole messages.
        EXPECT_GT(asItCame, 20u);
        EXPECT_GT(reshaped, 200u);
    }
}

} // namespace
