/*
 * Tests the MIDI element layer: sorted insertion into each stream kind, the at-or-before time
 * tests, conversion between element kinds, the all/non-channel tuple conversions, sorting by time,
 * and the parallel, sequence and graph compositions of stream functors. Every element is built
 * with a distinct id in its port field, so each expectation is the port list read back by `ports`
 * after the operation. Each row or case copies its input before changing it, so no test depends on
 * another's state.
 */
#include "midi/Elements.h"
#include "midi/StreamCompositions.h"
#include "midi/Streams.h"
#include "midi/VectorLib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sp;
using namespace sp::MIDI;

// In these tests an element's port doubles as its name, so orders read as port lists.

MixedElement mixed(const AnyMessageVariant& message, std::int32_t time, std::uint32_t id,
                   std::int32_t length = -1) {
    // Aggregate order is message, time as a sample index, length, port; -1 is the length for
    // anything that is not a whole note.
    return MixedElement{message, {time}, length, id};
}

// A single note-on with no length, the kind that must sort before a whole note of the same time.
MixedElement noteOnAt(std::int32_t time, std::uint32_t id) {
    return mixed(AnyMessageVariant::Of(NoteOn(1, 60, 100)), time, id);
}

// A whole note, the only helper that gives a length (480 samples) other than -1.
MixedElement fullNoteAt(std::int32_t time, std::uint32_t id) {
    return mixed(AnyMessageVariant::Of(FullNote(1, 60, 100, 64)), time, id, 480);
}

// A message that is neither note kind, so it falls under the "after everything of its time" rule.
MixedElement controlChangeAt(std::int32_t time, std::uint32_t id) {
    return mixed(AnyMessageVariant::Of(ControlChange(1, 7, 100)), time, id);
}

// Works on any container whose elements have a `port` field, which covers every element kind used
// below.
template <typename Vector>
std::vector<std::uint32_t> ports(const Vector& v) {
    std::vector<std::uint32_t> result;
    for (const auto& e : v)
        result.push_back(e.port);
    return result;
}

// Live stream insertion ------------------------------------------------------------------------

TEST(LiveStreamInsertion, TieRuleAndBisection) {
    // One insertion case: a starting stream, the element to insert with `AppendElementSorted`, and
    // the port order expected afterwards; `what` labels a failure.
    struct Row {
        const char* what;
        LiveStream stream;
        MixedElement inserted;
        std::vector<std::uint32_t> expected;
    };
    // The last four rows record where the search lands rather than a full sort: with {whole note,
    // cc} at 100 the note-on ends up after the cc, and with a cc at 50 in front it lands between
    // the whole note and the cc.
    const Row rows[] = {
        {"into an empty stream", {}, controlChangeAt(5, 9), {9}},
        {"later than all others appends",
         {controlChangeAt(1, 1), controlChangeAt(2, 2)},
         controlChangeAt(3, 9),
         {1, 2, 9}},
        {"earlier than all others goes first",
         {controlChangeAt(1, 1), controlChangeAt(2, 2)},
         controlChangeAt(0, 9),
         {9, 1, 2}},
        {"a note-on goes before a whole note of its time", {fullNoteAt(100, 1)}, noteOnAt(100, 9), {9, 1}},
        {"a whole note goes after a note-on of its time", {noteOnAt(100, 1)}, fullNoteAt(100, 9), {1, 9}},
        {"other messages go after everything of their time",
         {noteOnAt(100, 1), fullNoteAt(100, 2), controlChangeAt(100, 3), controlChangeAt(101, 4)},
         controlChangeAt(100, 9),
         {1, 2, 3, 9, 4}},
        {"the bisection never looks at the whole note",
         {fullNoteAt(100, 1), controlChangeAt(100, 2)},
         noteOnAt(100, 9),
         {1, 2, 9}},
        {"the forward check steps past a tied neighbour",
         {controlChangeAt(50, 1), fullNoteAt(100, 2), controlChangeAt(100, 3)},
         noteOnAt(100, 9),
         {1, 2, 9, 3}},
        {"a note-on before two whole notes of its time",
         {fullNoteAt(100, 1), fullNoteAt(100, 2)},
         noteOnAt(100, 9),
         {9, 1, 2}},
        {"none (-1) sorts before every time", {controlChangeAt(0, 1)}, controlChangeAt(-1, 9), {9, 1}},
    };
    // The row's stream is copied because `rows` is const and insertion changes the stream in
    // place.
    for (const Row& row : rows) {
        LiveStream stream = row.stream;
        AppendElementSorted(stream, row.inserted);
        EXPECT_EQ(ports(stream), row.expected) << row.what;
    }
}

