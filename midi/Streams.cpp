/*
 * Orders MIDI element vectors by time and builds the two message tuples from each other.
 * SortByTime runs a stable sort keyed on time and then on kindRank, which gives each message kind
 * a fixed place within one time. Ordered insertion hands each element to Lib::AppendElementSorted
 * with a per-type comparator. The vector overloads insert one element at a time, in the source
 * vector's order.
 */
#include "midi/Streams.h"

#include "midi/VectorLib.h"

#include <algorithm>

namespace sp::MIDI {

// The live stream of the result stays empty; only the three non-channel vectors are copied.
AllMessageTuple ToAllMessageTuple(const NonChannelMessageTuple& tuple) {
    AllMessageTuple result;
    result.systemCommon = tuple.systemCommon;
    result.realtime = tuple.realtime;
    result.rawSysEx = tuple.rawSysEx;
    return result;
}

NonChannelMessageTuple ToNonChannelMessageTuple(const AllMessageTuple& tuple) {
    return {tuple.systemCommon, tuple.realtime, tuple.rawSysEx};
}

namespace {

/// Set-up messages go before the notes they may affect; a note-on goes before the
/// whole note that starts with it, as ordered insertion places them.
int kindRank(const AnyMessageVariant& message) {
    // A lower rank sorts first at equal time. For example, a NoteOn (6) and a ControlChange (1)
    // that share a time end up with the ControlChange first, whichever arrived first.
    switch (message.tag) {
    case MIDITypeIDOf<ProgramChange>:
        return 0;
    case MIDITypeIDOf<ControlChange>:
        return 1;
    case MIDITypeIDOf<PitchBend>:
        return 2;
    case MIDITypeIDOf<AfterTouch>:
        return 3;
    case MIDITypeIDOf<PolyAftertouch>:
        return 4;
    case MIDITypeIDOf<NoteOff>:
        return 5;
    case MIDITypeIDOf<NoteOn>:
        return 6;
    case MIDITypeIDOf<FullNote>:
        return 7;
    // A tag not listed above sorts after every listed kind of the same time.
    default:
        return 8;
    }
}

int kindRank(const SystemCommonMessageVariant& message) {
    switch (message.tag) {
    case MIDITypeIDOf<MTCQuarterFrame>:
        return 0;
    case MIDITypeIDOf<SongPositionPointer>:
        return 1;
    case MIDITypeIDOf<SongSelect>:
        return 2;
    case MIDITypeIDOf<TuneRequest>:
        return 3;
    default:
        // As with the channel ranks, an unlisted system common tag goes last within its time.
        return 4;
    }
}

int kindRank(const RealtimeMessageVariant& message) {
    switch (message.tag) {
    case MIDITypeIDOf<RealtimeTimingClock>:
        return 0;
    case MIDITypeIDOf<RealtimeStart>:
        return 1;
    case MIDITypeIDOf<RealtimeContinue>:
        return 2;
    case MIDITypeIDOf<RealtimeStop>:
        return 3;
    case MIDITypeIDOf<RealtimeActiveSensing>:
        return 4;
    case MIDITypeIDOf<RealtimeReset>:
        return 5;
    default:
        // An unlisted realtime tag likewise goes last within its time.
        return 6;
    }
}

// All SysEx messages share one rank, so at equal times only the stability of the sort decides
// their order.
int kindRank(const RawSysExMessage&) {
    return 0;
}

template <typename Vector>
void sortByTimeAndKind(Vector& v) {
    // Because the sort is stable, messages with equal time and rank keep their order. For example,
    // two ControlChanges at time 10 stay in arrival order.
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
        // Time decides first. A NoteOn at time 5 precedes a ProgramChange at time 6 even though
        // its rank is higher.
        if (a.time != b.time)
            return a.time < b.time;
        return kindRank(a.message) < kindRank(b.message);
    });
}

} // namespace

void SortByTime(LiveStream& stream) {
    sortByTimeAndKind(stream);
}

void SortByTime(FilteredStream& stream) {
    sortByTimeAndKind(stream);
}

void SortByTime(NonChannelMessageTuple& tuple) {
    sortByTimeAndKind(tuple.systemCommon);
    sortByTimeAndKind(tuple.realtime);
    sortByTimeAndKind(tuple.rawSysEx);
}

} // namespace sp::MIDI

