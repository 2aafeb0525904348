#include "midi/BufferRecorder.h"

#include "midi/CaptureCircle.h"
#include "midi/TimeConversions.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>

namespace sp {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

std::int64_t BlockLength(const TimeRangeSampleIndex& range)
{
    return std::max<std::int64_t>(range.length, 0);
}

/// The first element at or after time t in a vector ordered by time.
template <typename Vector>
auto FirstAtOrAfter(Vector& elements, std::int64_t t)
{
    return std::partition_point(elements.begin(), elements.end(),
                                [t](const auto& element) { return element.time.sampleIndex < t; });
}

/// Removes the elements whose distance from start, forward around the circle, is
/// below count. The stored vectors are ordered by time, so with every time inside the
/// circle the elements to remove form one or two runs, found by bisection; times
/// outside it (a state loaded for another length) are scanned one by one.
template <typename Vector>
void EraseCircleSpan(Vector& elements, std::int64_t start, std::int64_t count, std::int64_t length)
{
    if (elements.empty() || count <= 0)
        return;
    if (count >= length)
    {
        elements.clear();
        return;
    }
    if (elements.front().time.sampleIndex < 0 || elements.back().time.sampleIndex >= length)
    {
        elements.erase(std::remove_if(elements.begin(), elements.end(),
                                      [&](const auto& element) {
                                          return CaptureCircle::Wrap(element.time.sampleIndex - start, length)
                                                 < count;
                                      }),
                       elements.end());
        return;
    }
    const std::int64_t first = CaptureCircle::Wrap(start, length);
    const std::int64_t end = first + count;
    if (end > length)
    {
        elements.erase(FirstAtOrAfter(elements, first), elements.end());
        elements.erase(elements.begin(), FirstAtOrAfter(elements, end - length));
        return;
    }
    elements.erase(FirstAtOrAfter(elements, first), FirstAtOrAfter(elements, end));
}

template <typename Vector>
void MapIntoCircle(Vector& elements, std::int64_t position, std::int64_t start, std::int64_t length)
{
    for (auto& element : elements)
        element.time.sampleIndex =
            static_cast<std::int32_t>(CaptureCircle::Wrap(position + element.time.sampleIndex - start, length));
}

} // namespace

PlainBufferRecorder::PlainBufferRecorder(ElementBuffer& buffer) : _buffer(buffer) {}

void PlainBufferRecorder::recordMessages(const MIDI::LiveStream& stream, const TimeRangeSampleIndex& range)
{
    Lock lock(_buffer._mutex);
    if (_buffer._lengthInSamples() == 0)
        return;
    _clearBufferRange(range);
    _buffer.appendElements(_processInput(stream, range));
    _incrementRecordPosition(static_cast<std::uint64_t>(BlockLength(range)));
}

void PlainBufferRecorder::recordAllMessages(const MIDI::AllMessageTuple& all, const TimeRangeSampleIndex& range)
{
    Lock lock(_buffer._mutex);
    if (_buffer._lengthInSamples() == 0)
        return;
    _clearBufferRange(range);
    _buffer.appendElements(_processInput(all.liveStream, range));
    if (!all.systemCommon.empty() || !all.realtime.empty() || !all.rawSysEx.empty())
        _buffer.appendOtherElements(_processOtherInput(MIDI::ToNonChannelMessageTuple(all), range));
    _incrementRecordPosition(static_cast<std::uint64_t>(BlockLength(range)));
}

void PlainBufferRecorder::recordOtherMessages(const MIDI::NonChannelMessageTuple& other,
                                              const TimeRangeSampleIndex& range)
{
    Lock lock(_buffer._mutex);
    if (_buffer._lengthInSamples() == 0)
        return;
    _clearBufferRange(range);
    _buffer.appendOtherElements(_processOtherInput(other, range));
    _incrementRecordPosition(static_cast<std::uint64_t>(BlockLength(range)));
}

float PlainBufferRecorder::getRecordPositionFraction() const
{
    Lock lock(_buffer._mutex);
    const float lengthSeconds = _buffer.par.lengthSeconds.seconds;
    if (lengthSeconds == 0.0f || _buffer._lengthInSamples() == 0)
        return -1.0f;
    return ToSeconds(_buffer.par.getRecordPosition(), _buffer.conversionTimeSetup).seconds / lengthSeconds;
}

void PlainBufferRecorder::reset()
{
    _mapper.reset();
    _buffer.clear();
}