// Each element of `other` is inserted on its own: 5 goes first, 4 and 6 follow the existing 2 at
// time 20 in their arrival order, and 7 at 40 goes last, giving 5,1,2,4,6,3,7.
TEST(LiveStreamInsertion, AppendVectorSortedMergesInOrder) {
    LiveStream stream{controlChangeAt(10, 1), controlChangeAt(20, 2), controlChangeAt(30, 3)};
    const LiveStream other{controlChangeAt(20, 4), controlChangeAt(5, 5), controlChangeAt(20, 6),
                           fullNoteAt(40, 7)};
    AppendVectorSorted(stream, other);
    EXPECT_EQ(ports(stream), (std::vector<std::uint32_t>{5, 1, 2, 4, 6, 3, 7}));

    // Merging an empty stream must leave all seven elements in place.
    AppendVectorSorted(stream, LiveStream{});
    EXPECT_EQ(stream.size(), 7u);
}

// The result is the index of the first element later than the given time: 10 gives 1, 20 gives 3
// because both elements at 20 count as at-or-before, and 40 gives the size 4; an empty stream
// gives 0.
TEST(LiveStreamInsertion, FindMIDIElementWithSampleIndex) {
    EXPECT_EQ(FindMIDIElementWithSampleIndex(LiveStream{}, {5}), 0u);
    const LiveStream stream{controlChangeAt(10, 1), noteOnAt(20, 2), fullNoteAt(20, 3),
                            controlChangeAt(30, 4)};
    EXPECT_EQ(FindMIDIElementWithSampleIndex(stream, {5}), 0u);
    EXPECT_EQ(FindMIDIElementWithSampleIndex(stream, {10}), 1u);
    EXPECT_EQ(FindMIDIElementWithSampleIndex(stream, {20}), 3u);
    EXPECT_EQ(FindMIDIElementWithSampleIndex(stream, {40}), 4u);
}

// The other stream kinds -----------------------------------------------------------------------

template <typename Vector>
class SortedInsertion : public ::testing::Test {
public:
    using Element = typename Vector::value_type;

    // Value-initialises the element and sets only time and port, which is all the sorted insertion
    // reads.
    static Element at(std::int32_t time, std::uint32_t id) {
        Element e{};
        e.time = {time};
        e.port = id;
        return e;
    }
};

using SortedVectors =
    ::testing::Types<FilteredStream, std::vector<RawDataElement>, std::vector<NoteOnElement>,
                     std::vector<NoteOffElement>, std::vector<DiscreteElement>,
                     std::vector<ContinuousElement>, std::vector<SystemCommonElement>,
                     std::vector<RealtimeElement>, std::vector<RawSysExElement>>;
// Every test of the fixture runs once for each vector type listed in `SortedVectors`.
TYPED_TEST_SUITE(SortedInsertion, SortedVectors);

// Inserting (20,1),(10,2),(20,3),(30,4),(10,5),(-1,6),(20,7) gives 6,2,5,1,3,7,4: -1 sorts first,
// and 2 before 5 and 1,3,7 show that equal times keep arrival order.
TYPED_TEST(SortedInsertion, EqualTimesKeepTheOrderOfInsertion) {
    TypeParam v;
    for (const auto& [time, id] : std::vector<std::pair<std::int32_t, std::uint32_t>>{
             {20, 1}, {10, 2}, {20, 3}, {30, 4}, {10, 5}, {-1, 6}, {20, 7}})
        AppendElementSorted(v, TestFixture::at(time, id));
    EXPECT_EQ(ports(v), (std::vector<std::uint32_t>{6, 2, 5, 1, 3, 7, 4}));

    // Merging {20:12, 0:13} into {10:10, 20:11} puts 13 first and 12 after 11, the same rule for a
    // whole vector.
    TypeParam merged{TestFixture::at(10, 10), TestFixture::at(20, 11)};
    AppendVectorSorted(merged, TypeParam{TestFixture::at(20, 12), TestFixture::at(0, 13)});
    EXPECT_EQ(ports(merged), (std::vector<std::uint32_t>{13, 10, 11, 12}));
}

