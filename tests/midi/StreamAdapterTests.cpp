/*
 * Tests how the adapter turns blocks of raw MIDI elements into a parsed tuple or live stream, runs
 * a stage on it and turns the result back into raw elements. The test stages keep what they were
 * given, count their calls or note where they wrote, so a test can check both the bytes that come
 * back and what parsing produced. The adapter carries note pairing and converter state from block
 * to block, so several tests feed one adapter a run of blocks in order. Those tests compare it
 * with a second adapter that is fed the same run. The last tests call StreamIO's conversions in
 * each direction directly and check a sink against a list.
 */
#include "MIDIBytesTestSupport.h"

#include "midi/MIDIElementStreamAdapter.h"
#include "midi/StreamIO.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace midibytes;
using Lines = std::vector<std::string>;
using Block = std::vector<RawDataElement>;

/// Hands the block back as it came, remembering what it saw.
class Identity : public IUnaryFunctor<AllMessageTuple> {
public:
    // Mutable because processConst is const; each block's parsed tuple is kept so a test can look
    // at its note pairing, realtime, system common and SysEx groups.
    mutable std::vector<AllMessageTuple> seen;
    AllMessageTuple processConst(const AllMessageTuple& input) const override {
        seen.push_back(input);
        return input;
    }
};

// A live-mode stage: an adapter built on it passes only channel messages to the stage, as
// LiveModePassesChannelMessagesOnly checks.
class LiveIdentity : public IUnaryFunctor<LiveStream> {
public:
    mutable std::vector<LiveStream> seen;
    LiveStream processConst(const LiveStream& input) const override {
        seen.push_back(input);
        return input;
    }
};

// An into-style live stage; calls lets a test check that the adapter takes the into path exactly
// once per block.
class LiveIdentityInto : public IUnaryFunctorInto<LiveStream> {
public:
    mutable int calls = 0;
    void processInto(const LiveStream& input, LiveStream& output) const override {
        ++calls;
        // Assigning replaces whatever output held, so nothing from an earlier block survives into
        // this one.
        output = input;
    }
};

using Filters = OutputFilters;

TEST(MIDIElementStreamAdapter, ChannelMessagesComeFirstEachWithItsTime) {
    Identity identity;
    MIDIElementStreamAdapter adapter(&identity);
    // The output is not sorted by time: channel messages come first in input order, so the F8 at
    // sample 3 follows the B0 at sample 5.
    EXPECT_EQ(
        lines(adapter.processConst({raw({0x90, 0x3C, 0x64}, 0), raw({0xF8}, 3), raw({0xB0, 0x07, 0x64}, 5)})),
        (Lines{"0: 90 3C 64", "5: B0 07 64", "3: F8"}));

    // The number after the slash in a line is the third argument of raw, and it comes back
    // unchanged.
    EXPECT_EQ(lines(adapter.processConst({raw({0xF0, 0x7E, 0x01, 0xF7}, 1, 2), raw({0xFA}, 2),
                                          raw({0xF2, 0x00, 0x01}, 4), raw({0x80, 0x3C, 0x40}, 9),
                                          raw({0xC0, 0x05}, 7)})),
              (Lines{"7: C0 05", "9: 80 3C 40", "4: F2 00 01", "2: FA", "1/2: F0 7E 01 F7"}))
        << "channel, then system common, realtime and SysEx";

    // One call per block; seen[1] is the second block, where the note-on at 0 from the first block
    // meets the note-off at 9, giving length 9 and release 0x40 = 64.
    ASSERT_EQ(identity.seen.size(), 2u);
    const AllMessageTuple& parsed = identity.seen[1];
    EXPECT_EQ(describeAll(parsed.liveStream), (Lines{"note 1 60 100/64 @0+9", "prog 1 5 @7"}))
        << "the note of the first block ends in the second";
    EXPECT_EQ(parsed.systemCommon.size(), 1u);
    EXPECT_EQ(parsed.realtime.size(), 1u);
    ASSERT_EQ(parsed.rawSysEx.size(), 1u);
    // Only the bytes between F0 and F7 are kept in the SysEx message.
    EXPECT_EQ(parsed.rawSysEx[0].message, (RawSysExMessage{0x7E, 0x01}));
}

