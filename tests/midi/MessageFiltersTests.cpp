/*
 * Checks the message filters, which take a FilterData switch set and a vector of timed MIDI
 * elements and keep, in order and unchanged, the elements the switches allow. A channel element
 * passes only if its kind switch and its channel switch are both on and its channel lies in 1 to
 * 16. System common, realtime and SysEx elements answer to their own switch alone. Elements are
 * built and described as text by the MIDIBytesTestSupport helpers, so results compare as lines.
 * Each stream kind has a form that returns a new vector and a form that writes into a given one,
 * and the last test checks that the two agree.
 */
#include "MIDIBytesTestSupport.h"

#include "midi/MessageFilters.h"
#include "support/ElementTimes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace midibytes;
using Lines = std::vector<std::string>;

/// One element of every channel kind on the given channel, at time = channel.
LiveStream everyKindOn(std::uint8_t channel) {
    const std::int32_t t = channel;
    // Eight elements, one for each kind the filters know, in the order kindsOf reports them: on,
    // off, note, cc, at, bend, poly, prog.
    return LiveStream{mixed(NoteOn(channel, 60, 100), t),         mixed(NoteOff(channel, 60, 0), t),
                      mixed(FullNote(channel, 60, 100, 0), t, 5), mixed(ControlChange(channel, 7, 1), t),
                      mixed(AfterTouch(channel, 2), t),           mixed(PitchBend(channel, 3), t),
                      mixed(PolyAftertouch(channel, 60, 4), t),   mixed(ProgramChange(channel, 5), t)};
}

std::vector<std::string> kindsOf(const LiveStream& stream) {
    std::vector<std::string> kinds;
    for (const MixedElement& e : stream)
        kinds.push_back(describe(e.message).substr(0, describe(e.message).find(' ')));
    return kinds;
}

TEST(MessageFilters, DefaultPassesEveryChannelMessageButNotSysEx) {
    // Default switches have all sixteen channels and all channel kinds on, so the whole
    // 128-element stream passes in its order.
    const FilterData filter;
    LiveStream all;
    for (std::uint8_t channel = 1; channel <= 16; ++channel) {
        const LiveStream one = everyKindOn(channel);
        all.insert(all.end(), one.begin(), one.end());
    }
    EXPECT_EQ(describeAll(FilterLiveStream(filter, all)), describeAll(all));

    const std::vector<RawSysExElement> sysEx{{RawSysExMessage{1}, TimeValueSampleIndex{0}, 0}};
    // The default filter drops a SysEx vector whole, and an empty live stream gives an empty
    // result.
    EXPECT_TRUE(FilterRawSysExStream(filter, sysEx).empty());
    EXPECT_TRUE(FilterLiveStream(filter, LiveStream{}).empty());
}

TEST(MessageFilters, ByKind) {
    struct Case {
        const char* what;
        std::function<void(FilterData&)> clear;
        Lines kept;
    };
    // Each case turns one switch off and lists the kinds left, in everyKindOn's order; the notes
    // switch alone removes on, off and full notes together.
    const Case cases[] = {
        {"notes", [](FilterData& f) { f.notes = false; }, {"cc", "at", "bend", "poly", "prog"}},
        {"control change",
         [](FilterData& f) { f.controlChange = false; },
         {"on", "off", "note", "at", "bend", "poly", "prog"}},
        {"channel pressure",
         [](FilterData& f) { f.afterTouch = false; },
         {"on", "off", "note", "cc", "bend", "poly", "prog"}},
        {"pitch bend",
         [](FilterData& f) { f.pitchBend = false; },
         {"on", "off", "note", "cc", "at", "poly", "prog"}},
        {"poly pressure",
         [](FilterData& f) { f.polyAftertouch = false; },
         {"on", "off", "note", "cc", "at", "bend", "prog"}},
        {"program change",
         [](FilterData& f) { f.programChange = false; },
         {"on", "off", "note", "cc", "at", "bend", "poly"}},
        {"non-channel switches do not matter",
         [](FilterData& f) {
             f.realtime = false;
             f.systemCommon = false;
             f.sysEx = true;
         },
         {"on", "off", "note", "cc", "at", "bend", "poly", "prog"}},
    };
    for (const Case& c : cases) {
        FilterData filter;
        c.clear(filter);
        EXPECT_EQ(kindsOf(FilterLiveStream(filter, everyKindOn(3))), c.kept) << c.what;
    }
}