namespace sp {

namespace {

template <typename Vector, typename Element, typename AtOrBefore>
void insertAtTime(Vector& v, const Element& element, AtOrBefore atOrBefore) {
    // The element's time is the search key. The atOrBefore comparator decides where the new
    // element goes among elements of the same time.
    Lib::AppendElementSorted(v, element, element.time, atOrBefore);
}

template <typename Vector>
void appendEach(Vector& v, const Vector& other) {
    for (const auto& element : other)
        AppendElementSorted(v, element);
}

} // namespace

void AppendElementSorted(MIDI::LiveStream& stream, const MIDI::MixedElement& element) {
    // Unlike the other overloads, this one passes the whole element as the key, so
    // LTMixedElementSampleIndex can compare more than the time.
    Lib::AppendElementSorted(stream, element, element, LTMixedElementSampleIndex);
}

void AppendElementSorted(MIDI::FilteredStream& stream, const MIDI::MixedElement& element) {
    // This overload searches by time only, with LTElementSampleIndex.
    insertAtTime(stream, element, LTElementSampleIndex);
}

void AppendElementSorted(std::vector<MIDI::RawDataElement>& stream, const MIDI::RawDataElement& element) {
    insertAtTime(stream, element, LTRawElementSampleIndex);
}

void AppendElementSorted(std::vector<MIDI::NoteOnElement>& stream, const MIDI::NoteOnElement& element) {
    insertAtTime(stream, element, LTNoteOnElementSampleIndex);
}

void AppendElementSorted(std::vector<MIDI::NoteOffElement>& stream, const MIDI::NoteOffElement& element) {
    insertAtTime(stream, element, LTNoteOffElementSampleIndex);
}

void AppendElementSorted(std::vector<MIDI::DiscreteElement>& stream, const MIDI::DiscreteElement& element) {
    insertAtTime(stream, element, LTDiscreteElementSampleIndex);
}

void AppendElementSorted(std::vector<MIDI::ContinuousElement>& stream,
                         const MIDI::ContinuousElement& element) {
    insertAtTime(stream, element, LTContinuousElementSampleIndex);
}

void AppendElementSorted(std::vector<MIDI::SystemCommonElement>& stream,
                         const MIDI::SystemCommonElement& element) {
    insertAtTime(stream, element, LTSystemCommonElementSampleIndex);
}

void AppendElementSorted(std::vector<MIDI::RealtimeElement>& stream, const MIDI::RealtimeElement& element) {
    insertAtTime(stream, element, LTRealtimeElementSampleIndex);
}

void AppendElementSorted(std::vector<MIDI::RawSysExElement>& stream, const MIDI::RawSysExElement& element) {
    insertAtTime(stream, element, LTRawSysExElementSampleIndex);
}

void AppendVectorSorted(MIDI::LiveStream& stream, const MIDI::LiveStream& other) {
    appendEach(stream, other);
}

void AppendVectorSorted(MIDI::FilteredStream& stream, const MIDI::FilteredStream& other) {
    appendEach(stream, other);
}

void AppendVectorSorted(std::vector<MIDI::RawDataElement>& stream,
                        const std::vector<MIDI::RawDataElement>& other) {
    appendEach(stream, other);
}

void AppendVectorSorted(std::vector<MIDI::NoteOnElement>& stream,
                        const std::vector<MIDI::NoteOnElement>& other) {
    appendEach(stream, other);
}

void AppendVectorSorted(std::vector<MIDI::NoteOffElement>& stream,
                        const std::vector<MIDI::NoteOffElement>& other) {
    appendEach(stream, other);
}

void AppendVectorSorted(std::vector<MIDI::DiscreteElement>& stream,
                        const std::vector<MIDI::DiscreteElement>& other) {
    appendEach(stream, other);
}

void AppendVectorSorted(std::vector<MIDI::ContinuousElement>& stream,
                        const std::vector<MIDI::ContinuousElement>& other) {
    appendEach(stream, other);
}

void AppendVectorSorted(std::vector<MIDI::SystemCommonElement>& stream,
                        const std::vector<MIDI::SystemCommonElement>& other) {
    appendEach(stream, other);
}

void AppendVectorSorted(std::vector<MIDI::RealtimeElement>& stream,
                        const std::vector<MIDI::RealtimeElement>& other) {
    appendEach(stream, other);
}

void AppendVectorSorted(std::vector<MIDI::RawSysExElement>& stream,
                        const std::vector<MIDI::RawSysExElement>& other) {
    appendEach(stream, other);
}

std::size_t FindMIDIElementWithSampleIndex(const MIDI::LiveStream& stream, const TimeValueSampleIndex& t) {
    // This searches for t itself with LTElementSampleIndex; no element is built and the stream is
    // not changed.
    return Lib::FindSortedPosition(stream, t, LTElementSampleIndex);
}

} // namespace sp