TEST(MIDIElementStreamAdapter, NotesPairAcrossBlocks) {
    Identity identity;
    MIDIElementStreamAdapter adapter(&identity);
    // Two notes of pitch 60 on channels 1 and 2; the empty block after them must leave both
    // sounding.
    EXPECT_EQ(lines(adapter.processConst({raw({0x90, 0x3C, 0x64}, 100), raw({0x91, 0x3C, 0x50}, 110)})),
              (Lines{"100: 90 3C 64", "110: 91 3C 50"}));
    EXPECT_EQ(lines(adapter.processConst({})), Lines{});
    EXPECT_EQ(lines(adapter.processConst({raw({0x81, 0x3C, 0x20}, 600), raw({0x90, 0x3C, 0x00}, 700)})),
              (Lines{"600: 81 3C 20", "700: 90 3C 00"}))
        << "each note-off ends its own channel's note and comes back as it came";

    ASSERT_EQ(identity.seen.size(), 3u);
    // Channel 1's note ends at 700 by a velocity-0 note-on, so its length is 700 - 100 = 600 and
    // its release shows as 255; channel 2's ends at 600 with release 0x20 = 32 and length 490.
    EXPECT_EQ(describeAll(identity.seen[2].liveStream),
              (Lines{"note 1 60 100/255 @100+600", "note 2 60 80/32 @110+490"}));
    EXPECT_FALSE(adapter.getStreamIO().getMapper().hasActiveNotes());
}

TEST(MIDIElementStreamAdapter, UnpairedNoteOffsPassThrough) {
    Identity identity;
    MIDIElementStreamAdapter adapter(&identity);
    // Neither the note-off nor the velocity-0 note-on has a note to end, and both come back byte
    // for byte.
    EXPECT_EQ(lines(adapter.processConst({raw({0x80, 0x3C, 0x40}, 0), raw({0x93, 0x3D, 0x00}, 1, 1)})),
              (Lines{"0: 80 3C 40", "1/1: 93 3D 00"}));
}

// A note-off and the next note-on of the same pitch at one sample keep their order.
TEST(MIDIElementStreamAdapter, RepeatedNotesKeepTheirOrder) {
    Identity identity;
    MIDIElementStreamAdapter adapter(&identity);
    adapter.processConst({raw({0x90, 0x3C, 0x64}, 0)});
    EXPECT_EQ(lines(adapter.processConst({raw({0x80, 0x3C, 0x40}, 50), raw({0x90, 0x3C, 0x64}, 50)})),
              (Lines{"50: 80 3C 40", "50: 90 3C 64"}));
    // The note-off at 50 ends the note from sample 0, and the note-on at 50 starts a new one that
    // stays sounding, so one note is active.
    EXPECT_EQ(adapter.getStreamIO().getMapper().getActiveNotes().size(), 1u);
}