TEST(MessageFilters, ByChannel) {
    FilterData filter;
    filter.channel[4] = false; // channel 5
    LiveStream stream = everyKindOn(5);
    const LiveStream six = everyKindOn(6);
    stream.insert(stream.end(), six.begin(), six.end());
    // Channel 6's eight elements must come through unchanged and in their order.
    EXPECT_EQ(describeAll(FilterLiveStream(filter, stream)), describeAll(six))
        << "every channel message of channel 5 goes, the end of a note included";

    // Channel 0 and channels above 16 never pass, nor does an empty message.
    const FilterData open;
    LiveStream outside{mixed(NoteOn(0, 60, 1), 0), mixed(ControlChange(17, 1, 1), 0),
                       mixed(FullNote(255, 1, 1, 1), 0, 1)};
    outside.push_back(MixedElement{});
    EXPECT_TRUE(FilterLiveStream(open, outside).empty());
    // The same channel check holds for every stream kind that carries channel messages, so each
    // one rejects channel 0, channels above 16 and a default-constructed element.
    EXPECT_TRUE(FilterFilteredStream(open, FilteredStream(outside.begin(), outside.end())).empty());
    EXPECT_TRUE(FilterDiscreteStream(
                    open, {discrete(NoteOn(0, 60, 1), 0), discrete(AfterTouch(17, 1), 0), DiscreteElement{}})
                    .empty());
    EXPECT_TRUE(
        FilterNoteOnStream(open, {noteOnElement(NoteOn(0, 60, 1), 0), noteOnElement(NoteOn(17, 60, 1), 0)})
            .empty());
    EXPECT_TRUE(
        FilterContinuousStream(open, {wholeNoteElement(FullNote(17, 1, 1, 1), 0, 1), ContinuousElement{}})
            .empty());
}

TEST(MessageFilters, EveryStreamKind) {
    FilterData filter;
    filter.channel[1] = false; // channel 2
    // With channel 2 and control change off, each stream kind below must drop both and keep the
    // rest.
    filter.controlChange = false;

    const std::vector<DiscreteElement> discreteIn{
        discrete(NoteOn(1, 60, 1), 0), discrete(NoteOn(2, 60, 1), 1), discrete(ControlChange(1, 1, 1), 2),
        discrete(NoteOff(1, 60, 0), 3)};
    EXPECT_EQ(describeAll(FilterDiscreteStream(filter, discreteIn)),
              (Lines{"on 1 60 1 @0", "off 1 60 0 @3"}));

    std::vector<FilteredDiscreteElement> filteredDiscreteIn;
    // Carries the same message, time and port over into the filtered discrete element type.
    for (const DiscreteElement& e : discreteIn)
        filteredDiscreteIn.push_back({e.message, e.time, e.port});
    const auto filteredDiscreteOut = FilterFilteredDiscreteStream(filter, filteredDiscreteIn);
    ASSERT_EQ(filteredDiscreteOut.size(), 2u);
    // The second survivor keeps time 3, so elements are not retimed when earlier ones drop.
    EXPECT_EQ(filteredDiscreteOut[1].time.sampleIndex, 3);

    const FilteredStream filteredIn{mixed(FullNote(1, 60, 1, 1), 0, 9, 7), mixed(FullNote(2, 60, 1, 1), 0, 9),
                                    mixed(ControlChange(1, 1, 1), 1)};
    EXPECT_EQ(describeAll(FilterFilteredStream(filter, filteredIn)), (Lines{"note 1 60 1/1 @0+9/7"}))
        << "time, length and port unchanged";

    const std::vector<NoteOnElement> ons{noteOnElement(NoteOn(1, 60, 1), 0),
                                         noteOnElement(NoteOn(2, 60, 1), 0)};
    const std::vector<NoteOffElement> offs{noteOffElement(NoteOff(2, 60, 1), 0),
                                           noteOffElement(NoteOff(3, 60, 1), 0)};
    const std::vector<ContinuousElement> wholes{wholeNoteElement(FullNote(2, 1, 1, 1), 0, 1),
                                                wholeNoteElement(FullNote(4, 1, 1, 1), 0, 1)};
    // Of the note-ons, the channel-2 one goes; of the note-offs, channel 3 stays; of the whole
    // notes, channel 4 stays.
    ASSERT_EQ(FilterNoteOnStream(filter, ons).size(), 1u);
    EXPECT_EQ(FilterNoteOnStream(filter, ons)[0].message.channel, 1);
    ASSERT_EQ(FilterNoteOffStream(filter, offs).size(), 1u);
    EXPECT_EQ(FilterNoteOffStream(filter, offs)[0].message.channel, 3);
    ASSERT_EQ(FilterContinuousStream(filter, wholes).size(), 1u);

    FilterData noNotes;
    noNotes.notes = false;
    EXPECT_TRUE(FilterNoteOnStream(noNotes, ons).empty()) << "whatever the channel switches say";
    EXPECT_TRUE(FilterNoteOffStream(noNotes, offs).empty());
    EXPECT_TRUE(FilterContinuousStream(noNotes, wholes).empty());
}

