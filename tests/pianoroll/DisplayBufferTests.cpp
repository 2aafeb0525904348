/*
 * Checks the piano roll's shared state, its display buffer and the conversion that fills that
 * buffer from a capture. A new PianoRollData shows every message kind and channel, unzoomed and
 * without a selection. Its buffer's numbered lanes, 128 controllers and 128 poly-pressure notes,
 * keep their numbers and names across clear(). The Conversion fixture feeds a live stream and
 * non-channel messages over the sample range {1000, 1000}, so a time t lands at (t - 1000) / 1000:
 * for example, 1250 gives 0.25. Each test fills only the inputs it checks before calling convert.
 */
#include "PianoRollTestSupport.h"

#include "pianoroll/DisplayBufferConversion.h"
#include "pianoroll/PianoRollData.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace pianorolltest;
using Buffer = sp::PianoRollDisplayBuffer;

TEST(PianoRollData, NewDataShowsEverythingUnzoomedWithoutSelection) {
    const sp::PianoRollData data;
    const sp::PianoRollData::Setup& s = data.setup;
    for (const std::atomic<bool>* shown : {&s.showNotes, &s.showCC, &s.showPolyAT, &s.showPC, &s.showAT,
                                           &s.showPB, &s.showSC, &s.showRT, &s.showSX})
        EXPECT_TRUE(shown->load());
    for (const std::atomic<bool>& channel : s.showChannel)
        EXPECT_TRUE(channel.load());
    EXPECT_EQ(s.minNoteCount.load(), 25u);
    EXPECT_EQ(s.maxNoteCount.load(), 127u);
    EXPECT_EQ(s.zoomHorizontal.load(), 1.0f);
    EXPECT_FALSE(s.selectionMode.load());
    EXPECT_FALSE(s.isOverview.load());
    EXPECT_EQ(data.lengthSeconds.load(), 10.0f);
    EXPECT_EQ(data.displayBuffer.rate, 3u);
    // The buffer is read through readSlot(), and even a new one already holds all 128 controller
    // lanes.
    EXPECT_EQ(data.displayBuffer.readSlot().controlChange.getData().size(), 128u);
}

TEST(PianoRollData, MaxPitchOffset) {
    sp::PianoRollData data;
    // The offset is 127 minus the note count, floored at 0: 25 notes give 102, 0 gives 127, and
    // 128 or 200 give 0.
    for (const auto& [count, offset] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
             {25, 102}, {127, 0}, {128, 0}, {200, 0}, {0, 127}}) {
        data.setup.minNoteCount.store(count);
        EXPECT_EQ(data.setup.getMaxPitchOffset(), offset) << count;
    }
}

// Lane 7's name and value show that clear() empties the values of a numbered lane but keeps its
// name and number, while the single programChange lane loses its name and values and reads channel
// 0.
TEST(PianoRollDisplayBuffer, LanesAreNumberedForGoodAndClearKeepsTheirNames) {
    Buffer buffer;
    EXPECT_EQ(buffer.controlChange.getData().size(), 128u);
    EXPECT_EQ(buffer.polyPressure.getElement(127).number, 127);
    buffer.controlChange.getElement(7).name = "CC 7";
    buffer.controlChange.getElement(7).values.push_back({0.5f, 1.0f});
    buffer.programChange = {{{0.1f, 0.2f}}, "PC", 0, 3, 1};
    buffer.notes.push_back({});
    buffer.realtime.push_back({});

    buffer.clear();
    EXPECT_EQ(buffer.controlChange.getElement(7).number, 7);
    EXPECT_EQ(buffer.controlChange.getElement(7).name, "CC 7");
    EXPECT_TRUE(buffer.controlChange.getElement(7).values.empty());
    EXPECT_EQ(buffer.programChange.name, "");
    EXPECT_TRUE(buffer.programChange.values.empty());
    EXPECT_EQ(buffer.programChange.channel, 0);
    EXPECT_TRUE(buffer.notes.empty());
    EXPECT_TRUE(buffer.realtime.empty());
}

// The range {1000, 1000} of a known capture.
class Conversion : public ::testing::Test {
protected:
    LiveStreamTuple stream;
    NonChannelMessageTuple other;
    Buffer buffer;
    const TimeRangeSampleIndex range{1000, 1000};

    // Each call refills the fixture's buffer from stream and other with a default TimeSetup;
    // several tests call it twice on the same buffer.
    void convert(const TimeRangeSampleIndex& r) {
        sp::ConvertToPianoRollDisplayBuffer(buffer, stream, r, TimeSetup{}, other);
    }
};