// Notes that start and end on one sample, as sequencers and drum programs send them,
// come back with every message at its own time and in its own order: the note-off
// inside the block, and a note struck again on that sample left sounding. Each case is
// a run of blocks given to a fresh adapter of each mode, by value and into storage.
TEST(MIDIElementStreamAdapter, NotesEndingWhereTheyStartComeBackAsTheyCame) {
    struct Case {
        const char* what;
        std::vector<Block> blocks;
        // How many notes each adapter's mapper still holds once all the blocks of the case have
        // run.
        std::size_t soundingAfter;
    };
    const Case cases[] = {
        {"on the last sample of a block", {{raw({0x90, 0x3C, 0x64}, 63), raw({0x80, 0x3C, 0x40}, 63)}}, 0},
        {"struck again on the same sample",
         {{raw({0x90, 0x3C, 0x64}, 5), raw({0x80, 0x3C, 0x40}, 5), raw({0x90, 0x3C, 0x64}, 5)},
          {raw({0x80, 0x3C, 0x40}, 70)}},
         0},
        {"twice on one sample",
         {{raw({0x90, 0x3C, 0x64}, 5), raw({0x80, 0x3C, 0x01}, 5), raw({0x90, 0x3C, 0x65}, 5),
           raw({0x80, 0x3C, 0x02}, 5)}},
         0},
        {"drums: two keys on one sample, ended by note-ons of velocity 0",
         {{raw({0x99, 0x24, 0x64}, 8), raw({0x99, 0x24, 0x00}, 8), raw({0x99, 0x26, 0x50}, 8),
           raw({0x99, 0x26, 0x00}, 8), raw({0xB9, 0x07, 0x10}, 9)}},
         0},
        {"where a held note of its key ends",
         {{raw({0x90, 0x3C, 0x64}, 0)},
          {raw({0x80, 0x3C, 0x40}, 50), raw({0x90, 0x3C, 0x64}, 50), raw({0x80, 0x3C, 0x41}, 50)}},
         0},
        {"beside a note of the same key on another port",
         {{raw({0x90, 0x3C, 0x64}, 5, 1), raw({0x90, 0x3C, 0x64}, 5), raw({0x80, 0x3C, 0x40}, 5)}},
         1},
    };
    // Four fresh adapters per case cover both stage types, each by value and into storage;
    // tupleIntoAdapter shares identity with tupleAdapter, which only records.
    for (const Case& c : cases) {
        Identity identity;
        LiveIdentity live;
        LiveIdentityInto liveInto;
        MIDIElementStreamAdapter tupleAdapter(&identity);
        MIDIElementStreamAdapter liveAdapter(&live);
        MIDIElementStreamAdapter tupleIntoAdapter(&identity);
        // The cast picks the LiveFunctor constructor for an into-style stage.
        MIDIElementStreamAdapter liveIntoAdapter(
            static_cast<MIDIElementStreamAdapter::LiveFunctor*>(&liveInto));
        for (const Block& block : c.blocks) {
            EXPECT_EQ(lines(tupleAdapter.processConst(block)), lines(block)) << c.what << ", tuple mode";
            EXPECT_EQ(lines(liveAdapter.processConst(block)), lines(block)) << c.what << ", live mode";
            // out is reused by both into-calls, so each must replace what the other left.
            Block out;
            tupleIntoAdapter.processInto(block, out);
            EXPECT_EQ(lines(out), lines(block)) << c.what << ", tuple mode into storage";
            liveIntoAdapter.processInto(block, out);
            EXPECT_EQ(lines(out), lines(block)) << c.what << ", live mode into storage";
        }
        for (const MIDIElementStreamAdapter* adapter :
             {&tupleAdapter, &liveAdapter, &tupleIntoAdapter, &liveIntoAdapter})
            EXPECT_EQ(adapter->getStreamIO().getMapper().getActiveNotes().size(), c.soundingAfter) << c.what;
    }
}

TEST(MIDIElementStreamAdapter, FiltersDecideWhatPasses) {
    Filters filters;
    // Expected: the channel-2 note-on and the F8 are dropped, the F6 and the SysEx pass, and
    // system common comes out ahead of SysEx.
    filters.filter.channel[1] = false; // channel 2
    filters.filter.realtime = false;
    filters.filter.sysEx = true;
    MIDIElementStreamAdapter adapter(&filters);
    EXPECT_EQ(lines(adapter.processConst({raw({0x90, 0x3C, 0x64}, 0), raw({0x91, 0x3C, 0x64}, 1),
                                          raw({0xF8}, 2), raw({0xF0, 0x01, 0xF7}, 3), raw({0xF6}, 4)})),
              (Lines{"0: 90 3C 64", "4: F6", "3: F0 01 F7"}));
}

