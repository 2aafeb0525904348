#include "midi/BufferRecorder.h"
#include "midi/ElementBuffer.h"
#include "midi/StreamConvert.h"
#include "support/ElementTimes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sp;
using namespace sp::MIDI;

// Elements ----------------------------------------------------------------------------------

MixedElement noteOn(std::uint8_t pitch, std::int32_t time, std::uint8_t velocity = 100) {
    return MixedElement{AnyMessageVariant::Of(NoteOn(1, pitch, velocity)), {time}, -1, 0};
}

/// A whole note as the stream adapter hands it over: at its start, with its length.
MixedElement wholeNote(std::uint8_t pitch, std::int32_t time, std::int32_t length,
                       std::uint8_t velocity = 100) {
    return MixedElement{AnyMessageVariant::Of(FullNote(1, pitch, velocity, 64)), {time}, length, 0};
}

MixedElement controlChange(std::uint8_t number, std::int32_t time) {
    return MixedElement{AnyMessageVariant::Of(ControlChange(1, number, 0)), {time}, -1, 0};
}

RealtimeElement clock(std::int32_t time) {
    return RealtimeElement{RealtimeMessageVariant::Of(RealtimeTimingClock{}), {time}, 0};
}

std::string describe(const MixedElement& e) {
    const std::string at = " @" + std::to_string(e.time.sampleIndex);
    if (e.message.holds<NoteOn>())
        return "on " + std::to_string(e.message.get<NoteOn>().pitch) + at;
    if (e.message.holds<FullNote>())
        return "note " + std::to_string(e.message.get<FullNote>().pitch) + at + " len " +
               std::to_string(e.length);
    if (e.message.holds<ControlChange>())
        return "cc " + std::to_string(e.message.get<ControlChange>().number) + at;
    return "other" + at;
}

std::vector<std::string> lines(const std::vector<MixedElement>& elements) {
    std::vector<std::string> result;
    for (const MixedElement& e : elements)
        result.push_back(describe(e));
    return result;
}

std::vector<std::string> lines(const std::vector<NoteOnElement>& noteOns) {
    std::vector<std::string> result;
    for (const NoteOnElement& e : noteOns)
        result.push_back("on " + std::to_string(e.message.pitch) + " @" + std::to_string(e.time.sampleIndex));
    return result;
}

using testsupport::times;

std::string at(std::int32_t time) {
    return " @" + std::to_string(time);
}

// The read-out's live stream built plainly. In time order: a note-on right ahead of every whole
// note of the filtered stream, where the note-on came; then each sounding note-on after
// everything of its time. Out of time order: the note-ons inserted one at a time.
LiveStream insertedOneAtATime(const FilteredStream& filtered, const std::vector<NoteOnElement>& sounding) {
    const auto byTime = [](const MixedElement& a, const MixedElement& b) { return a.time < b.time; };
    if (std::is_sorted(filtered.begin(), filtered.end(), byTime)) {
        LiveStream live;
        for (const MixedElement& e : filtered) {
            if (e.message.holds<FullNote>()) {
                const FullNote note = e.message.get<FullNote>();
                live.push_back({AnyMessageVariant::Of(NoteOn(note.channel, note.pitch, note.velocity)),
                                e.time, -1, e.port});
            }
            live.push_back(e);
        }
        for (const NoteOnElement& on : sounding) {
            const MixedElement element{AnyMessageVariant::Of(on.message), on.time, -1, on.port};
            live.insert(std::upper_bound(live.begin(), live.end(), element, byTime), element);
        }
        return live;
    }
    LiveStream live(filtered.begin(), filtered.end());
    for (const MixedElement& e : filtered) {
        if (!e.message.holds<FullNote>())
            continue;
        const FullNote note = e.message.get<FullNote>();
        AppendElementSorted(live, {AnyMessageVariant::Of(NoteOn(note.channel, note.pitch, note.velocity)),
                                   e.time, -1, e.port});
    }
    for (const NoteOnElement& on : sounding)
        AppendElementSorted(live, {AnyMessageVariant::Of(on.message), on.time, -1, on.port});
    return live;
}

std::vector<std::string> withPorts(const std::vector<MixedElement>& stream) {
    std::vector<std::string> result;
    for (const MixedElement& e : stream) {
        std::string line = describe(e) + " #" + std::to_string(e.port);
        if (e.message.holds<NoteOn>())
            line += " ch" + std::to_string(e.message.get<NoteOn>().channel) + " v" +
                    std::to_string(e.message.get<NoteOn>().velocity);
        result.push_back(line);
    }
    return result;
}

// A buffer with a recorder. The defaults give 10 s at 44100 Hz: L = 441000.
class Capture : public ::testing::Test {
protected:
    ElementBuffer buffer;
    PlainBufferRecorder recorder{buffer};
    const std::int32_t L = 441000;

    void useCircle(std::uint64_t sampleRate, float seconds) {
        const sp::ElementBuffer::Hold lock = buffer.hold();
        buffer.par.lengthSeconds = {seconds};
        buffer.par.timeSetup.sampleRate = sampleRate;
        buffer.conversionTimeSetup.sampleRate = sampleRate;
    }
    void setPosition(std::int32_t p) { buffer.par.setRecordPosition({p}); }
    std::int32_t position() const { return buffer.par.getRecordPosition().sampleIndex; }