TYPED_TEST(SortedInsertion, PositionsAboveTwoToThe24thStayDistinct) {
    // As float seconds these two positions would be equal.
    TypeParam v{TestFixture::at(16777217, 1)};
    // The smaller index must still land in front, so positions are compared as integers.
    AppendElementSorted(v, TestFixture::at(16777216, 2));
    EXPECT_EQ(ports(v), (std::vector<std::uint32_t>{2, 1}));
}

// The generic form takes the element, a key and a test; `x <= key` lets the new 3 go after the
// existing 3s.
TEST(SortedInsertion, GenericFormTakesTheKeyAndTest) {
    std::vector<int> v{1, 3, 3, 5};
    Lib::AppendElementSorted(v, 3, 3, [](int x, int key) { return x <= key; });
    EXPECT_EQ(v, (std::vector<int>{1, 3, 3, 3, 5}));
    // The forward check moves past followers that are out of order.
    std::vector<int> unordered{5, 1, 2};
    Lib::AppendElementSorted(unordered, 4, 4, [](int x, int key) { return x <= key; });
    EXPECT_EQ(unordered, (std::vector<int>{5, 1, 2, 4}));

    // `VectorAppend` only appends; {9, 0} keeps its order and nothing is sorted.
    std::vector<int> appended{1};
    Lib::VectorAppend(appended, std::vector<int>{9, 0});
    EXPECT_EQ(appended, (std::vector<int>{1, 9, 0}));
}

// At-or-before tests ---------------------------------------------------------------------------

TEST(AtOrBefore, AnswersEqualTimesTrue) {
    // `LTElementSampleIndex` is true when the element's time is at or before the given index, so
    // 10 against 10 counts.
    EXPECT_TRUE(LTElementSampleIndex(controlChangeAt(10, 0), {10}));
    EXPECT_TRUE(LTElementSampleIndex(controlChangeAt(9, 0), {10}));
    EXPECT_FALSE(LTElementSampleIndex(controlChangeAt(11, 0), {10}));

    // Mixed elements compare by time first, then by kind: a note-on precedes a whole note of the
    // same time but not the reverse, and a whole note precedes a control change of the same time.
    EXPECT_TRUE(LTMixedElementSampleIndex(noteOnAt(10, 0), fullNoteAt(10, 0)));
    EXPECT_FALSE(LTMixedElementSampleIndex(fullNoteAt(10, 0), noteOnAt(10, 0)));
    EXPECT_TRUE(LTMixedElementSampleIndex(fullNoteAt(9, 0), noteOnAt(10, 0)));
    EXPECT_TRUE(LTMixedElementSampleIndex(fullNoteAt(10, 0), controlChangeAt(10, 0)));
    EXPECT_FALSE(LTMixedElementSampleIndex(controlChangeAt(11, 0), controlChangeAt(10, 0)));
}

// A time value of another kind is converted before the comparison, so samples can be checked
// against seconds, music pulses and music floats.
TEST(AtOrBefore, TimeValueElements) {
    AnyCommonTimeElement x;
    x.time.set(TimeValueSampleIndex{16777217});
    EXPECT_FALSE(LTElementTimeValue(x, TimeValueVariant::Of(TimeValueSampleIndex{16777216})))
        << "sample indices compare as integers";
    EXPECT_TRUE(LTElementTimeValue(x, TimeValueVariant::Of(TimeValueSampleIndex{16777217})));
    EXPECT_FALSE(LTElementCommonTimeValue(x, CommonTimeValueVariant::Of(TimeValueSampleIndex{16777216})));

    x.time.set(TimeValueSampleIndex{22050});
    EXPECT_TRUE(LTElementTimeValue(x, TimeValueVariant::Of(TimeValueSeconds{0.5f})));
    EXPECT_FALSE(LTElementTimeValue(x, TimeValueVariant::Of(TimeValueSeconds{0.49f})));
    EXPECT_TRUE(LTElementTimeValue(x, TimeValueVariant::Of(TimeValueMusicPulse{0, 1, 0, 4, 960})));
    EXPECT_TRUE(LTElementCommonTimeValue(x, CommonTimeValueVariant::Of(TimeValueMusicFloat{0, 0.25f})));
    EXPECT_FALSE(LTElementCommonTimeValue(x, CommonTimeValueVariant::Of(TimeValueMusicFloat{0, 0.2f})));
}

