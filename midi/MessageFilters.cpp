/*
 * Implements the stream filters. Each out-parameter overload goes through one of three templates:
 * kind and channel for variant streams, the notes switch plus channel for note streams, or
 * whole-or-nothing for system common, realtime and SysEx. keepPassing does the per-element work
 * and filters in place when out is the input itself. Each by-value overload creates an empty
 * result and calls its out-parameter twin through byValue, so both forms share one code path.
 */
#include "midi/MessageFilters.h"

#include <algorithm>

namespace sp {

using namespace MIDI;

namespace {

/// Replaces out with the elements of stream that pass, in order; in place when out is
/// stream.
template <typename Stream, typename Passes>
void keepPassing(const Stream& stream, Stream& out, Passes passes) {
    // When out is the input, clearing it would destroy the source, so the failing elements are
    // removed in place instead. remove_if keeps the survivors in their order, so [a, b, c] with b
    // failing becomes [a, c].
    if (&out == &stream) {
        out.erase(
            std::remove_if(out.begin(), out.end(), [&](const auto& element) { return !passes(element); }),
            out.end());
        return;
    }
    // clear keeps out's capacity, and reserving the input's size bounds the passing elements, so
    // the loop never reallocates.
    out.clear();
    out.reserve(stream.size());
    for (const auto& element : stream)
        if (passes(element))
            out.push_back(element);
}

/// For streams of variant messages: channel and kind.
template <typename Stream>
void filterByKindAndChannel(const FilterData& filter, const Stream& stream, Stream& out) {
    // The channel is tested first, so the kind is checked only when the channel passes. A channel
    // outside 1 to 16 fails.
    keepPassing(stream, out, [&filter](const auto& element) {
        return filter.passesChannel(GetChannel(element.message)) && filter.passesKind(element.message.tag);
    });
}

/// For streams of notes: the notes switch for the whole input, then the channel.
template <typename Stream, typename ChannelOf>
void filterNotes(const FilterData& filter, const Stream& stream, Stream& out, ChannelOf channelOf) {
    // With notes off, out is emptied whatever the channel switches say; otherwise only the channel
    // is tested, because every element in these streams is a note.
    if (!filter.notes)
        out.clear();
    else
        keepPassing(stream, out,
                    [&](const auto& element) { return filter.passesChannel(channelOf(element)); });
}

template <typename Stream>
void wholeOrNothing(bool passes, const Stream& stream, Stream& out) {
    // When out is the input and the group passes, out already holds the result and is left alone.
    if (!passes)
        out.clear();
    else if (&out != &stream)
        out = stream;
}

// The pointer type picks the three-parameter overload that has the same name as the by-value
// caller.
template <typename Stream>
Stream byValue(void (*filterInto)(const FilterData&, const Stream&, Stream&), const FilterData& filter,
               const Stream& stream) {
    Stream result;
    filterInto(filter, stream, result);
    return result;
}

std::uint8_t noteOnChannel(const NoteOnElement& e) {
    return e.message.channel;
}
std::uint8_t noteOffChannel(const NoteOffElement& e) {
    return e.message.channel;
}
// Whole notes read their channel through GetChannel, while note-ons and note-offs read the field
// directly.
std::uint8_t wholeNoteChannel(const ContinuousElement& e) {
    return GetChannel(e.message);
}

} // namespace

void FilterLiveStream(const FilterData& filter, const LiveStream& stream, LiveStream& out) {
    filterByKindAndChannel(filter, stream, out);
}

void FilterFilteredStream(const FilterData& filter, const FilteredStream& stream, FilteredStream& out) {
    filterByKindAndChannel(filter, stream, out);
}

void FilterDiscreteStream(const FilterData& filter, const std::vector<DiscreteElement>& stream,
                          std::vector<DiscreteElement>& out) {
    filterByKindAndChannel(filter, stream, out);
}

void FilterFilteredDiscreteStream(const FilterData& filter,
                                  const std::vector<FilteredDiscreteElement>& stream,
                                  std::vector<FilteredDiscreteElement>& out) {
    filterByKindAndChannel(filter, stream, out);
}

void FilterNoteOnStream(const FilterData& filter, const std::vector<NoteOnElement>& stream,
                        std::vector<NoteOnElement>& out) {
    filterNotes(filter, stream, out, noteOnChannel);
}

void FilterNoteOffStream(const FilterData& filter, const std::vector<NoteOffElement>& stream,
                         std::vector<NoteOffElement>& out) {
    filterNotes(filter, stream, out, noteOffChannel);
}

void FilterContinuousStream(const FilterData& filter, const std::vector<ContinuousElement>& stream,
                            std::vector<ContinuousElement>& out) {
    filterNotes(filter, stream, out, wholeNoteChannel);
}

void FilterSystemCommonStream(const FilterData& filter, const std::vector<SystemCommonElement>& stream,
                              std::vector<SystemCommonElement>& out) {
    wholeOrNothing(filter.systemCommon, stream, out);
}

void FilterRealtimeStream(const FilterData& filter, const std::vector<RealtimeElement>& stream,
                          std::vector<RealtimeElement>& out) {
    wholeOrNothing(filter.realtime, stream, out);
}

void FilterRawSysExStream(const FilterData& filter, const std::vector<RawSysExElement>& stream,
                          std::vector<RawSysExElement>& out) {
    wholeOrNothing(filter.sysEx, stream, out);
}

LiveStream FilterLiveStream(const FilterData& filter, const LiveStream& stream) {
    return byValue(FilterLiveStream, filter, stream);
}

FilteredStream FilterFilteredStream(const FilterData& filter, const FilteredStream& stream) {
    return byValue(FilterFilteredStream, filter, stream);
}

std::vector<DiscreteElement> FilterDiscreteStream(const FilterData& filter,
                                                  const std::vector<DiscreteElement>& stream) {
    return byValue(FilterDiscreteStream, filter, stream);
}

std::vector<FilteredDiscreteElement>
FilterFilteredDiscreteStream(const FilterData& filter, const std::vector<FilteredDiscreteElement>& stream) {
    return byValue(FilterFilteredDiscreteStream, filter, stream);
}

std::vector<NoteOnElement> FilterNoteOnStream(const FilterData& filter,
                                              const std::vector<NoteOnElement>& stream) {
    return byValue(FilterNoteOnStream, filter, stream);
}

std::vector<NoteOffElement> FilterNoteOffStream(const FilterData& filter,
                                                const std::vector<NoteOffElement>& stream) {
    return byValue(FilterNoteOffStream, filter, stream);
}

std::vector<ContinuousElement> FilterContinuousStream(const FilterData& filter,
                                                      const std::vector<ContinuousElement>& stream) {
    return byValue(FilterContinuousStream, filter, stream);
}

std::vector<SystemCommonElement> FilterSystemCommonStream(const FilterData& filter,
                                                          const std::vector<SystemCommonElement>& stream) {
    return byValue(FilterSystemCommonStream, filter, stream);
}

std::vector<RealtimeElement> FilterRealtimeStream(const FilterData& filter,
                                                  const std::vector<RealtimeElement>& stream) {
    return byValue(FilterRealtimeStream, filter, stream);
}

std::vector<RawSysExElement> FilterRawSysExStream(const FilterData& filter,
                                                  const std::vector<RawSysExElement>& stream) {
    return byValue(FilterRawSysExStream, filter, stream);
}

} // namespace sp