    void store(const std::vector<MixedElement>& filtered, const std::vector<std::int32_t>& clockTimes = {}) {
        LiveStreamTuple tuple;
        tuple.filteredStream.assign(filtered.begin(), filtered.end());
        buffer.setLiveStreamTuple(tuple);
        NonChannelMessageTuple other;
        for (std::int32_t t : clockTimes)
            other.realtime.push_back(clock(t));
        buffer.appendOtherElements(other);
    }
    void record(const std::vector<MixedElement>& elements, std::int32_t start, std::int32_t length) {
        recorder.recordMessages(LiveStream(elements.begin(), elements.end()), {start, length});
    }
    std::vector<std::string> stored() const { return lines(buffer.getStreamTuple().filteredStream); }
    std::vector<std::string> sounding() const { return lines(buffer.getStreamTuple().activeNotes); }
};

// Recording ----------------------------------------------------------------------------------

// A note is stored when it ends, blocks after its note-on, yet stands where its note-on came
// among the messages of its sample: ahead of those that came after it, behind those before it,
// a block of no samples' included. The read-out puts a sounding note-on there too.
TEST_F(Capture, ANoteStandsWhereItsNoteOnCameAmongTheMessagesOfItsSample) {
    struct Block {
        std::vector<MixedElement> elements;
        std::int32_t start, length;
    };
    struct Case {
        const char* what;
        std::vector<Block> blocks;
        std::vector<std::string> read;
    };
    const MixedElement on = noteOn(60, 10);
    const MixedElement note = wholeNote(60, 10, 150);
    const MixedElement first = controlChange(1, 10);
    const MixedElement second = controlChange(2, 10);
    const Block ends{{note}, 100, 100};
    const Case cases[] = {
        {"struck first",
         {{{on, first, second}, 0, 100}, ends},
         {"on 60 @10", "note 60 @10 len 150", "cc 1 @10", "cc 2 @10"}},
        {"struck between",
         {{{first, on, second}, 0, 100}, ends},
         {"cc 1 @10", "on 60 @10", "note 60 @10 len 150", "cc 2 @10"}},
        {"struck last",
         {{{first, second, on}, 0, 100}, ends},
         {"cc 1 @10", "cc 2 @10", "on 60 @10", "note 60 @10 len 150"}},
        {"after a block of no samples",
         {{{first}, 10, 0}, {{on, second}, 10, 90}, {{note}, 100, 100}},
         {"cc 1 @0", "on 60 @0", "note 60 @0 len 150", "cc 2 @0"}},
        {"still sounding", {{{first, on, second}, 0, 100}}, {"cc 1 @10", "on 60 @10", "cc 2 @10"}},
    };
    for (const Case& c : cases) {
        buffer.clear();
        setPosition(0);
        for (const Block& b : c.blocks)
            record(b.elements, b.start, b.length);
        EXPECT_EQ(lines(buffer.getStream()), c.read) << c.what;
    }
}

TEST_F(Capture, BlockAcrossTheWrapPointOverwritesExactlyItsSpan) {
    ASSERT_EQ(buffer.getLengthInSamples(), L);
    setPosition(L - 1000);
    store({controlChange(4, 0), controlChange(5, 999), controlChange(6, 1000), controlChange(1, L - 1001),
           controlChange(2, L - 1000), controlChange(3, L - 1)},
          {0, 999, 1000, L - 1001, L - 1000, L - 1});

    const std::int32_t s = 77000;
    AllMessageTuple block;
    block.liveStream.push_back(controlChange(9, s + 1500));
    block.realtime.push_back(clock(s + 1500));
    recorder.recordAllMessages(block, {s, 2000});

    EXPECT_EQ(stored(), (std::vector<std::string>{"cc 9 @500", "cc 6 @1000", "cc 1" + at(L - 1001)}));
    EXPECT_EQ(times(buffer.getNonChannelMessageTuple().realtime),
              (std::vector<std::int32_t>{500, 1000, L - 1001}));
    EXPECT_EQ(position(), 1000);
}

// Mapped into the circle, a block across the wrap point lists its late part first;
// the stored vectors must still come out in time order, as inserting gives.
TEST_F(Capture, OtherMessagesOfABlockAcrossTheWrapPointAreStoredInTimeOrder) {
    setPosition(L - 1000);
    store({}, {100, 2000, L - 2000});
    NonChannelMessageTuple block;
    block.realtime = {clock(500), clock(1500)};
    recorder.recordOtherMessages(block, {0, 2000});
    EXPECT_EQ(times(buffer.getNonChannelMessageTuple().realtime),
              (std::vector<std::int32_t>{500, 2000, L - 2000, L - 500}));

    // Later blocks find what they overwrite by bisection, so the order must hold.
    buffer.reset({400});
    recorder.recordOtherMessages({}, {2000, 200});
    EXPECT_EQ(times(buffer.getNonChannelMessageTuple().realtime),
              (std::vector<std::int32_t>{2000, L - 2000, L - 500}));
}

TEST_F(Capture, PositionReachingLStaysLAndTheNextBlockStartsAtZero) {
    setPosition(L - 1000);
    record({}, 0, 1000);
    EXPECT_EQ(position(), L);
    EXPECT_FLOAT_EQ(recorder.getRecordPositionFraction(), 1.0f);

    record({controlChange(1, 1003)}, 1000, 10);
    EXPECT_EQ(stored(), (std::vector<std::string>{"cc 1 @3"}));
    EXPECT_EQ(position(), 10);
}