TEST(MessageFilters, NonChannelVectorsPassWhole) {
    const std::vector<SystemCommonElement> common{
        {SystemCommonMessageVariant::Of(SongSelect{1}), TimeValueSampleIndex{0}, 0},
        {SystemCommonMessageVariant::Of(TuneRequest{}), TimeValueSampleIndex{1}, 0}};
    const std::vector<RealtimeElement> realtime{
        {RealtimeMessageVariant::Of(RealtimeStart{}), TimeValueSampleIndex{0}, 0}};
    const std::vector<RawSysExElement> sysEx{{RawSysExMessage{1, 2}, TimeValueSampleIndex{0}, 0}};

    // Every channel and channel kind is shut and SysEx opened, to show that the non-channel
    // vectors ignore those switches.
    FilterData filter;
    for (bool& channel : filter.channel)
        channel = false;
    filter.notes = filter.controlChange = filter.afterTouch = filter.pitchBend = false;
    filter.polyAftertouch = filter.programChange = false;
    filter.sysEx = true;
    EXPECT_EQ(FilterSystemCommonStream(filter, common).size(), 2u)
        << "kind and channel switches do not apply";
    EXPECT_EQ(FilterRealtimeStream(filter, realtime).size(), 1u);
    EXPECT_EQ(FilterRawSysExStream(filter, sysEx).size(), 1u);

    // Turning their own switches off drops each such vector whole.
    filter.systemCommon = false;
    filter.realtime = false;
    filter.sysEx = false;
    EXPECT_TRUE(FilterSystemCommonStream(filter, common).empty());
    EXPECT_TRUE(FilterRealtimeStream(filter, realtime).empty());
    EXPECT_TRUE(FilterRawSysExStream(filter, sysEx).empty());
}

using testsupport::times;

/// Gives every element its index as time, so the times name the elements kept.
template <typename Stream>
Stream numbered(Stream stream) {
    // With the index as time, times() of a result lists which elements survived, for example 0, 2,
    // 5.
    for (std::size_t i = 0; i < stream.size(); ++i)
        stream[i].time = TimeValueSampleIndex{static_cast<std::int32_t>(i)};
    return stream;
}

/// The overload writing into a vector keeps what the one returning a new vector keeps,
/// whatever the vector held before, and also in place.
template <typename Stream, typename ByValue, typename Into>
void expectIntoMatches(const char* what, const FilterData& filter, const Stream& input, ByValue byValue,
                       Into into) {
    // The survivors of the returning form, named by index, are the reference for both writing
    // cases.
    const std::vector<std::int32_t> expected = times(byValue(filter, input));
    // The output starts as twice the input with every time set to 999, so any element the writing
    // form left behind instead of replacing would show in the times.
    Stream out(input.begin(), input.end());
    out.insert(out.end(), input.begin(), input.end());
    for (auto& element : out)
        element.time = TimeValueSampleIndex{999};
    into(filter, input, out);
    EXPECT_EQ(times(out), expected) << what;

    Stream inPlace = input;
    // Input and output are the same vector here, so the filter must work while reading and writing
    // one storage.
    into(filter, inPlace, inPlace);
    EXPECT_EQ(times(inPlace), expected) << what << " in place";
}

