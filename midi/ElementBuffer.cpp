#include "midi/ElementBuffer.h"

#include "midi/CaptureCircle.h"
#include "midi/StreamConvert.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace sp {

namespace {

/// Times become (t - p) modulo L: 0 is the oldest sample of the window. The order
/// stays as stored.
template <typename Vector>
void Rotate(Vector& elements, std::int64_t recordPosition, std::int64_t length)
{
    for (auto& element : elements)
        element.time.sampleIndex =
            static_cast<std::int32_t>(CaptureCircle::Wrap(element.time.sampleIndex - recordPosition, length));
}

/// Inserts every element of batch, in batch's order, after every stored element at
/// or before it: on an ordered vector, what inserting them one at a time does. Works
/// from the back, so each stored element moves at most once, by block.
template <typename Vector, typename AtOrBefore>
void MergeSorted(Vector& stored, const Vector& batch, AtOrBefore atOrBefore)
{
    if (batch.empty())
        return;
    std::size_t i = stored.size();
    std::size_t j = batch.size();
    stored.resize(i + j);
    const auto begin = stored.begin();
    while (j > 0)
    {
        const auto& element = batch[j - 1];
        const auto insertAt = std::partition_point(
            begin, begin + static_cast<std::ptrdiff_t>(i),
            [&](const auto& x) { return atOrBefore(x, element.time); });
        std::move_backward(insertAt, begin + static_cast<std::ptrdiff_t>(i),
                           begin + static_cast<std::ptrdiff_t>(i + j));
        i = static_cast<std::size_t>(insertAt - begin);
        stored[i + j - 1] = element;
        --j;
    }
}

MIDI::MixedElement NoteOnAt(const NoteOn& noteOn, const TimeValueSampleIndex& time, std::uint32_t port)
{
    return {AnyMessageVariant::Of(noteOn), time, -1, port};
}

/// StreamConvert::FromLiveStreamTuple of a stored tuple, in one pass.
///
/// That conversion inserts a note-on for every whole note, then every sounding
/// note-on, each by bisection. In a stream ordered by time where no other message
/// follows a whole note of its own time (what recording leaves), each lands at its
/// time after the other messages and the note-ons already there and before the whole
/// notes, so merging gives the same stream without moving it once per note. Any other
/// tuple is converted by insertion.
MIDI::LiveStream LiveStreamOf(const MIDI::LiveStreamTuple& tuple)
{
    const MIDI::FilteredStream& filtered = tuple.filteredStream;
    for (std::size_t i = 1; i < filtered.size(); ++i)
    {
        const MIDI::MixedElement& before = filtered[i - 1];
        const MIDI::MixedElement& element = filtered[i];
        if (element.time < before.time
            || (element.time == before.time && before.message.holds<FullNote>() && !element.message.holds<FullNote>()))
            return StreamConvert::FromLiveStreamTuple(tuple);
    }

    std::vector<const MIDI::NoteOnElement*> sounding;
    sounding.reserve(tuple.activeNotes.size());
    for (const MIDI::NoteOnElement& noteOn : tuple.activeNotes)
        sounding.push_back(&noteOn);
    std::stable_sort(sounding.begin(), sounding.end(),
                     [](const MIDI::NoteOnElement* a, const MIDI::NoteOnElement* b) { return a->time < b->time; });

    std::size_t wholeNotes = 0;
    for (const MIDI::MixedElement& element : filtered)
        wholeNotes += element.message.holds<FullNote>() ? 1 : 0;
    MIDI::LiveStream live;
    live.reserve(filtered.size() + wholeNotes + sounding.size());

    std::size_t i = 0;
    std::size_t a = 0;
    while (i < filtered.size() || a < sounding.size())
    {
        TimeValueSampleIndex time = i < filtered.size() ? filtered[i].time : sounding[a]->time;
        if (a < sounding.size() && sounding[a]->time < time)
            time = sounding[a]->time;
        std::size_t notes = i;
        while (notes < filtered.size() && filtered[notes].time == time && !filtered[notes].message.holds<FullNote>())
            ++notes;
        std::size_t end = notes;
        while (end < filtered.size() && filtered[end].time == time)
            ++end;

        live.insert(live.end(), filtered.begin() + static_cast<std::ptrdiff_t>(i),
                    filtered.begin() + static_cast<std::ptrdiff_t>(notes));
        for (std::size_t k = notes; k < end; ++k)
        {
            NoteOn noteOn;
            ConvertNoteMessage(noteOn, filtered[k].message.get<FullNote>());
            live.push_back(NoteOnAt(noteOn, time, filtered[k].port));
        }
        for (; a < sounding.size() && sounding[a]->time == time; ++a)
            live.push_back(NoteOnAt(sounding[a]->message, time, sounding[a]->port));
        live.insert(live.end(), filtered.begin() + static_cast<std::ptrdiff_t>(notes),
                    filtered.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
    return live;
}

} // namespace

ElementBuffer::ElementBuffer(const ElementBuffer& other)
    : ElementBuffer(other, std::lock_guard<std::recursive_mutex>(other._mutex))
{
}

ElementBuffer::ElementBuffer(const ElementBuffer& other, const std::lock_guard<std::recursive_mutex>&)
    : _streamTuple(other._streamTuple),
      _nonChannelTuple(other._nonChannelTuple),
      _mapper(other._mapper),
      par(other.par),
      conversionTimeSetup(other.conversionTimeSetup)
{
}

std::int32_t ElementBuffer::_lengthInSamples() const
{
    return CaptureCircle::LengthInSamples(par.lengthSeconds, conversionTimeSetup);
}

std::int32_t ElementBuffer::getLengthInSamples() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _lengthInSamples();
}

MIDI::LiveStream ElementBuffer::getStream() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return LiveStreamOf(_streamTuple);
}