TEST_F(Capture, AdvanceBringsThePositionBackInsideTheCircleInOneStep) {
    struct Row {
        const char* what;
        std::int32_t from;
        std::int32_t length;
        std::int32_t expected;
    };
    const Row rows[] = {
        {"inside", 100, 50, 150},
        {"onto L", 0, 441000, 441000},
        {"past L", 0, 441001, 1},
        {"from L", 441000, 10, 10},
        {"left beyond a shortened length (600 s at 44100)", 26460000, 10, 10},
        {"a range of 2^31 - 1 samples", 5, std::numeric_limits<std::int32_t>::max(), 5 + 2147483647 % 441000},
        {"a negative range length counts as 0", 300, -50, 300},
        {"from a negative position an owner stored", -300, 100, 441000 - 200},
    };
    for (const Row& row : rows) {
        setPosition(row.from);
        record({}, 0, row.length);
        EXPECT_EQ(position(), row.expected) << row.what;
    }
}

TEST_F(Capture, NotesArePairedAcrossBlocksAndAcrossTheWrapPoint) {
    setPosition(L - 200);
    record({noteOn(60, 100)}, 0, 150);
    EXPECT_EQ(sounding(), (std::vector<std::string>{"on 60" + at(L - 100)}));
    EXPECT_TRUE(stored().empty());

    record({}, 150, 150);
    record({wholeNote(60, 100, 300)}, 300, 150);
    EXPECT_TRUE(sounding().empty());
    EXPECT_EQ(stored(), (std::vector<std::string>{"note 60" + at(L - 100) + " len 300"}));
}

TEST_F(Capture, OnlyAnElementsOwnTimeDecidesWhetherItIsOverwritten) {
    store({wholeNote(60, 40, 100), wholeNote(62, 100, 5000), controlChange(1, 149), controlChange(2, 150)});
    setPosition(50);
    record({}, 0, 100);
    EXPECT_EQ(stored(), (std::vector<std::string>{"note 60 @40 len 100", "cc 2 @150"}));
}

TEST_F(Capture, OtherMessagesAloneAlsoOverwriteTheChannelMessagesOfTheirSpan) {
    store({controlChange(1, 999), controlChange(2, 1000), controlChange(3, 1499), controlChange(4, 1500)});
    setPosition(1000);
    recorder.recordOtherMessages({}, {0, 500});
    EXPECT_EQ(stored(), (std::vector<std::string>{"cc 1 @999", "cc 4 @1500"}));
    EXPECT_EQ(position(), 1500);
}

// A note held longer than the window is clipped to it, never shown one circle later.
TEST_F(Capture, NoteHeldLongerThanTheWindowIsClippedToIt) {
    useCircle(1000, 1.0f); // L = 1000
    record({noteOn(60, 150)}, 100, 100);
    std::int32_t start = 200;
    for (; start < 2500; start += 100) {
        record({}, start, 100);
        const std::int32_t windowStart = start + 100 - 1000;
        const std::int32_t expected = std::max(150 - windowStart, 0);
        EXPECT_EQ(lines(buffer.getCircularStreamTuple().activeNotes),
                  (std::vector<std::string>{"on 60" + at(expected)}))
            << "after the block at " << start;
    }

    record({wholeNote(60, 150, 2400)}, 2500, 100);
    // The window holds 1600..2599; the note sounds through it until 2550.
    const LiveStreamTuple shown = buffer.getCircularStreamTuple();
    EXPECT_TRUE(shown.activeNotes.empty());
    EXPECT_EQ(lines(shown.filteredStream), (std::vector<std::string>{"note 60 @0 len 950"}));
    EXPECT_EQ(lines(buffer.getCircularStream()),
              (std::vector<std::string>{"on 60 @0", "note 60 @0 len 950"}));
}

TEST_F(Capture, NoteOlderThanTheWindowInsideOneLongBlockIsClippedToo) {
    useCircle(1000, 1.0f);
    record({noteOn(60, 10), wholeNote(60, 10, 2390)}, 0, 2500);
    // The window holds 1500..2499.
    EXPECT_EQ(lines(buffer.getCircularStreamTuple().filteredStream),
              (std::vector<std::string>{"note 60 @0 len 900"}));
    EXPECT_TRUE(buffer.getStreamTuple().activeNotes.empty());
}

// In a block longer than the circle, what lies before the window (the last L samples
// of the block) is not stored: neither messages nor notes that ended there. A note
// sounding into the window is stored from its oldest sample, one still sounding waits
// there.
TEST_F(Capture, BlockLongerThanTheCircleStoresOnlyItsWindow) {
    useCircle(1000, 1.0f); // L = 1000
    setPosition(0);
    AllMessageTuple block;
    block.liveStream = {noteOn(60, 100),         wholeNote(60, 100, 500), noteOn(62, 200),
                        noteOn(64, 300),         controlChange(1, 530),   controlChange(2, 2100),
                        wholeNote(62, 200, 2000)};
    block.realtime = {clock(530), clock(2999)};
    recorder.recordAllMessages(block, {0, 3000});
    // The window holds 2000..2999.
    const LiveStreamTuple shown = buffer.getCircularStreamTuple();
    EXPECT_EQ(lines(shown.filteredStream), (std::vector<std::string>{"note 62 @0 len 200", "cc 2 @100"}));
    EXPECT_EQ(lines(shown.activeNotes), (std::vector<std::string>{"on 64 @0"}));
    EXPECT_EQ(times(buffer.getCircularNonChannelMessageTuple().realtime), (std::vector<std::int32_t>{999}));
    EXPECT_EQ(position(), 1000);

    // A note begun in an earlier block that ends before the window of a long one.
    record({noteOn(70, 3050)}, 3000, 100);
    record({wholeNote(70, 3050, 100)}, 3100, 3000);
    EXPECT_EQ(lines(buffer.getCircularStreamTuple().filteredStream), (std::vector<std::string>{}));
    EXPECT_EQ(lines(buffer.getCircularStreamTuple().activeNotes), (std::vector<std::string>{"on 64 @0"}))
        << "the note of the earlier block is ended, the one still sounding stays";
}