// Element conversions --------------------------------------------------------------------------

TEST(ConvertElement, IntoMixedElements) {
    // Converting into a mixed element replaces message, time and port, and sets the length back to
    // -1 even though the target began as a 480-sample whole note.
    MixedElement target = fullNoteAt(1, 1);
    EXPECT_TRUE(ConvertElement(target, NoteOnElement{NoteOn(2, 61, 90), {50}, 3}));
    EXPECT_EQ(target.message.get<NoteOn>(), NoteOn(2, 61, 90));
    EXPECT_EQ(target.time.sampleIndex, 50);
    EXPECT_EQ(target.length, -1);
    EXPECT_EQ(target.port, 3u);

    // Filtered discrete elements convert the same way as plain discrete ones.
    target = fullNoteAt(1, 1);
    EXPECT_TRUE(ConvertElement(
        target, FilteredDiscreteElement{DiscreteMessageVariant::Of(ControlChange(3, 7, 1)), {60}, 4}));
    EXPECT_EQ(target.message.get<ControlChange>(), ControlChange(3, 7, 1));
    EXPECT_EQ(target.time.sampleIndex, 60);
    EXPECT_EQ(target.length, -1);
    EXPECT_EQ(target.port, 4u);

    target = fullNoteAt(1, 1);
    EXPECT_TRUE(
        ConvertElement(target, DiscreteElement{DiscreteMessageVariant::Of(AfterTouch(3, 9)), {70}, 5}));
    EXPECT_EQ(target.message.get<AfterTouch>().value, 9);
    EXPECT_EQ(target.length, -1);
}

// A control change converts; a whole note is still accepted, but it leaves the message empty while
// time is copied.
TEST(ConvertElement, IntoDiscreteElements) {
    DiscreteElement discrete;
    EXPECT_TRUE(ConvertElement(discrete, controlChangeAt(7, 2)));
    EXPECT_EQ(discrete.message.get<ControlChange>(), ControlChange(1, 7, 100));
    EXPECT_EQ(discrete.time.sampleIndex, 7);
    EXPECT_EQ(discrete.port, 2u);

    EXPECT_TRUE(ConvertElement(discrete, fullNoteAt(8, 3)));
    EXPECT_TRUE(discrete.message.empty()) << "a whole note has no discrete form";
    EXPECT_EQ(discrete.time.sampleIndex, 8);
}

