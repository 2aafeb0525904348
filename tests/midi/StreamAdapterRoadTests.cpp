#include "MIDIBytesTestSupport.h"

#include "midi/MIDIElementStreamAdapter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The plug-in's MIDI road: a stage that filters hands the adapter its filter, and what
// passes comes out as it came in, byte for byte, at its time and in input order.

namespace {

using namespace midibytes;
using Lines = std::vector<std::string>;
using Block = std::vector<RawDataElement>;

FilterData allPass() {
    FilterData filter;
    filter.sysEx = true;
    return filter;
}

/// Two blocks of every kind, several on one sample, with notes that pair inside a block,
/// across the blocks and not at all.
std::vector<Block> mixedBlocks() {
    return {
        {raw({0x90, 0x3C, 0x64}, 5), raw({0xC0, 0x05}, 5), raw({0xB0, 0x07, 0x64}, 5), raw({0xF8}, 5),
         raw({0x91, 0x40, 0x50}, 6), raw({0xE0, 0x00, 0x40}, 6), raw({0xD1, 0x30}, 7),
         raw({0xA0, 0x3C, 0x10}, 7), raw({0xF0, 0x7E, 0x01, 0xF7}, 8), raw({0xF2, 0x10, 0x00}, 8),
         raw({0x80, 0x3C, 0x00}, 9), raw({0x90, 0x3C, 0x70}, 9), raw({0xFA}, 9)},
        {raw({0x81, 0x40, 0x20}, 600), raw({0xC1, 0x02}, 600), raw({0x90, 0x3C, 0x00}, 600),
         raw({0x82, 0x41, 0x40}, 601), raw({0xF6}, 601), raw({0xB0, 0x40, 0x7F}, 602), raw({0xFC}, 602)},
    };
}

TEST(MIDIRoad, WhatPassesComesOutAsItCameIn) {
    RoadFilters road;
    road.filter = allPass();
    MIDIElementStreamAdapter adapter(&road);
    Block out;
    for (const Block& block : mixedBlocks()) {
        adapter.processInto(block, out);
        EXPECT_EQ(lines(out), lines(block));
        EXPECT_EQ(lines(adapter.processConst({})), Lines{});
    }
    ASSERT_EQ(road.seen.size(), 4u);
    EXPECT_EQ(describeAll(road.seen[0].liveStream),
              (Lines{"on 1 60 100 @5", "note 1 60 100/0 @5+4", "prog 1 5 @5", "cc 1 7 100 @5",
                     "on 2 64 80 @6", "bend 1 8192 @6", "at 2 48 @7", "poly 1 60 16 @7", "on 1 60 112 @9"}))
        << "the capture keeps the order of each sample, a note right behind its note-on";
}

// A stage that can run without making its output (the plug-in's road) is run that way alone,
// once a block, and what passes comes out as from a stage that makes it.
class RoadFiltersWithoutOutput : public RoadFilters {
public:
    mutable int into = 0;
    mutable int withoutOutput = 0;