// A key the capture holds no note-on for (struck while paused, say) is released and struck
// again within one block: the release ends nothing struck after it, even where the circle's
// seam puts the new note-on at an earlier position than the release. Then the new note is
// stored whole when it ends.
TEST_F(Capture, AReleaseWithoutItsNoteOnEndsNoNoteStruckAfterIt) {
    useCircle(1000, 1.0f); // L = 1000
    setPosition(990);
    // Released at 10 (the note began at -50, unknown to the capture), struck again at 20,
    // which the circle puts at 10.
    record({wholeNote(60, -50, 60), noteOn(60, 20)}, 0, 100);
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(sounding(), (std::vector<std::string>{"on 60" + at(10)}));
    record({wholeNote(60, 20, 150)}, 100, 100);
    EXPECT_EQ(stored(), (std::vector<std::string>{"note 60" + at(10) + " len 150"}));
    EXPECT_TRUE(sounding().empty());
}

// The same in a block longer than the circle, before its window: the release and the new
// strike both fall before it, and the new note still sounds at the window's oldest sample.
TEST_F(Capture, AReleaseWithoutItsNoteOnBeforeTheWindowEndsNoNoteStruckAfterIt) {
    useCircle(1000, 1.0f); // L = 1000
    setPosition(0);
    record({wholeNote(60, -50, 100), noteOn(60, 100)}, 0, 3000);
    // The window holds 2000..2999.
    EXPECT_TRUE(buffer.getCircularStreamTuple().filteredStream.empty());
    EXPECT_EQ(lines(buffer.getCircularStreamTuple().activeNotes), (std::vector<std::string>{"on 60 @0"}));
}

// A note that ends on the sample it starts is stored with length 0, and the discrete
// form of the read-out sends its note-off on that sample, before the note struck again
// there.
TEST_F(Capture, NoteEndingWhereItStartsKeepsItsTimeInTheReadOut) {
    setPosition(1000);
    record({noteOn(60, 105), noteOn(60, 105, 90), wholeNote(60, 105, 0)}, 100, 100);
    EXPECT_EQ(stored(), (std::vector<std::string>{"note 60 @1005 len 0"}));
    EXPECT_EQ(sounding(), (std::vector<std::string>{"on 60 @1005"}));

    std::vector<std::string> discrete;
    for (const DiscreteElement& e : StreamConvert::ToDiscrete(buffer.getCircularStream())) {
        const bool on = e.message.holds<NoteOn>() && e.message.get<NoteOn>().velocity > 0;
        discrete.push_back(
            (on ? "on v" + std::to_string(e.message.get<NoteOn>().velocity) : std::string("off")) +
            at(e.time.sampleIndex));
    }
    EXPECT_EQ(discrete,
              (std::vector<std::string>{"on v100" + at(L - 95), "off" + at(L - 95), "on v90" + at(L - 95)}));
}

// Read-outs ------------------------------------------------------------------------------------

TEST_F(Capture, ReadOutsRotateTimesAndKeepTheStoredOrder) {
    setPosition(1000);
    LiveStreamTuple tuple;
    tuple.activeNotes.push_back(NoteOnElement{NoteOn(1, 64, 90), {999}, 0});
    tuple.filteredStream = {controlChange(1, 999), wholeNote(60, 1000, 50), controlChange(3, L - 1000)};
    buffer.setLiveStreamTuple(tuple);
    NonChannelMessageTuple other;
    other.realtime = {clock(999), clock(1000), clock(L - 1000)};
    buffer.appendOtherElements(other);

    const LiveStreamTuple circular = buffer.getCircularStreamTuple();
    EXPECT_EQ(lines(circular.activeNotes), (std::vector<std::string>{"on 64" + at(L - 1)}));
    EXPECT_EQ(lines(circular.filteredStream),
              (std::vector<std::string>{"cc 1" + at(L - 1), "note 60 @0 len 50", "cc 3" + at(L - 2000)}));
    EXPECT_EQ(times(buffer.getCircularNonChannelMessageTuple().realtime),
              (std::vector<std::int32_t>{L - 1, 0, L - 2000}));

    // The live stream gives every whole note its note-on back and lists the sounding
    // note-ons, in circle order before rotation.
    std::vector<std::string> expected;
    for (const MixedElement& e : buffer.getStream()) {
        MixedElement rotated = e;
        rotated.time.sampleIndex = (e.time.sampleIndex + L - 1000) % L;
        expected.push_back(describe(rotated));
    }
    EXPECT_EQ(lines(buffer.getCircularStream()), expected);
    EXPECT_EQ(expected.size(), 5u);

    // The stored tuple itself is not touched.
    EXPECT_EQ(times(buffer.getStreamTuple().filteredStream),
              (std::vector<std::int32_t>{999, 1000, L - 1000}));
}

// Position, reset and clear ------------------------------------------------------------------