void PlainBufferRecorder::_clearBufferRange(const TimeRangeSampleIndex& range)
{
    Lock lock(_buffer._mutex);
    const std::int64_t length = _buffer._lengthInSamples();
    const std::int64_t count = BlockLength(range);
    if (length == 0 || count == 0)
        return;
    const std::int64_t position = _buffer.par.getRecordPosition().sampleIndex;
    const auto overwritten = [&](const TimeValueSampleIndex& t) {
        return CaptureCircle::Wrap(t.sampleIndex - position, length) < count;
    };

    // A note still sounding when its start is overwritten now starts where the window
    // will begin, so that it is neither lost nor shown one circle later.
    DiscreteElementMapper& mapper = _buffer._mapper;
    if (mapper.hasActiveNotes())
    {
        std::vector<MIDI::NoteOnElement> waiting = mapper.getActiveNotes();
        const auto windowStart = static_cast<std::int32_t>(CaptureCircle::Wrap(position + count, length));
        bool moved = false;
        for (MIDI::NoteOnElement& noteOn : waiting)
        {
            if (overwritten(noteOn.time))
            {
                noteOn.time = {windowStart};
                moved = true;
            }
        }
        if (moved)
        {
            mapper.reset();
            mapper.append(waiting);
        }
    }

    std::vector<MIDI::NoteOnElement>& activeNotes = _buffer._streamTuple.activeNotes;
    activeNotes.erase(std::remove_if(activeNotes.begin(), activeNotes.end(),
                                     [&](const MIDI::NoteOnElement& noteOn) { return overwritten(noteOn.time); }),
                      activeNotes.end());
    EraseCircleSpan(_buffer._streamTuple.filteredStream, position, count, length);
    EraseCircleSpan(_buffer._nonChannelTuple.systemCommon, position, count, length);
    EraseCircleSpan(_buffer._nonChannelTuple.realtime, position, count, length);
    EraseCircleSpan(_buffer._nonChannelTuple.rawSysEx, position, count, length);
}

MIDI::LiveStream PlainBufferRecorder::_processInput(const MIDI::LiveStream& stream, const TimeRangeSampleIndex& range)
{
    Lock lock(_buffer._mutex);
    MIDI::LiveStream mapped(stream);
    const std::int64_t length = _buffer._lengthInSamples();
    if (length == 0)
        return mapped;
    const std::int64_t position = _buffer.par.getRecordPosition().sampleIndex;
    const std::int64_t start = range.start;
    // The oldest time the window holds once this block is written.
    const std::int64_t windowStart = start + BlockLength(range) - length;
    for (MIDI::MixedElement& element : mapped)
    {
        std::int64_t t = element.time.sampleIndex;
        if (element.message.holds<FullNote>())
        {
            if (t < windowStart)
            {
                const std::int64_t end = t + std::max(element.length, 0);
                element.length = static_cast<std::int32_t>(std::max<std::int64_t>(end - windowStart, 0));
                t = windowStart;
            }
        }
        else if (element.message.holds<NoteOn>() && element.message.get<NoteOn>().velocity > 0)
        {
            t = std::max(t, windowStart);
        }
        element.time.sampleIndex = static_cast<std::int32_t>(CaptureCircle::Wrap(position + t - start, length));
    }
    return mapped;
}

MIDI::NonChannelMessageTuple PlainBufferRecorder::_processOtherInput(const MIDI::NonChannelMessageTuple& other,
                                                                     const TimeRangeSampleIndex& range)
{
    Lock lock(_buffer._mutex);
    MIDI::NonChannelMessageTuple mapped(other);
    const std::int64_t length = _buffer._lengthInSamples();
    if (length == 0)
        return mapped;
    const std::int64_t position = _buffer.par.getRecordPosition().sampleIndex;
    MapIntoCircle(mapped.systemCommon, position, range.start, length);
    MapIntoCircle(mapped.realtime, position, range.start, length);
    MapIntoCircle(mapped.rawSysEx, position, range.start, length);
    return mapped;
}

void PlainBufferRecorder::_incrementRecordPosition(std::uint64_t samples)
{
    Lock lock(_buffer._mutex);
    const std::int64_t length = _buffer._lengthInSamples();
    if (length == 0)
        return;
    const std::int64_t position = _buffer.par.getRecordPosition().sampleIndex;
    // A position above L comes back into 1..L, as by subtracting L until it is not
    // above L, but in one step; L itself stays L.
    std::int64_t advanced = 0;
    if (position <= length && samples <= static_cast<std::uint64_t>(length - position))
    {
        advanced = position + static_cast<std::int64_t>(samples);
    }
    else
    {
        const auto step = static_cast<std::int64_t>(samples % static_cast<std::uint64_t>(length));
        advanced = CaptureCircle::Wrap(position - 1 + step, length) + 1;
    }
    _buffer.par.setRecordPosition({static_cast<std::int32_t>(advanced)});
}

void _filterStream(MIDI::LiveStream& stream)
{
    MIDI::LiveStream kept;
    kept.reserve(stream.size());
    for (std::size_t i = 0; i < stream.size(); ++i)
    {
        const MIDI::MixedElement& element = stream[i];
        bool redundant = false;
        if (element.message.holds<NoteOn>())
        {
            const NoteOn noteOn = element.message.get<NoteOn>();
            for (std::size_t j = i + 1; j < stream.size(); ++j)
            {
                const MIDI::MixedElement& next = stream[j];
                if (next.time > element.time)
                    break;
                if (next.time == element.time && next.message.holds<FullNote>())
                {
                    const FullNote note = next.message.get<FullNote>();
                    if (note.channel == noteOn.channel && note.pitch == noteOn.pitch
                        && note.velocity == noteOn.velocity)
                    {
                        redundant = true;
                        break;
                    }
                }
            }
        }
        if (!redundant)
            kept.push_back(element);
    }
    stream = std::move(kept);
}

} // namespace sp