// Note-on and note-off elements accept only their own message kind; on a false return the target's
// message, time and port stay as they were.
TEST(ConvertElement, IntoNoteElementsOnlyFromTheirKind) {
    const NoteOnElement untouchedOn{NoteOn(9, 9, 9), {99}, 9};
    NoteOnElement on = untouchedOn;
    EXPECT_FALSE(ConvertElement(on, fullNoteAt(100, 1)));
    EXPECT_EQ(on.message, untouchedOn.message);
    EXPECT_EQ(on.time, untouchedOn.time);
    EXPECT_EQ(on.port, untouchedOn.port);
    EXPECT_TRUE(ConvertElement(on, noteOnAt(100, 1)));
    EXPECT_EQ(on.message, NoteOn(1, 60, 100));
    EXPECT_EQ(on.time.sampleIndex, 100);
    EXPECT_EQ(on.port, 1u);
    EXPECT_FALSE(ConvertElement(on, DiscreteElement{DiscreteMessageVariant::Of(NoteOff(1, 60)), {5}, 2}));
    EXPECT_TRUE(ConvertElement(on, DiscreteElement{DiscreteMessageVariant::Of(NoteOn(2, 62, 3)), {5}, 2}));
    EXPECT_EQ(on.message, NoteOn(2, 62, 3));

    NoteOffElement off{NoteOff(9, 9, 9), {99}, 9};
    EXPECT_FALSE(ConvertElement(off, noteOnAt(1, 1)));
    EXPECT_EQ(off.message, NoteOff(9, 9, 9));
    EXPECT_TRUE(ConvertElement(off, DiscreteElement{DiscreteMessageVariant::Of(NoteOff(3, 63)), {6}, 4}));
    EXPECT_EQ(off.message, NoteOff(3, 63));
    EXPECT_EQ(off.time.sampleIndex, 6);
    EXPECT_TRUE(ConvertElement(off, mixed(AnyMessageVariant::Of(NoteOff(4, 64, 5)), 7, 8)));
    EXPECT_EQ(off.message, NoteOff(4, 64, 5));
    EXPECT_EQ(off.port, 8u);

    // A continuous element accepts only a whole note and takes its length; a control change is
    // refused and the length 12 survives.
    ContinuousElement note;
    note.length = 12;
    EXPECT_FALSE(ConvertElement(note, controlChangeAt(1, 1)));
    EXPECT_EQ(note.length, 12);
    EXPECT_TRUE(ConvertElement(note, fullNoteAt(300, 6)));
    EXPECT_EQ(note.message.get<FullNote>().releaseVelocity, 64);
    EXPECT_EQ(note.time.sampleIndex, 300);
    EXPECT_EQ(note.length, 480);
    EXPECT_EQ(note.port, 6u);
}

// Tuples -----------------------------------------------------------------------------------