TEST_F(Capture, ResetMovesThePositionAndForgetsWaitingNotesButKeepsElements) {
    store({controlChange(1, 500)});
    buffer.reset({-1});
    EXPECT_EQ(position(), L - 1);
    buffer.reset({250});
    EXPECT_EQ(position(), 250);

    record({noteOn(60, 10)}, 0, 100);
    buffer.reset({350});
    record({wholeNote(60, 10, 150)}, 100, 100);
    EXPECT_EQ(stored(), (std::vector<std::string>{"cc 1 @500"})) << "the ended note had nothing to pair with";
    EXPECT_TRUE(sounding().empty());
}

// Wherever it is asked for, the position lands in the circle, so the fraction read
// from it lies in 0..1.
TEST_F(Capture, ResetBringsThePositionIntoTheCircle) {
    struct Row {
        std::int32_t t;
        std::int32_t expected;
    };
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    const std::int32_t least = std::numeric_limits<std::int32_t>::min();
    const Row rows[] = {
        {0, 0},
        {250, 250},
        {L, L},
        {-1, L - 1},
        {-L, 0},
        {-L - 5, L - 5},
        {-3 * L - 7, L - 7},
        {L + 5, 5},
        {2 * L, L},
        {most, 1 + (most - 1) % L},
        {least, L - static_cast<std::int32_t>(-(std::int64_t{least}) % L)},
    };
    for (const Row& row : rows) {
        buffer.reset({row.t});
        EXPECT_EQ(position(), row.expected) << "reset(" << row.t << ")";
        EXPECT_GE(recorder.getRecordPositionFraction(), 0.0f) << "reset(" << row.t << ")";
        EXPECT_LE(recorder.getRecordPositionFraction(), 1.0f) << "reset(" << row.t << ")";
    }
    useCircle(44100, 0.0f);
    buffer.reset({-5});
    EXPECT_EQ(position(), 0) << "a circle of no samples has only position 0";
}

TEST_F(Capture, ClearEmptiesTheCaptureAndKeepsThePositionAndParameters) {
    useCircle(48000, 60.0f);
    record({noteOn(60, 10), controlChange(1, 20)}, 0, 100);
    recorder.recordOtherMessages({{}, {clock(30)}, {}}, {100, 100});
    ASSERT_EQ(position(), 200);

    buffer.clear();
    EXPECT_TRUE(buffer.getStreamTuple().activeNotes.empty());
    EXPECT_TRUE(buffer.getStreamTuple().filteredStream.empty());
    EXPECT_TRUE(buffer.getNonChannelMessageTuple().realtime.empty());
    EXPECT_EQ(position(), 200);
    EXPECT_EQ(buffer.par.lengthSeconds.seconds, 60.0f);
    EXPECT_EQ(buffer.getLengthInSamples(), 48000 * 60);

    record({wholeNote(60, 10, 300)}, 200, 200);
    EXPECT_TRUE(stored().empty()) << "the note-on was forgotten with the rest";
}

TEST_F(Capture, RecorderResetEmptiesTheBufferButKeepsThePosition) {
    record({noteOn(60, 10), controlChange(1, 20)}, 0, 100);
    recorder.reset();
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(sounding().empty());
    EXPECT_EQ(position(), 100);
}

TEST_F(Capture, RecordPositionFraction) {
    setPosition(L / 2);
    EXPECT_FLOAT_EQ(recorder.getRecordPositionFraction(), 0.5f);
    setPosition(0);
    EXPECT_FLOAT_EQ(recorder.getRecordPositionFraction(), 0.0f);
    setPosition(L);
    EXPECT_FLOAT_EQ(recorder.getRecordPositionFraction(), 1.0f);
    useCircle(44100, 0.0f);
    EXPECT_EQ(recorder.getRecordPositionFraction(), -1.0f);
}

TEST_F(Capture, CopyTakesElementsPairingParametersAndPosition) {
    useCircle(48000, 10.0f);
    record({noteOn(60, 10), controlChange(1, 20)}, 0, 100);
    recorder.recordOtherMessages({{}, {clock(130)}, {}}, {100, 50});

    ElementBuffer copy(buffer);
    EXPECT_EQ(copy.par.getRecordPosition().sampleIndex, 150);
    EXPECT_EQ(copy.getLengthInSamples(), 480000);
    EXPECT_EQ(copy.par.timeSetup.sampleRate, 48000u);
    EXPECT_EQ(lines(copy.getStreamTuple().filteredStream), stored());
    EXPECT_EQ(times(copy.getNonChannelMessageTuple().realtime), (std::vector<std::int32_t>{130}));

    PlainBufferRecorder copyRecorder(copy);
    copyRecorder.recordMessages(LiveStream{wholeNote(60, 10, 200)}, {150, 100});
    EXPECT_EQ(lines(copy.getStreamTuple().filteredStream),
              (std::vector<std::string>{"note 60 @10 len 200", "cc 1 @20"}));
    EXPECT_EQ(sounding(), (std::vector<std::string>{"on 60 @10"})) << "the original is untouched";
}