TEST(MessageFilters, IntoOverloadsMatchTheReturningOnes) {
    // Invalid channels 0 and 17 sit beside valid ones, including the edge channel 16, so every
    // filter meets both.
    const std::uint8_t channels[] = {0, 1, 2, 3, 16, 17};
    LiveStream live;
    for (const std::uint8_t channel : channels) {
        const LiveStream one = everyKindOn(channel);
        live.insert(live.end(), one.begin(), one.end());
    }
    // A default element joins the stream, and numbering after every push gives each element its
    // index.
    live.push_back(MixedElement{});
    live = numbered(live);

    std::vector<DiscreteElement> discreteIn;
    std::vector<FilteredDiscreteElement> filteredDiscreteIn;
    std::vector<NoteOnElement> ons;
    std::vector<NoteOffElement> offs;
    std::vector<ContinuousElement> wholes;
    for (const std::uint8_t channel : channels) {
        for (const DiscreteElement& e :
             {discrete(NoteOn(channel, 60, 1), 0), discrete(NoteOff(channel, 60, 0), 0),
              discrete(ControlChange(channel, 1, 1), 0), discrete(PitchBend(channel, 1), 0),
              discrete(ProgramChange(channel, 1), 0)}) {
            discreteIn.push_back(e);
            filteredDiscreteIn.push_back({e.message, e.time, e.port});
        }
        ons.push_back(noteOnElement(NoteOn(channel, 60, 1), 0));
        offs.push_back(noteOffElement(NoteOff(channel, 60, 1), 0));
        wholes.push_back(wholeNoteElement(FullNote(channel, 60, 1, 1), 0, 5));
    }
    const std::vector<SystemCommonElement> common{
        {SystemCommonMessageVariant::Of(SongSelect{1}), TimeValueSampleIndex{0}, 0},
        {SystemCommonMessageVariant::Of(TuneRequest{}), TimeValueSampleIndex{1}, 0}};
    const std::vector<RealtimeElement> realtime{
        {RealtimeMessageVariant::Of(RealtimeStart{}), TimeValueSampleIndex{0}, 0},
        {RealtimeMessageVariant::Of(RealtimeStop{}), TimeValueSampleIndex{1}, 0}};
    const std::vector<RawSysExElement> sysEx{{RawSysExMessage{1, 2}, TimeValueSampleIndex{0}, 0},
                                             {RawSysExMessage{3}, TimeValueSampleIndex{1}, 0}};

    // Four switch sets: defaults, notes off, a mix that also opens SysEx and closes realtime, and
    // one with every channel and non-channel switch shut, where SysEx stays off by default.
    FilterData byDefault;
    FilterData noNotes;
    noNotes.notes = false;
    FilterData someOff;
    someOff.channel[1] = false;
    someOff.controlChange = false;
    someOff.realtime = false;
    someOff.sysEx = true;
    FilterData closed;
    // Assigning {} sets every channel switch to false.
    closed.channel = {};
    closed.systemCommon = false;
    closed.realtime = false;
// Both overloads of one filter function, for expectIntoMatches.
#define BOTH_FORMS(Function)                                                                                 \
    [](auto& f, auto& s) { return Function(f, s); }, [](auto& f, auto& s, auto& o) { Function(f, s, o); }

    // BOTH_FORMS expands to two generic lambdas, the returning call and the writing call, which
    // fill the byValue and into parameters.
    for (const FilterData& filter : {byDefault, noNotes, someOff, closed}) {
        expectIntoMatches("live", filter, live, BOTH_FORMS(FilterLiveStream));
        expectIntoMatches("filtered", filter, numbered(FilteredStream(live.begin(), live.end())),
                          BOTH_FORMS(FilterFilteredStream));
        expectIntoMatches("discrete", filter, numbered(discreteIn), BOTH_FORMS(FilterDiscreteStream));
        expectIntoMatches("filtered discrete", filter, numbered(filteredDiscreteIn),
                          BOTH_FORMS(FilterFilteredDiscreteStream));
        expectIntoMatches("note-ons", filter, numbered(ons), BOTH_FORMS(FilterNoteOnStream));
        expectIntoMatches("note-offs", filter, numbered(offs), BOTH_FORMS(FilterNoteOffStream));
        expectIntoMatches("whole notes", filter, numbered(wholes), BOTH_FORMS(FilterContinuousStream));
        // The non-channel vectors already carry times 0 and 1, so they need no numbering.
        expectIntoMatches("system common", filter, common, BOTH_FORMS(FilterSystemCommonStream));
        expectIntoMatches("realtime", filter, realtime, BOTH_FORMS(FilterRealtimeStream));
        expectIntoMatches("sysex", filter, sysEx, BOTH_FORMS(FilterRawSysExStream));
    }
#undef BOTH_FORMS

    // The kept elements are whole copies.
    LiveStream out{mixed(NoteOn(1, 1, 1), 99)};
    // out starts with one unrelated element at time 99; after the call it must hold just what the
    // returning form gives.
    FilterLiveStream(someOff, live, out);
    EXPECT_EQ(describeAll(out), describeAll(FilterLiveStream(someOff, live)));
    std::vector<RawSysExElement> sysExOut{{RawSysExMessage{9, 9, 9}, TimeValueSampleIndex{5}, 3}};
    FilterRawSysExStream(someOff, sysEx, sysExOut);
    // SysEx is on in someOff, so both elements are kept in place of the old one.
    ASSERT_EQ(sysExOut.size(), 2u);
    EXPECT_EQ(sysExOut[0].message, (RawSysExMessage{1, 2}));
    // Port 0 rather than the old 3 shows that the first slot took the kept element's fields whole,
    // not only its message.
    EXPECT_EQ(sysExOut[0].port, 0u);
    EXPECT_EQ(sysExOut[1].message, (RawSysExMessage{3}));
}

} // namespace