TEST(Tuples, ConvertBetweenAllAndNonChannel) {
    // `ToAllMessageTuple` copies the three non-channel vectors and leaves the live stream empty;
    // `ToNonChannelMessageTuple` drops the live stream again.
    NonChannelMessageTuple other;
    other.systemCommon.push_back({SystemCommonMessageVariant::Of(SongSelect{3}), {10}, 1});
    other.realtime.push_back({RealtimeMessageVariant::Of(RealtimeStart{}), {20}, 2});
    other.rawSysEx.push_back({RawSysExMessage{0x7E, 0x01}, {30}, 3});

    const AllMessageTuple all = ToAllMessageTuple(other);
    EXPECT_TRUE(all.liveStream.empty());
    EXPECT_EQ(ports(all.systemCommon), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(ports(all.realtime), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(all.rawSysEx.at(0).message, (RawSysExMessage{0x7E, 0x01}));
    EXPECT_FALSE(all.empty());

    AllMessageTuple withNotes = all;
    withNotes.liveStream.push_back(noteOnAt(1, 4));
    const NonChannelMessageTuple back = ToNonChannelMessageTuple(withNotes);
    EXPECT_EQ(ports(back.systemCommon), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(ports(back.realtime), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(ports(back.rawSysEx), (std::vector<std::uint32_t>{3}));

    // Default tuples report empty; one non-empty vector is enough for `empty()` to be false.
    EXPECT_TRUE(AllMessageTuple{}.empty());
    EXPECT_TRUE(NonChannelMessageTuple{}.empty());
}

// Sorting copies ---------------------------------------------------------------------------

TEST(SortByTime, OrdersByTimeThenKindAndKeepsEqualKeysInOrder) {
    // At time 100 the sort gives program change 5, control changes 3 and 6 in their input order,
    // note-off 8, note-on 4, whole note 2, then the empty message 7; time 0 goes first and 300
    // last.
    LiveStream stream{
        controlChangeAt(300, 1),
        fullNoteAt(100, 2),
        controlChangeAt(100, 3),
        noteOnAt(100, 4),
        mixed(AnyMessageVariant::Of(ProgramChange(1, 5)), 100, 5),
        controlChangeAt(100, 6),
        mixed(AnyMessageVariant{}, 100, 7),
        mixed(AnyMessageVariant::Of(NoteOff(1, 60)), 100, 8),
        controlChangeAt(0, 9),
    };
    SortByTime(stream);
    EXPECT_EQ(ports(stream), (std::vector<std::uint32_t>{9, 5, 3, 6, 8, 4, 2, 7, 1}));

    // Among equal times, realtime and system common elements come out by kind (clock 2 before stop
    // 1, quarter frame 5 before tune request 4), while raw SysEx keeps its arrival order (6 before
    // 8).
    NonChannelMessageTuple other;
    other.realtime = {{RealtimeMessageVariant::Of(RealtimeStop{}), {50}, 1},
                      {RealtimeMessageVariant::Of(RealtimeTimingClock{}), {50}, 2},
                      {RealtimeMessageVariant::Of(RealtimeTimingClock{}), {10}, 3}};
    other.systemCommon = {{SystemCommonMessageVariant::Of(TuneRequest{}), {5}, 4},
                          {SystemCommonMessageVariant::Of(MTCQuarterFrame{1}), {5}, 5}};
    other.rawSysEx = {
        {RawSysExMessage{1}, {9}, 6}, {RawSysExMessage{2}, {8}, 7}, {RawSysExMessage{3}, {9}, 8}};
    SortByTime(other);
    EXPECT_EQ(ports(other.realtime), (std::vector<std::uint32_t>{3, 2, 1}));
    EXPECT_EQ(ports(other.systemCommon), (std::vector<std::uint32_t>{5, 4}));
    EXPECT_EQ(ports(other.rawSysEx), (std::vector<std::uint32_t>{7, 6, 8}));
}

// Compositions -----------------------------------------------------------------------------

class Identity : public IUnaryFunctor<LiveStream> {
public:
    // Returns a copy of the input, so a composition's output can be compared without side effects.
    LiveStream processConst(const LiveStream& input) const override { return input; }
};

/// Appends one control change named by id, one sample after the last element.
class AppendMarker : public IUnaryFunctor<LiveStream> {
public:
    explicit AppendMarker(std::uint32_t id) : _id(id) {}

    // Marker time is 0 on an empty input, otherwise one sample after the last element.
    LiveStream processConst(const LiveStream& input) const override {
        LiveStream output = input;
        output.push_back(controlChangeAt(output.empty() ? 0 : output.back().time.sampleIndex + 1, _id));
        return output;
    }

private:
    std::uint32_t _id;
};

// Each stage gets the same input and the outputs are joined in list order, so {marker, identity}
// yields 1,2,7 then 1,2; an empty list yields an empty stream, not the input.
TEST(StreamCompositions, ParallelConcatenatesOutputsInListOrder) {
    Identity identity;
    AppendMarker marker(7);
    const LiveStream input{controlChangeAt(10, 1), controlChangeAt(20, 2)};

    EXPECT_EQ(ports(MIDIElementStreamParallel({&identity, &identity}).processConst(input)),
              (std::vector<std::uint32_t>{1, 2, 1, 2}));
    EXPECT_EQ(ports(MIDIElementStreamParallel({&marker, &identity}).processConst(input)),
              (std::vector<std::uint32_t>{1, 2, 7, 1, 2}))
        << "concatenated, not merged by time";
    EXPECT_TRUE(MIDIElementStreamParallel({}).processConst(input).empty());
}

// An empty sequence returns its input; two markers add 7 at 11 and then 8 at 12, showing the
// second stage sees the first stage's output.
TEST(StreamCompositions, SequencePipesEachOutputIntoTheNextStage) {
    AppendMarker first(7), second(8);
    const LiveStream input{controlChangeAt(10, 1)};

    EXPECT_EQ(ports(MIDIElementStreamSequence({}).processConst(input)), (std::vector<std::uint32_t>{1}));
    const LiveStream output = MIDIElementStreamSequence({&first, &second}).processConst(input);
    EXPECT_EQ(ports(output), (std::vector<std::uint32_t>{1, 7, 8}));
    EXPECT_EQ(output.back().time.sampleIndex, 12);

    MIDIElementStreamSequence sequence({&second});
    EXPECT_EQ(ports(sequence.process(input)), (std::vector<std::uint32_t>{1, 8}))
        << "process forwards to processConst";
}

// A graph with one stage returns that stage's output for the given input.
TEST(StreamCompositions, GraphGivesItsStagesOutput) {
    AppendMarker marker(7);
    EXPECT_EQ(ports(MIDIElementStreamGraph(&marker).processConst(LiveStream{controlChangeAt(3, 1)})),
              (std::vector<std::uint32_t>{1, 7}));
}

} // namespace