TEST(MIDIElementStreamAdapter, WithoutStageTheBlockComesBackUnchanged) {
    MIDIElementStreamAdapter adapter(static_cast<MIDIElementStreamAdapter::LiveFunctor*>(nullptr));
    // A lone data byte and an empty element are not whole messages, yet with no stage they come
    // back as given.
    const Block block{raw({0x80, 0x3C, 0x40}, 0), raw({0x3C}, 1), raw({}, 2)};
    EXPECT_EQ(lines(adapter.processConst(block)), lines(block));
    // A second call checks that the first left no state that changes the result.
    EXPECT_EQ(lines(adapter.processConst(block)), lines(block));

    MIDIElementStreamAdapter tupleless(static_cast<MIDIElementStreamAdapter::AllFunctor*>(nullptr));
    EXPECT_EQ(lines(tupleless.processConst(block)), lines(block));
}

TEST(MIDIElementStreamAdapter, LiveModePassesChannelMessagesOnly) {
    LiveIdentity live;
    MIDIElementStreamAdapter adapter(&live);
    for (int block = 0; block < 3; ++block) {
        // t is 0, 100, 200; only the controller at t + 1 comes back each time.
        const std::int32_t t = block * 100;
        EXPECT_EQ(lines(adapter.processConst(
                      {raw({0xF8}, t), raw({0xB0, 0x01, 0x02}, t + 1), raw({0xF0, 0x01, 0xF7}, t + 2)})),
                  (Lines{std::to_string(t + 1) + ": B0 01 02"}));
    }
    // The non-channel messages do not pile up in the converter from block to block.
    const MessageConverter& converter = adapter.getStreamIO().getConverter();
    // After three blocks the realtime and SysEx elements that live mode dropped are not still
    // held.
    EXPECT_TRUE(converter.realtimeStream().empty());
    EXPECT_TRUE(converter.rawSysExStream().empty());
    EXPECT_EQ(live.seen.size(), 3u);
}

TEST(MIDIElementStreamAdapter, ProcessIntoReusesTheOutput) {
    Identity identity;
    MIDIElementStreamAdapter adapter(&identity);
    // out begins with three elements, one with five bytes; afterwards only the single result
    // remains.
    Block out{raw({1, 2, 3, 4, 5}, 77), raw({}, 0), raw({}, 0)};
    adapter.processInto({raw({0xC0, 0x01}, 5)}, out);
    EXPECT_EQ(lines(out), (Lines{"5: C0 01"}));
    adapter.processInto({raw({0xF8}, 6), raw({0xC0, 0x02}, 7)}, out);
    // The channel message at 7 comes ahead of the realtime one at 6.
    EXPECT_EQ(lines(out), (Lines{"7: C0 02", "6: F8"}));
}

/// Notes where the filters wrote.
class FiltersInto : public OutputFiltersInto {
public:
    // The address of each output tuple, kept so the test can check the adapter writes into one
    // tuple every time.
    mutable std::vector<const AllMessageTuple*> outputs;
    void processInto(const AllMessageTuple& input, AllMessageTuple& output) const override {
        // The stage must never get one object as both input and output.
        EXPECT_NE(&input, &output);
        outputs.push_back(&output);
        OutputFiltersInto::processInto(input, output);
    }
};

/// Blocks of 40, 0, 3, 25 and 1 events: notes across blocks, every group, a SysEx.
std::vector<Block> blocksOfChangingSize() {
    // blocks[1] stays empty, giving a block of zero events.
    std::vector<Block> blocks(5);
    // Even i give note-ons of pitch 40 + i at sample i, which is 20 notes of pitches 40 to 78; odd
    // i give channel-2 controllers.
    for (std::int32_t i = 0; i < 40; ++i)
        blocks[0].push_back(i % 2 == 0 ? raw({0x90, static_cast<std::uint8_t>(40 + i), 0x64}, i)
                                       : raw({0xB1, 0x07, static_cast<std::uint8_t>(i)}, i));
    // The 80 of pitch 40 ends the first note of block 0.
    blocks[2] = {raw({0xF8}, 50), raw({0x80, 40, 0x10}, 51), raw({0xF0, 0x01, 0x02, 0x03, 0xF7}, 52)};
    // For i below 19 the note-offs have pitches 42 to 78 and end the other 19 notes; the last six
    // are FE.
    for (std::int32_t i = 0; i < 25; ++i)
        blocks[3].push_back(i < 19 ? raw({0x80, static_cast<std::uint8_t>(42 + 2 * i), 0x00}, 60 + i)
                                   : raw({0xFE}, 60 + i));
    blocks[4] = {raw({0xC3, 0x05}, 90)};
    return blocks;
}