std::vector<float> Positions(const std::vector<Buffer::OtherElement>& elements) {
    std::vector<float> result;
    for (const Buffer::OtherElement& e : elements)
        result.push_back(e.position);
    return result;
}

TEST_F(Conversion, NotesAreShownByTheirStartInTheRange) {
    // Sounding(50, 999) started before the range and is dropped; Sounding(51, 1500, ...) shows at
    // 0.5, and its port 0x1FF is expected back as 0xFF.
    stream.activeNotes = {Sounding(50, 999), Sounding(51, 1500, 127, 0x1FF)};
    stream.filteredStream = {
        Note(60, 900, 500),             // started before the range: not shown
        Note(61, 1000, 250, 127, 3, 2), // at the start
        Note(62, 1200, 0),              // no visible length
        Note(63, 1900, 800),            // reaches past the end
        Note(64, 2000, 10),             // at the end: outside
    };
    convert(range);

    struct Expected {
        float start, length, velocity;
        int pitch, channel, port;
    };
    // Times map as (t - 1000) / 1000: 1200 gives 0.2, and 1900 with length 800 keeps its full 0.8
    // past the right edge. A zero-length note is expected at 0.01. Velocity 127 gives 1.0, and
    // notes built without a velocity expect 100/127.
    const std::vector<Expected> expected = {
        {0.5f, 1.1f, 1.0f, 51, 2, 0xFF}, // still sounding: runs to the right edge
        {0.0f, 0.25f, 1.0f, 61, 3, 2},
        {0.2f, 0.01f, 100.0f / 127.0f, 62, 1, 0},
        {0.9f, 0.8f, 100.0f / 127.0f, 63, 1, 0},
    };
    ASSERT_EQ(buffer.notes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Buffer::NoteElement& n = buffer.notes[i];
        EXPECT_FLOAT_EQ(n.start, expected[i].start) << i;
        EXPECT_FLOAT_EQ(n.length, expected[i].length) << i;
        EXPECT_FLOAT_EQ(n.velocity, expected[i].velocity) << i;
        EXPECT_EQ(n.pitch, expected[i].pitch) << i;
        EXPECT_EQ(n.channel, expected[i].channel) << i;
        EXPECT_EQ(n.port, expected[i].port) << i;
    }
}

// CC 74 gets values at 1100, 1200 and 1300, giving positions 0.1, 0.2 and 0.3; the one at 2000
// lies outside the range. The lane takes channel 3 and port 2 from its last value, whose port was
// given as 258.
TEST_F(Conversion, LanesAreNamedAndCarryTheChannelAndPortOfTheirLastValue) {
    stream.filteredStream = {
        CC(7, 127, 1000),
        CC(74, 0, 1100, 1, 0),
        Channel(PitchBend(1, 8192), 1150),
        CC(74, 64, 1200, 2, 1),
        Channel(PolyAftertouch(4, 60, 127), 1250),
        CC(74, 127, 1300, 3, 258),
        Channel(AfterTouch(5, 0), 1400),
        Channel(ProgramChange(6, 127), 1500),
        CC(74, 1, 2000), // at the end: outside
    };
    convert(range);

    const Buffer::ContinuousElement& cc74 = buffer.controlChange.getElement(74);
    EXPECT_EQ(cc74.name, "CC 74");
    ASSERT_EQ(cc74.values.size(), 3u);
    EXPECT_FLOAT_EQ(cc74.values[0].position, 0.1f);
    EXPECT_FLOAT_EQ(cc74.values[1].value, 64.0f / 127.0f);
    EXPECT_FLOAT_EQ(cc74.values[2].position, 0.3f);
    EXPECT_EQ(cc74.channel, 3);
    EXPECT_EQ(cc74.port, 2);
    EXPECT_EQ(buffer.controlChange.getElement(7).name, "CC 7");
    EXPECT_EQ(buffer.controlChange.getElement(7).values.at(0).value, 1.0f);
    // A controller that received nothing keeps an empty name.
    EXPECT_EQ(buffer.controlChange.getElement(8).name, "");

    struct Lane {
        const Buffer::ContinuousElement& lane;
        const char* name;
        float position, value;
        int channel;
    };
    // Pitch bend 8192 reads 0.5; poly aftertouch on note 60 fills lane 60, named "P 60";
    // aftertouch 0 gives 0.0; program 127 gives 1.0.
    const Lane lanes[] = {
        {buffer.pitchBend, "PB", 0.15f, 0.5f, 1},
        {buffer.polyPressure.getElement(60), "P 60", 0.25f, 1.0f, 4},
        {buffer.afterTouch, "AT", 0.4f, 0.0f, 5},
        {buffer.programChange, "PC", 0.5f, 1.0f, 6},
    };
    for (const Lane& l : lanes) {
        EXPECT_EQ(l.lane.name, l.name);
        ASSERT_EQ(l.lane.values.size(), 1u) << l.name;
        EXPECT_FLOAT_EQ(l.lane.values[0].position, l.position) << l.name;
        EXPECT_FLOAT_EQ(l.lane.values[0].value, l.value) << l.name;
        EXPECT_EQ(l.lane.channel, l.channel) << l.name;
    }
}