// A time setup or length that makes no sense leaves a circle of no samples.
TEST_F(Capture, NonsenseLengthsRecordNothingAndReadOutEmpty) {
    struct Row {
        const char* what;
        std::uint64_t sampleRate;
        float seconds;
    };
    const Row rows[] = {
        {"sample rate 0", 0, 10.0f},
        {"length 0", 44100, 0.0f},
        {"negative length", 44100, -10.0f},
        {"length not a number", 44100, std::nanf("")},
        {"infinite length", 44100, std::numeric_limits<float>::infinity()},
        {"beyond 32-bit sample counts", 44100, 1.0e6f},
        {"a rate beyond 32-bit sample counts", 1ull << 40, 10.0f},
    };
    for (const Row& row : rows) {
        ElementBuffer empty;
        PlainBufferRecorder emptyRecorder(empty);
        {
            const sp::ElementBuffer::Hold lock = empty.hold();
            empty.par.lengthSeconds = {row.seconds};
            empty.conversionTimeSetup.sampleRate = row.sampleRate;
        }
        empty.par.setRecordPosition({5});
        AllMessageTuple block;
        block.liveStream = {noteOn(60, 10), controlChange(1, 20)};
        block.realtime = {clock(30)};
        emptyRecorder.recordAllMessages(block, {0, 100});
        emptyRecorder.recordMessages(block.liveStream, {100, 100});
        emptyRecorder.recordOtherMessages(ToNonChannelMessageTuple(block), {200, 100});

        EXPECT_EQ(empty.getLengthInSamples(), 0) << row.what;
        EXPECT_EQ(empty.par.getRecordPosition().sampleIndex, 5) << row.what;
        EXPECT_TRUE(empty.getStreamTuple().filteredStream.empty()) << row.what;
        EXPECT_TRUE(empty.getStreamTuple().activeNotes.empty()) << row.what;
        EXPECT_TRUE(empty.getNonChannelMessageTuple().realtime.empty()) << row.what;
        EXPECT_EQ(emptyRecorder.getRecordPositionFraction(), -1.0f) << row.what;

        // Elements placed there by hand are not read out either.
        empty.setLiveStreamTuple({{}, {controlChange(1, 3)}});
        EXPECT_TRUE(empty.getCircularStream().empty()) << row.what;
        EXPECT_TRUE(empty.getCircularStreamTuple().filteredStream.empty()) << row.what;
        EXPECT_TRUE(empty.getCircularNonChannelMessageTuple().realtime.empty()) << row.what;
    }
}

// Merging ---------------------------------------------------------------------------------------

// Appending merges the block in one pass; the order must be the one that inserting the
// elements one at a time gives, ties included.
TEST_F(Capture, AppendingOrdersAsInsertingOneAtATime) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> time(0, 60);
    for (int round = 0; round < 50; ++round) {
        FilteredStream stored;
        for (std::uint8_t i = 0; i < 40; ++i)
            AppendElementSorted(stored, controlChange(i, time(random)));
        LiveStream block;
        for (std::uint8_t i = 100; i < 110; ++i)
            AppendElementSorted(block, controlChange(i, time(random)));

        ElementBuffer merged;
        merged.setLiveStreamTuple({{}, stored});
        merged.appendElements(block);

        DiscreteElementMapper mapper;
        FilteredStream expected = stored;
        AppendVectorSorted(expected, StreamConvert::ToLiveStreamTuple(block, mapper).filteredStream);
        ASSERT_EQ(lines(merged.getStreamTuple().filteredStream), lines(expected)) << "round " << round;
    }
}