// The plug-in's road: the stage writes into the adapter's tuple and the adapter into
// the caller's block, each kept from block to block, with the same result as the
// stages and adapter that return new values.
TEST(MIDIElementStreamAdapter, StagesCanWriteIntoTheAdaptersStorage) {
    Filters byValue;
    FiltersInto into;
    byValue.filter.sysEx = into.filter.sysEx = true;
    // Channel 2 is off, so the odd controllers of block 0 are dropped on both roads.
    byValue.filter.channel[1] = into.filter.channel[1] = false; // channel 2
    MIDIElementStreamAdapter reference(&byValue);
    MIDIElementStreamAdapter adapter(static_cast<MIDIElementStreamAdapter::AllFunctor*>(&into));
    Block out{raw({0x01, 0x02}, 1)};
    // Three rounds of five blocks give the 15 calls checked below; the reference is fed the same
    // order, so its note state keeps pace.
    for (int round = 0; round < 3; ++round) {
        for (const Block& block : blocksOfChangingSize()) {
            adapter.processInto(block, out);
            EXPECT_EQ(lines(out), lines(reference.processConst(block)));
        }
    }
    ASSERT_EQ(into.outputs.size(), 15u) << "processInto serves every block";
    for (const AllMessageTuple* output : into.outputs)
        EXPECT_EQ(output, into.outputs.front()) << "always into the same tuple";

    LiveIdentityInto liveInto;
    LiveIdentity liveByValue;
    MIDIElementStreamAdapter liveAdapter(static_cast<MIDIElementStreamAdapter::LiveFunctor*>(&liveInto));
    MIDIElementStreamAdapter liveReference(&liveByValue);
    for (const Block& block : blocksOfChangingSize())
        EXPECT_EQ(lines(liveAdapter.processConst(block)), lines(liveReference.processConst(block)));
    // One into-call per block, five blocks.
    EXPECT_EQ(liveInto.calls, 5);
}

// The block written into keeps no trace of a longer block before it, and a shorter one
// before it leaves no gaps.
TEST(MIDIElementStreamAdapter, ProcessIntoFollowsBlocksOfChangingSize) {
    Identity identity;
    MIDIElementStreamAdapter adapter(&identity);
    Identity referenceIdentity;
    MIDIElementStreamAdapter reference(&referenceIdentity);
    Block out;
    const std::vector<Block> blocks = blocksOfChangingSize();
    // Sizes go 40, 0, 3, 25, 1, 25, 40, 3, 1, so out must both shrink and grow; the reference sees
    // the same order and note state.
    for (const std::size_t i : {0, 1, 2, 3, 4, 3, 0, 2, 4}) {
        adapter.processInto(blocks[i], out);
        EXPECT_EQ(lines(out), lines(reference.processConst(blocks[i]))) << "block " << i;
    }
    EXPECT_EQ(lines(out), (Lines{"90: C3 05"}));
}

// The adapter carries stream state between blocks, so copying it is ruled out at compile time.
static_assert(!std::is_copy_constructible_v<MIDIElementStreamAdapter>,
              "a copy could not carry on the original's stream state");
static_assert(!std::is_copy_assignable_v<MIDIElementStreamAdapter>);
static_assert(!std::is_copy_constructible_v<MessageConverter>, "its parser and generator point at it");