MIDI::LiveStream ElementBuffer::getCircularStream() const
{
    MIDI::LiveStream stream;
    std::int64_t length = 0;
    std::int64_t position = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        length = _lengthInSamples();
        if (length == 0)
            return stream;
        position = par.getRecordPosition().sampleIndex;
        stream = LiveStreamOf(_streamTuple);
    }
    Rotate(stream, position, length);
    return stream;
}

MIDI::LiveStreamTuple ElementBuffer::getCircularStreamTuple() const
{
    MIDI::LiveStreamTuple tuple;
    std::int64_t length = 0;
    std::int64_t position = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        length = _lengthInSamples();
        if (length == 0)
            return tuple;
        position = par.getRecordPosition().sampleIndex;
        tuple = _streamTuple;
    }
    Rotate(tuple.activeNotes, position, length);
    Rotate(tuple.filteredStream, position, length);
    return tuple;
}

MIDI::NonChannelMessageTuple ElementBuffer::getCircularNonChannelMessageTuple() const
{
    MIDI::NonChannelMessageTuple tuple;
    std::int64_t length = 0;
    std::int64_t position = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        length = _lengthInSamples();
        if (length == 0)
            return tuple;
        position = par.getRecordPosition().sampleIndex;
        tuple = _nonChannelTuple;
    }
    Rotate(tuple.systemCommon, position, length);
    Rotate(tuple.realtime, position, length);
    Rotate(tuple.rawSysEx, position, length);
    return tuple;
}

void ElementBuffer::setLiveStreamTuple(const MIDI::LiveStreamTuple& tuple)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _streamTuple = tuple;
}

void ElementBuffer::setStream(const MIDI::LiveStream& stream)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _streamTuple = StreamConvert::ToLiveStreamTuple(stream, _mapper);
}

void ElementBuffer::setStreamWithoutUpdate(const MIDI::LiveStream& stream)
{
    setStream(stream);
}

void ElementBuffer::appendElements(const MIDI::LiveStream& stream)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    MIDI::LiveStreamTuple tuple = StreamConvert::ToLiveStreamTuple(stream, _mapper);
    MergeSorted(_streamTuple.filteredStream, tuple.filteredStream, LTElementSampleIndex);
    _streamTuple.activeNotes = std::move(tuple.activeNotes);
}

void ElementBuffer::appendOtherElements(const MIDI::NonChannelMessageTuple& tuple)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    MergeSorted(_nonChannelTuple.systemCommon, tuple.systemCommon, LTSystemCommonElementSampleIndex);
    MergeSorted(_nonChannelTuple.realtime, tuple.realtime, LTRealtimeElementSampleIndex);
    MergeSorted(_nonChannelTuple.rawSysEx, tuple.rawSysEx, LTRawSysExElementSampleIndex);
}

void ElementBuffer::clear()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _streamTuple.activeNotes.clear();
    _streamTuple.filteredStream.clear();
    _nonChannelTuple.systemCommon.clear();
    _nonChannelTuple.realtime.clear();
    _nonChannelTuple.rawSysEx.clear();
    _mapper.reset();
}

void ElementBuffer::reset(const TimeValueSampleIndex& t)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const std::int32_t position = t.sampleIndex < 0 ? t.sampleIndex + _lengthInSamples() : t.sampleIndex;
    par.setRecordPosition({position});
    _mapper.reset();
}

} // namespace sp