// Recording removes a block's span and merges the block in with one move of what lies
// behind; the vectors must be those that removing the span's elements and then
// inserting the block's one at a time give, for any position, block and length.
TEST_F(Capture, RecordingStoresWhatRemovingThenInsertingGives) {
    useCircle(1000, 1.0f);
    const std::int32_t circle = 1000;
    std::mt19937 random(5);
    std::uniform_int_distribution<std::int32_t> anywhere(0, circle - 1);
    std::uniform_int_distribution<std::int32_t> percent(0, 99);
    const auto withPortsOf = [](const std::vector<RealtimeElement>& clocks) {
        std::vector<std::string> result;
        for (const RealtimeElement& e : clocks)
            result.push_back(std::to_string(e.time.sampleIndex) + " #" + std::to_string(e.port));
        return result;
    };
    for (int round = 0; round < 600; ++round) {
        buffer.clear();
        FilteredStream filtered;
        std::vector<RealtimeElement> clocks;
        for (std::uint32_t id = 0; id < 40; ++id) {
            MixedElement e = percent(random) < 30 ? wholeNote(60, anywhere(random), 300)
                                                  : controlChange(1, anywhere(random));
            e.port = id;
            AppendElementSorted(filtered, e);
            RealtimeElement c = clock(anywhere(random));
            c.port = id;
            if (id % 4 == 0)
                AppendElementSorted(clocks, c);
        }
        if (round % 10 == 0) {
            // A state saved for a longer circle.
            filtered.push_back(controlChange(2, circle + 5));
            clocks.push_back(clock(circle + 5));
        }
        buffer.setLiveStreamTuple({{}, filtered});
        buffer.setNonChannelMessageTuple({{}, clocks, {}});
        const std::int32_t p = std::uniform_int_distribution<std::int32_t>(0, circle)(random);
        setPosition(p);

        const std::int32_t lengths[] = {0, 1, 64, 512, 999, 1000, 1500};
        const std::int32_t start = std::uniform_int_distribution<std::int32_t>(0, 5000)(random);
        std::uniform_int_distribution<std::int32_t> anyLength(0, 1100);
        const std::int32_t length = percent(random) < 50 ? lengths[percent(random) % 7] : anyLength(random);
        const TimeRangeSampleIndex range{start, length};
        std::uniform_int_distribution<std::int32_t> inBlock(start - 50, start + length + 50);
        AllMessageTuple block;
        for (std::uint32_t id = 100; id < 112; ++id) {
            const std::int32_t t = inBlock(random);
            if (id % 3 == 0) {
                AppendElementSorted(block.liveStream, noteOn(static_cast<std::uint8_t>(id), t));
                AppendElementSorted(block.liveStream, wholeNote(static_cast<std::uint8_t>(id), t, 40));
            } else {
                MixedElement e = controlChange(3, t);
                e.port = id;
                AppendElementSorted(block.liveStream, e);
            }
            RealtimeElement c = clock(inBlock(random));
            c.port = id;
            AppendElementSorted(block.realtime, c);
        }

        const int operation = round % 3;
        // A block of no samples overwrites the record position's sample and stores its
        // messages there, whatever their offsets (the mapping puts the channel messages there,
        // a note struck before the block at its start).
        const auto overwritten = [&](const TimeValueSampleIndex& t) {
            return ((t.sampleIndex - p) % circle + circle) % circle < std::max(length, 1);
        };
        const auto atStartWhenEmpty = [&](auto elements) {
            if (length == 0)
                for (auto& e : elements)
                    e.time = {p % circle};
            return elements;
        };
        FilteredStream expectedFiltered = filtered;
        expectedFiltered.erase(std::remove_if(expectedFiltered.begin(), expectedFiltered.end(),
                                              [&](const MixedElement& e) { return overwritten(e.time); }),
                               expectedFiltered.end());
        std::vector<RealtimeElement> expectedClocks = clocks;
        expectedClocks.erase(std::remove_if(expectedClocks.begin(), expectedClocks.end(),
                                            [&](const RealtimeElement& e) { return overwritten(e.time); }),
                             expectedClocks.end());
        // Recording pairs the note-ons older than the window first, at its oldest sample.
        DiscreteElementMapper mapper;
        for (const MixedElement& e : block.liveStream)
            if (e.message.holds<NoteOn>() && e.time.sampleIndex < start + length - circle)
                mapper.appendNoteOn({e.message.get<NoteOn>(), {(p + length) % circle}, e.port});
        if (operation != 2)
            AppendVectorSorted(expectedFiltered, StreamConvert::ToLiveStreamTuple(
                                                     recorder._processInput(block.liveStream, range), mapper)
                                                     .filteredStream);
        if (operation != 1)
            AppendVectorSorted(
                expectedClocks,
                atStartWhenEmpty(
                    recorder._processOtherInput(ToNonChannelMessageTuple(block), range).realtime));

        if (operation == 0)
            recorder.recordAllMessages(block, range);
        else if (operation == 1)
            recorder.recordMessages(block.liveStream, range);
        else
            recorder.recordOtherMessages(ToNonChannelMessageTuple(block), range);

        ASSERT_EQ(withPorts(buffer.getStreamTuple().filteredStream), withPorts(expectedFiltered))
            << "round " << round << ", position " << p << ", block " << start << "+" << length;
        ASSERT_EQ(withPortsOf(buffer.getNonChannelMessageTuple().realtime), withPortsOf(expectedClocks))
            << "round " << round << ", position " << p << ", block " << start << "+" << length;
    }
}

// The live stream is built in one pass where the filtered stream is in time order and by
// insertion elsewhere; either way it must be the stream built plainly, ties included.
TEST(CaptureReadOut, LiveStreamIsTheOneBuiltPlainly) {
    std::mt19937 random(11);
    std::uniform_int_distribution<std::int32_t> time(0, 12);
    std::uniform_int_distribution<int> kind(0, 4);
    for (int round = 0; round < 300; ++round) {
        // Rounds of three sorts: in time order with every time's other messages before
        // its whole notes (as pairing and recording leave it), in time order but mixed
        // within a time, and in no order.
        const int sort = round % 3;
        LiveStreamTuple tuple;
        for (std::uint32_t id = 0; id < 30; ++id) {
            const int k = kind(random);
            MixedElement e = k < 2   ? wholeNote(static_cast<std::uint8_t>(40 + id), time(random), 5)
                             : k < 4 ? controlChange(static_cast<std::uint8_t>(id), time(random))
                                     : noteOn(static_cast<std::uint8_t>(40 + id), time(random), 0);
            e.port = id;
            tuple.filteredStream.push_back(e);
        }
        if (sort != 2)
            std::stable_sort(tuple.filteredStream.begin(), tuple.filteredStream.end(),
                             [sort](const MixedElement& a, const MixedElement& b) {
                                 if (a.time != b.time)
                                     return a.time < b.time;
                                 return sort == 0 && !a.message.holds<FullNote>() &&
                                        b.message.holds<FullNote>();
                             });
        for (std::uint32_t id = 100; id < 106; ++id)
            tuple.activeNotes.push_back(
                NoteOnElement{NoteOn(static_cast<std::uint8_t>(id % 16), 60, 90), {time(random)}, id});

        const auto expected = withPorts(insertedOneAtATime(tuple.filteredStream, tuple.activeNotes));
        ASSERT_EQ(withPorts(StreamConvert::FromLiveStreamTuple(tuple)), expected) << "round " << round;
        ASSERT_EQ(withPorts(StreamConvert::FromFiltered(tuple.filteredStream)),
                  withPorts(insertedOneAtATime(tuple.filteredStream, {})))
            << "round " << round;

        ElementBuffer buffer;
        buffer.setLiveStreamTuple(tuple);
        ASSERT_EQ(withPorts(buffer.getStream()), expected) << "round " << round;
    }
}

// Threads ---------------------------------------------------------------------------------------