TEST(StreamIO, ConvertsBothWays) {
    StreamIO io;
    const Block block{raw({0x90, 0x3C, 0x64}, 0), raw({0xF8}, 3), raw({0xB0, 0x07, 0x64}, 5)};
    // convertInputStream yields only channel messages; the F8 is absent from its result.
    EXPECT_EQ(describeAll(io.convertInputStream(block)), (Lines{"on 1 60 100 @0", "cc 1 7 100 @5"}));

    // The realtime element stays in the converter until a tuple is asked for.
    const AllMessageTuple tuple = io.convertAllInputStream({});
    ASSERT_EQ(tuple.realtime.size(), 1u);
    EXPECT_EQ(tuple.realtime[0].time.sampleIndex, 3);
    EXPECT_TRUE(io.convertAllInputStream({}).realtime.empty());

    EXPECT_EQ(describeAll(io.convertRawDataToDiscrete({raw({0x80, 0x3C, 0x00}, 9)})),
              (Lines{"off 1 60 0 @9"}));
    // A lone note-off at 9 becomes a whole note starting at 0 with length 9.
    EXPECT_EQ(describeAll(io.convertDiscreteToLive({discrete(NoteOff(1, 60, 0), 9)})),
              (Lines{"note 1 60 100/0 @0+9"}));

    // The live stream has the note-on element and its whole note; the output gives the note-on
    // once, and the whole note adds only the note-off at 0 + 9.
    const LiveStream live{mixed(NoteOn(1, 60, 100), 0), mixed(FullNote(1, 60, 100, 64), 0, 9),
                          mixed(ControlChange(1, 7, 1), 4)};
    EXPECT_EQ(lines(io.convertOutputStream(live)), (Lines{"0: 90 3C 64", "4: B0 07 01", "9: 80 3C 40"}));
    EXPECT_EQ(describeAll(io.convertLiveToDiscrete(live)),
              (Lines{"on 1 60 100 @0", "cc 1 7 1 @4", "off 1 60 64 @9"}));
    // 8192 is 0x2000: the low seven bits are 0x00 and the high seven are 0x40.
    EXPECT_EQ(lines(io.convertDiscreteToRaw({discrete(PitchBend(1, 8192), 2)})), (Lines{"2: E0 00 40"}));

    AllMessageTuple all;
    all.liveStream = live;
    all.realtime.push_back({RealtimeMessageVariant::Of(RealtimeStop{}), TimeValueSampleIndex{1}, 0});
    all.systemCommon.push_back({SystemCommonMessageVariant::Of(SongSelect{2}), TimeValueSampleIndex{8}, 0});
    // Order is the live stream, then system common (F3 at 8), then realtime (FC at 1), not time.
    EXPECT_EQ(lines(io.convertAllOutputStream(all)),
              (Lines{"0: 90 3C 64", "4: B0 07 01", "9: 80 3C 40", "8: F3 02", "1: FC"}));
}

// A sink takes what the list would hold, element by element, and the converter keeps none of it:
// a later conversion into a list holds only its own elements.
TEST(StreamIO, OutputIntoASinkIsOutputIntoAList) {
    struct Collect : MessageConverter::RawSink {
        StreamIO::RawStream elements;
        void take(const MIDIRawData& bytes, TimeValueSampleIndex time, std::uint32_t port) override {
            elements.push_back({bytes, time, port});
        }
    };
    // Times below zero, a length of -1, port 0xFFFFFFFF and a whole note without its note-on all
    // have to come out the same through both paths.
    const LiveStream live{mixed(FullNote(1, 60, 100, 64), -20, 30, 2), mixed(NoteOn(2, 61, 90), 0, -1, 7),
                          mixed(ControlChange(1, 7, 1), 4, -1, 0xFFFFFFFFu), mixed(PitchBend(3, 0), 5)};
    StreamIO listed;
    const StreamIO::RawStream expected = listed.convertOutputStream(live);
    ASSERT_GE(expected.size(), 4u);
    StreamIO sunk;
    Collect sink;
    sunk.convertOutputStream(live, sink);
    ASSERT_EQ(sink.elements.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink.elements[i].rawData, expected[i].rawData);
        EXPECT_EQ(sink.elements[i].time.sampleIndex, expected[i].time.sampleIndex);
        EXPECT_EQ(sink.elements[i].port, expected[i].port);
    }
    const LiveStream next{mixed(ControlChange(1, 8, 2), 1)};
    // The sink call left nothing in sunk, so this list holds the new controller alone.
    EXPECT_EQ(lines(sunk.convertOutputStream(next)), (Lines{"1: B0 08 02"}));
}

} // namespace