    void processInto(const AllMessageTuple& input, AllMessageTuple& output) const override {
        ++into;
        RoadFilters::processInto(input, output);
    }
    bool processWithoutOutput(const AllMessageTuple& input) const override {
        ++withoutOutput;
        seen.push_back(input);
        return true;
    }
};

TEST(MIDIRoad, AStageRunWithoutItsOutputPassesOnTheSame) {
    FilterData notesOff = allPass();
    notesOff.notes = false;
    FilterData channelOneOff = allPass();
    channelOneOff.channel[0] = false;
    for (const FilterData& filter : {allPass(), notesOff, channelOneOff}) {
        RoadFilters whole;
        RoadFiltersWithoutOutput lean;
        whole.filter = filter;
        lean.filter = filter;
        MIDIElementStreamAdapter wholeAdapter(&whole);
        MIDIElementStreamAdapter leanAdapter(&lean);
        for (const Block& block : mixedBlocks())
            EXPECT_EQ(lines(leanAdapter.processConst(block)), lines(wholeAdapter.processConst(block)));
        EXPECT_EQ(lean.into, 0);
        EXPECT_EQ(lean.withoutOutput, static_cast<int>(mixedBlocks().size()));
        ASSERT_EQ(lean.seen.size(), whole.seen.size());
        for (std::size_t k = 0; k < whole.seen.size(); ++k)
            EXPECT_EQ(describeAll(lean.seen[k].liveStream), describeAll(whole.seen[k].liveStream));
    }
}

struct FilterCase {
    const char* what;
    std::function<void(FilterData&)> change;
    Lines expected;
};

TEST(MIDIRoad, HeldBackMessagesAreStillCaptured) {
    const Block block = mixedBlocks()[0];
    const std::vector<FilterCase> cases{
        {"notes off",
         [](FilterData& f) { f.notes = false; },
         {"5: C0 05", "5: B0 07 64", "5: F8", "6: E0 00 40", "7: D1 30", "7: A0 3C 10", "8: F0 7E 01 F7",
          "8: F2 10 00", "9: FA"}},
        {"channel 1 off",
         [](FilterData& f) { f.channel[0] = false; },
         {"5: F8", "6: 91 40 50", "7: D1 30", "8: F0 7E 01 F7", "8: F2 10 00", "9: FA"}},
        {"program change, pitch bend and poly pressure off",
         [](FilterData& f) { f.programChange = f.pitchBend = f.polyAftertouch = false; },
         {"5: 90 3C 64", "5: B0 07 64", "5: F8", "6: 91 40 50", "7: D1 30", "8: F0 7E 01 F7", "8: F2 10 00",
          "9: 80 3C 00", "9: 90 3C 70", "9: FA"}},
        {"realtime, system common and SysEx off",
         [](FilterData& f) { f.realtime = f.systemCommon = f.sysEx = false; },
         {"5: 90 3C 64", "5: C0 05", "5: B0 07 64", "6: 91 40 50", "6: E0 00 40", "7: D1 30", "7: A0 3C 10",
          "9: 80 3C 00", "9: 90 3C 70"}},
    };
    for (const FilterCase& c : cases) {
        RoadFilters road;
        road.filter = allPass();
        c.change(road.filter);
        MIDIElementStreamAdapter adapter(&road);
        EXPECT_EQ(lines(adapter.processConst(block)), c.expected) << c.what;
        ASSERT_EQ(road.seen.size(), 1u);
        EXPECT_EQ(road.seen[0].liveStream.size(), 9u) << c.what;
        EXPECT_EQ(road.seen[0].realtime.size() + road.seen[0].systemCommon.size() +
                      road.seen[0].rawSysEx.size(),
                  4u)
            << c.what;
    }
}

// A host takes one whole message per event: what is not one comes out as the messages it
// completed, each whole and at the time of the element that completed it.
TEST(MIDIRoad, ElementsThatAreNotOneMessageComeOutWhole) {
    RoadFilters road;
    road.filter = allPass();
    MIDIElementStreamAdapter adapter(&road);
    EXPECT_EQ(lines(adapter.processConst({raw({0x90, 0x3C, 0x64, 0x3E, 0x64}, 1), raw({0x3C, 0x00}, 2),
                                          raw({0x80, 0x3C, 0x00}, 3)})),
              (Lines{"1: 90 3C 64", "3: 80 3C 00"}))
        << "the parser takes no running status: no fragment goes on, the next message does";
    EXPECT_EQ(lines(adapter.processConst({raw({0xF0, 0x7E, 0x01}, 10), raw({0x02, 0xF7}, 12)})),
              (Lines{"12: F0 7E 01 02 F7"}))
        << "SysEx in two packets";
    EXPECT_EQ(lines(adapter.processConst(
                  {raw({0xB0, 0x07, 0x64, 0xB0, 0x0A, 0x40}, 20), raw({0xC0}, 21), raw({0x05}, 22)})),
              (Lines{"20: B0 07 64", "20: B0 0A 40", "22: C0 05"}))
        << "two messages in one element, one message over two";

    road.filter.controlChange = false;
    EXPECT_EQ(
        lines(adapter.processConst({raw({0xB0, 0x07, 0x64, 0x08, 0x01}, 30), raw({0x90, 0x30, 0x40}, 32)})),
        (Lines{"32: 90 30 40"}))
        << "a running status after a held-back message is held back with it";
}

// Pausing or clearing ends the notes still sounding inside the capture; the key's own
// note-off still reaches the output when it comes.
TEST(MIDIRoad, AKeyHeldOverAPauseIsReleasedDownstream) {
    RoadFilters road;
    road.filter = allPass();
    MIDIElementStreamAdapter adapter(&road);
    EXPECT_EQ(lines(adapter.processConst({raw({0x90, 0x3C, 0x64}, 10), raw({0x91, 0x40, 0x64}, 10)})),
              (Lines{"10: 90 3C 64", "10: 91 40 64"}));
    const LiveStream closed = adapter.getStreamIO().getMapper().flushToLiveStream({20}, 0, true);
    EXPECT_EQ(closed.size(), 2u);
    EXPECT_EQ(lines(adapter.processConst({raw({0x80, 0x3C, 0x40}, 30), raw({0x91, 0x40, 0x00}, 31)})),
              (Lines{"30: 80 3C 40", "31: 91 40 00"}));
}

} // namespace