// The audio thread records while the message thread copies; every copy must be whole.
// Blocks of 64 samples each hold four notes and a controller, so a full window of
// 10000 samples holds 156 whole blocks and the controller of one more: 781 elements.
// A copy taken between the removal and the insertion of a block would hold 776.
// The same for streams in time order with other messages after whole notes of their time, at
// sizes where long runs share one time.
TEST(CaptureReadOut, LongRunsMixedWithinATimeGiveThePlainStream) {
    std::mt19937 random(12);
    for (int round = 0; round < 200; ++round) {
        const int size = 1 + static_cast<int>(random() % 600);
        std::uniform_int_distribution<std::int32_t> time(0, 1 + static_cast<std::int32_t>(random() % 6));
        LiveStreamTuple tuple;
        for (int id = 0; id < size; ++id) {
            const std::uint8_t pitch = static_cast<std::uint8_t>(id % 128);
            MixedElement e =
                random() % 2 == 0 ? wholeNote(pitch, time(random), 5) : controlChange(pitch, time(random));
            e.port = static_cast<std::uint32_t>(id);
            tuple.filteredStream.push_back(e);
        }
        std::stable_sort(tuple.filteredStream.begin(), tuple.filteredStream.end(),
                         [](const MixedElement& a, const MixedElement& b) { return a.time < b.time; });
        for (std::uint32_t id = 0; id < random() % 40; ++id)
            tuple.activeNotes.push_back(NoteOnElement{NoteOn(1, 60, 90), {time(random) + 1}, 10000 + id});

        ASSERT_EQ(withPorts(StreamConvert::FromLiveStreamTuple(tuple)),
                  withPorts(insertedOneAtATime(tuple.filteredStream, tuple.activeNotes)))
            << "round " << round;
    }
}

TEST(CaptureThreads, CopiesTakenWhileRecordingAreWhole) {
    ElementBuffer buffer;
    {
        const sp::ElementBuffer::Hold lock = buffer.hold();
        buffer.par.lengthSeconds = {1.0f};
        buffer.conversionTimeSetup.sampleRate = 10000;
    }
    PlainBufferRecorder recorder(buffer);
    std::atomic<bool> done{false};

    std::thread audio([&] {
        std::int32_t start = 0;
        for (int block = 0; block < 20000; ++block, start += 64) {
            LiveStream stream;
            for (std::uint8_t k = 0; k < 4; ++k) {
                stream.push_back(noteOn(static_cast<std::uint8_t>(60 + k), start + 10 * k));
                stream.push_back(wholeNote(static_cast<std::uint8_t>(60 + k), start + 10 * k, 10));
            }
            stream.push_back(controlChange(1, start + 50));
            recorder.recordMessages(stream, {start, 64});
        }
        done = true;
    });

    int copies = 0;
    while (!done || copies == 0) {
        const ElementBuffer copy(buffer);
        const FilteredStream& stored = copy.getStreamTuple().filteredStream;
        std::size_t notes = 0;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            ASSERT_GE(stored[i].time.sampleIndex, 0);
            ASSERT_LT(stored[i].time.sampleIndex, 10000);
            if (i > 0) {
                ASSERT_LE(stored[i - 1].time.sampleIndex, stored[i].time.sampleIndex);
            }
            notes += stored[i].message.holds<FullNote>() ? 1 : 0;
        }
        ASSERT_TRUE(stored.size() == 781 || (stored.size() < 781 && stored.size() % 5 == 0)) << stored.size();
        ASSERT_TRUE(copy.getStreamTuple().activeNotes.empty());
        ASSERT_EQ(copy.getCircularStream().size(), stored.size() + notes);
        ++copies;
    }
    audio.join();
    EXPECT_EQ(ElementBuffer(buffer).getStreamTuple().filteredStream.size(), 781u);
}

// Note-on filter ---------------------------------------------------------------------------------

TEST(FilterStream, DropsANoteOnThatItsWholeNoteFollowsAtTheSameTime) {
    const auto on = [](std::uint8_t channel, std::int32_t time) {
        return MixedElement{AnyMessageVariant::Of(NoteOn(channel, 60, 100)), {time}, -1, 0};
    };
    const auto note = [](std::uint8_t channel, std::int32_t time, std::uint8_t velocity = 100) {
        return MixedElement{AnyMessageVariant::Of(FullNote(channel, 60, velocity, 64)), {time}, 40, 0};
    };
    struct Row {
        const char* what;
        LiveStream stream;
        std::vector<std::string> kept;
    };
    const Row rows[] = {
        {"same time, same note", {on(1, 10), note(1, 10)}, {"note 60 @10 len 40"}},
        {"whole note later", {on(1, 10), note(1, 11)}, {"on 60 @10", "note 60 @11 len 40"}},
        {"other channel", {on(1, 10), note(2, 10)}, {"on 60 @10", "note 60 @10 len 40"}},
        {"other velocity", {on(1, 10), note(1, 10, 99)}, {"on 60 @10", "note 60 @10 len 40"}},
        {"other messages of the time are passed over",
         {on(1, 10), controlChange(1, 10), note(1, 10)},
         {"cc 1 @10", "note 60 @10 len 40"}},
        {"a later element ends the search",
         {on(1, 10), controlChange(1, 11), note(1, 10)},
         {"on 60 @10", "cc 1 @11", "note 60 @10 len 40"}},
        {"nothing follows", {note(1, 5), on(1, 10)}, {"note 60 @5 len 40", "on 60 @10"}},
    };
    for (const Row& row : rows) {
        LiveStream stream = row.stream;
        _filterStream(stream);
        EXPECT_EQ(lines(stream), row.kept) << row.what;
    }
}

} // namespace
