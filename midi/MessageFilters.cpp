#include "midi/MessageFilters.h"

namespace sp {

using namespace MIDI;

namespace {

/// Whether the kind switch of the held message is set; a kind the filters do not know
/// (or an empty message) never passes.
bool kindPasses(const FilterData& filter, MIDITypeID kind)
{
    switch (kind)
    {
        case MIDITypeIDOf<NoteOn>:
        case MIDITypeIDOf<NoteOff>:
        case MIDITypeIDOf<FullNote>: return filter.notes;
        case MIDITypeIDOf<ControlChange>: return filter.controlChange;
        case MIDITypeIDOf<AfterTouch>: return filter.afterTouch;
        case MIDITypeIDOf<PitchBend>: return filter.pitchBend;
        case MIDITypeIDOf<PolyAftertouch>: return filter.polyAftertouch;
        case MIDITypeIDOf<ProgramChange>: return filter.programChange;
        default: return false;
    }
}

/// For streams of variant messages: channel and kind.
template <typename Stream>
Stream filterByKindAndChannel(const FilterData& filter, const Stream& stream)
{
    Stream result;
    result.reserve(stream.size());
    for (const auto& element : stream)
        if (filter.passesChannel(GetChannel(element.message)) && kindPasses(filter, element.message.tag))
            result.push_back(element);
    return result;
}

/// For streams of notes: the notes switch for the whole input, then the channel.
template <typename Stream, typename ChannelOf>
Stream filterNotes(const FilterData& filter, const Stream& stream, ChannelOf channelOf)
{
    Stream result;
    if (!filter.notes)
        return result;
    result.reserve(stream.size());
    for (const auto& element : stream)
        if (filter.passesChannel(channelOf(element)))
            result.push_back(element);
    return result;
}

template <typename Stream>
Stream wholeOrNothing(bool passes, const Stream& stream)
{
    return passes ? stream : Stream{};
}

} // namespace

LiveStream FilterLiveStream(const FilterData& filter, const LiveStream& stream)
{
    return filterByKindAndChannel(filter, stream);
}

FilteredStream FilterFilteredStream(const FilterData& filter, const FilteredStream& stream)
{
    return filterByKindAndChannel(filter, stream);
}

std::vector<DiscreteElement> FilterDiscreteStream(const FilterData& filter, const std::vector<DiscreteElement>& stream)
{
    return filterByKindAndChannel(filter, stream);
}

std::vector<FilteredDiscreteElement> FilterFilteredDiscreteStream(const FilterData& filter,
                                                                  const std::vector<FilteredDiscreteElement>& stream)
{
    return filterByKindAndChannel(filter, stream);
}

std::vector<NoteOnElement> FilterNoteOnStream(const FilterData& filter, const std::vector<NoteOnElement>& stream)
{
    return filterNotes(filter, stream, [](const NoteOnElement& e) { return e.message.channel; });
}

std::vector<NoteOffElement> FilterNoteOffStream(const FilterData& filter, const std::vector<NoteOffElement>& stream)
{
    return filterNotes(filter, stream, [](const NoteOffElement& e) { return e.message.channel; });
}

std::vector<ContinuousElement> FilterContinuousStream(const FilterData& filter,
                                                      const std::vector<ContinuousElement>& stream)
{
    return filterNotes(filter, stream, [](const ContinuousElement& e) { return GetChannel(e.message); });
}

std::vector<SystemCommonElement> FilterSystemCommonStream(const FilterData& filter,
                                                          const std::vector<SystemCommonElement>& stream)
{
    return wholeOrNothing(filter.systemCommon, stream);
}

std::vector<RealtimeElement> FilterRealtimeStream(const FilterData& filter, const std::vector<RealtimeElement>& stream)
{
    return wholeOrNothing(filter.realtime, stream);
}

std::vector<RawSysExElement> FilterRawSysExStream(const FilterData& filter, const std::vector<RawSysExElement>& stream)
{
    return wholeOrNothing(filter.sysEx, stream);
}

} // namespace sp