// The range is half-open: 999 and 2000 fall outside, 1000 maps to 0.0 and 1999 to 0.999.
TEST_F(Conversion, SystemMessagesBecomeMarkersInsideTheRangeOnly) {
    other.systemCommon = {TuneRequestAt(999), TuneRequestAt(1000)};
    other.realtime = {Clock(1250), Clock(1999), Clock(2000)};
    other.rawSysEx = {SysExAt(1500)};
    convert(range);
    EXPECT_EQ(Positions(buffer.systemCommon), (std::vector<float>{0.0f}));
    EXPECT_EQ(Positions(buffer.realtime), (std::vector<float>{0.25f, 0.999f}));
    EXPECT_EQ(Positions(buffer.sysEx), (std::vector<float>{0.5f}));
}

TEST_F(Conversion, AnEmptyCaptureOrAnEmptyRangeGivesAnEmptyBufferWithItsLanes) {
    stream.filteredStream = {CC(74, 1, 1000), Note(60, 1000, 10), Channel(ProgramChange(1, 1), 1000)};
    stream.activeNotes = {Sounding(1, 1000)};
    other.realtime = {Clock(1000)};
    convert(range);
    // The first conversion must produce notes, so the emptying checked below is a real change and
    // not just the starting state.
    ASSERT_FALSE(buffer.notes.empty());

    // A length of 0 or -5 empties every lane as clear() would: numbered lanes keep "CC 74", while
    // the single lanes' names go back to "".
    for (const TimeRangeSampleIndex& empty :
         {TimeRangeSampleIndex{1000, 0}, TimeRangeSampleIndex{1000, -5}}) {
        convert(empty);
        EXPECT_TRUE(buffer.notes.empty());
        EXPECT_TRUE(buffer.realtime.empty());
        EXPECT_TRUE(buffer.controlChange.getElement(74).values.empty());
        EXPECT_EQ(buffer.controlChange.getElement(74).name, "CC 74") << "numbered lanes keep their names";
        EXPECT_EQ(buffer.programChange.name, "");
    }

    // A buffer never filled before, converted from an empty capture, still has 128 lanes in each
    // numbered set and empty names on the single lanes.
    Buffer fresh;
    stream = {};
    other = {};
    sp::ConvertToPianoRollDisplayBuffer(fresh, stream, range, TimeSetup{}, other);
    EXPECT_EQ(fresh.controlChange.getData().size(), 128u);
    EXPECT_EQ(fresh.polyPressure.getData().size(), 128u);
    for (const Buffer::ContinuousElement* single :
         {&fresh.programChange, &fresh.afterTouch, &fresh.pitchBend})
        EXPECT_EQ(single->name, "");
}

// A sample clock past 2^31 wraps to negative times; a range across that point keeps what
// follows its start, at the right place.
TEST_F(Conversion, TimesAcrossTheWrapOfTheSampleClockKeepTheirPlace) {
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
    other.realtime = {Clock(top - 100), Clock(top - 49), Clock(bottom + 50), Clock(bottom + 150)};
    // Range start top - 99 with length 200: top - 100 lies before the start; top - 49 is 50
    // samples in, giving 0.25; bottom + 50 is 150 samples in across the wrap, giving 0.75; bottom
    // + 150 is 250 samples in, past the end.
    convert({top - 99, 200});
    EXPECT_EQ(Positions(buffer.realtime), (std::vector<float>{0.25f, 0.75f}));
}

TEST_F(Conversion, ARefilledBufferKeepsItsStorage) {
    // 100 notes, at 1000, 1010, ..., 1990, all inside the range.
    for (std::int32_t t = 1000; t < 2000; t += 10)
        stream.filteredStream.push_back(Note(60, t, 5));
    convert(range);
    // Comparing data() pointers across the second conversion shows the notes vector reused its
    // allocation instead of getting a new one.
    const Buffer::NoteElement* notes = buffer.notes.data();
    convert(range);
    EXPECT_EQ(buffer.notes.data(), notes);
    EXPECT_EQ(buffer.notes.size(), 100u);
}

} // namespace
