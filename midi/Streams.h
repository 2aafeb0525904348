#pragma once

#include "midi/Elements.h"

#include <cstddef>
#include <vector>

namespace sp::MIDI {

/// Channel messages in time order: note-ons as they arrive (length -1), whole notes
/// placed at their start (which may lie before the current block) and every other
/// channel message (length -1). Within a time, the note-ons and other messages keep the
/// order they arrived in, and a whole note stands right behind its note-on.
struct LiveStream : std::vector<MixedElement> {
    using std::vector<MixedElement>::vector;
};

/// A live stream without note-ons and note-offs: whole notes and the other channel
/// messages, in time order; a whole note stands where its note-on arrived.
struct FilteredStream : std::vector<MixedElement> {
    using std::vector<MixedElement>::vector;
};

struct LiveFilteredAnyStream : std::vector<AnyElement> {
    using std::vector<AnyElement>::vector;
};

struct FilteredAnyStream : std::vector<AnyElement> {
    using std::vector<AnyElement>::vector;
};

struct LiveStreamTuple {
    /// The notes still sounding.
    std::vector<NoteOnElement> activeNotes;
    FilteredStream filteredStream;
};

struct NonChannelMessageTuple {
    std::vector<SystemCommonElement> systemCommon;
    std::vector<RealtimeElement> realtime;
    std::vector<RawSysExElement> rawSysEx;

    bool empty() const { return systemCommon.empty() && realtime.empty() && rawSysEx.empty(); }
};

/// Everything that arrived in one block.
struct AllMessageTuple {
    LiveStream liveStream;
    std::vector<SystemCommonElement> systemCommon;
    std::vector<RealtimeElement> realtime;
    std::vector<RawSysExElement> rawSysEx;

    bool empty() const {
        return liveStream.empty() && systemCommon.empty() && realtime.empty() && rawSysEx.empty();
    }
};

/// An empty live stream with copies of the three vectors.
AllMessageTuple ToAllMessageTuple(const NonChannelMessageTuple& tuple);
/// Copies of the three non-channel vectors.
NonChannelMessageTuple ToNonChannelMessageTuple(const AllMessageTuple& tuple);

/// Sorts by time, then by a fixed rank of kinds (channel set-up messages before notes,
/// a note-on before the whole note it starts); equal keys keep their order. Never
/// throws on the content of the elements.
void SortByTime(LiveStream& stream);
void SortByTime(FilteredStream& stream);
/// Sorts each of the three vectors the same way.
void SortByTime(NonChannelMessageTuple& tuple);

} // namespace sp::MIDI

namespace sp {

// Ordered insertion: each inserts a copy of the element after every element at or
// before it, so equal times keep the order of insertion; in a live stream a note-on
// goes before a whole note of its time where the bisection meets it.

void AppendElementSorted(MIDI::LiveStream& stream, const MIDI::MixedElement& element);
void AppendElementSorted(MIDI::FilteredStream& stream, const MIDI::MixedElement& element);
void AppendElementSorted(std::vector<MIDI::RawDataElement>& stream, const MIDI::RawDataElement& element);
void AppendElementSorted(std::vector<MIDI::NoteOnElement>& stream, const MIDI::NoteOnElement& element);
void AppendElementSorted(std::vector<MIDI::NoteOffElement>& stream, const MIDI::NoteOffElement& element);
void AppendElementSorted(std::vector<MIDI::DiscreteElement>& stream, const MIDI::DiscreteElement& element);
void AppendElementSorted(std::vector<MIDI::ContinuousElement>& stream,
                         const MIDI::ContinuousElement& element);
void AppendElementSorted(std::vector<MIDI::SystemCommonElement>& stream,
                         const MIDI::SystemCommonElement& element);
void AppendElementSorted(std::vector<MIDI::RealtimeElement>& stream, const MIDI::RealtimeElement& element);
void AppendElementSorted(std::vector<MIDI::RawSysExElement>& stream, const MIDI::RawSysExElement& element);

/// Inserts every element of other, in other's order, with AppendElementSorted.
void AppendVectorSorted(MIDI::LiveStream& stream, const MIDI::LiveStream& other);
void AppendVectorSorted(MIDI::FilteredStream& stream, const MIDI::FilteredStream& other);
void AppendVectorSorted(std::vector<MIDI::RawDataElement>& stream,
                        const std::vector<MIDI::RawDataElement>& other);
void AppendVectorSorted(std::vector<MIDI::NoteOnElement>& stream,
                        const std::vector<MIDI::NoteOnElement>& other);
void AppendVectorSorted(std::vector<MIDI::NoteOffElement>& stream,
                        const std::vector<MIDI::NoteOffElement>& other);
void AppendVectorSorted(std::vector<MIDI::DiscreteElement>& stream,
                        const std::vector<MIDI::DiscreteElement>& other);
void AppendVectorSorted(std::vector<MIDI::ContinuousElement>& stream,
                        const std::vector<MIDI::ContinuousElement>& other);
void AppendVectorSorted(std::vector<MIDI::SystemCommonElement>& stream,
                        const std::vector<MIDI::SystemCommonElement>& other);
void AppendVectorSorted(std::vector<MIDI::RealtimeElement>& stream,
                        const std::vector<MIDI::RealtimeElement>& other);
void AppendVectorSorted(std::vector<MIDI::RawSysExElement>& stream,
                        const std::vector<MIDI::RawSysExElement>& other);

/// The position at which a message other than a note, at time t, would be inserted
/// into the stream; 0 for an empty stream.
std::size_t FindMIDIElementWithSampleIndex(const MIDI::LiveStream& stream, const TimeValueSampleIndex& t);

} // namespace sp
