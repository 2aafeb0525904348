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

std::int64_t BlockLength(const TimeRangeSampleIndex& range) {
    return std::max<std::int64_t>(range.length, 0);
}

// Times inside a block count from the block's start, modulo 2^32, so that a block across the
// point where the sample clock wraps past 2^31 keeps its order.

/// The oldest time, counted from the block's start, that a circle of the given length holds
/// once the block is written.
std::int64_t WindowStart(const TimeRangeSampleIndex& range, std::int64_t length) {
    return BlockLength(range) - length;
}

std::int64_t SinceStart(const MIDI::MixedElement& element, const TimeRangeSampleIndex& range) {
    return CaptureCircle::SinceStart(element.time.sampleIndex, range.start);
}

/// A whole note's end; any other element's time; counted from the block's start.
std::int64_t NoteEnd(const MIDI::MixedElement& element, const TimeRangeSampleIndex& range) {
    const std::int64_t start = SinceStart(element, range);
    return element.message.holds<FullNote>() ? start + std::max(element.length, 0) : start;
}

} // namespace

PlainBufferRecorder::PlainBufferRecorder(ElementBuffer& buffer) : _buffer(buffer) {
    constexpr std::size_t keptEvents = 8192;
    // Room for the blocks of some tens of milliseconds of dense MIDI, kept while a reader
    // holds the mutex; beyond that the storage grows rather than dropping events.
    _deferred.liveStream.reserve(keptEvents);
    _deferred.systemCommon.reserve(1024);
    _deferred.realtime.reserve(keptEvents);
    _deferred.rawSysEx.reserve(64);
    // Catching up records the kept blocks as one: the step's storage holds as many events,
    // so that the audio thread allocates nothing when it catches up after a wait.
    _other.systemCommon.reserve(1024);
    _other.realtime.reserve(keptEvents);
    _sysEx.reserve(64);
    _mapped.reserve(keptEvents);
    _noteOns.reserve(keptEvents);
    _ended.reserve(keptEvents);
    _buffer.reserveBlockStorage(keptEvents);
}

void PlainBufferRecorder::_takeOther(const std::vector<MIDI::SystemCommonElement>& systemCommon,
                                     const std::vector<MIDI::RealtimeElement>& realtime,
                                     const std::vector<MIDI::RawSysExElement>& rawSysEx) {
    // Copies into storage that is reused; SysEx payloads are not copied here.
    _other.systemCommon = systemCommon;
    _other.realtime = realtime;
    _sysEx.clear();
    for (const MIDI::RawSysExElement& element : rawSysEx)
        _sysEx.push_back({element.time, &element});
}

void PlainBufferRecorder::recordMessages(const MIDI::LiveStream& stream, const TimeRangeSampleIndex& range) {
    Lock lock(_buffer._mutex);
    _takeOther({}, {}, {});
    _record(&stream, range);
}

void PlainBufferRecorder::recordAllMessages(const MIDI::AllMessageTuple& all,
                                            const TimeRangeSampleIndex& range) {
    Lock lock(_buffer._mutex);
    _takeOther(all.systemCommon, all.realtime, all.rawSysEx);
    _record(&all.liveStream, range);
}

void PlainBufferRecorder::recordOtherMessages(const MIDI::NonChannelMessageTuple& other,
                                              const TimeRangeSampleIndex& range) {
    Lock lock(_buffer._mutex);
    _takeOther(other.systemCommon, other.realtime, other.rawSysEx);
    _record(nullptr, range);
}

namespace {

/// Copies a block's elements to the end of kept ones, times moved by offset (modulo 2^32).
template <typename Vector>
void AppendMoved(Vector& kept, const Vector& elements, std::uint32_t offset) {
    for (const auto& element : elements) {
        kept.push_back(element);
        kept.back().time.sampleIndex =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(element.time.sampleIndex) + offset);
    }
}

} // namespace

bool PlainBufferRecorder::tryRecordAllMessages(const MIDI::AllMessageTuple& all,
                                               const TimeRangeSampleIndex& range) {
    std::unique_lock<std::recursive_mutex> lock(_buffer._mutex, std::try_to_lock);
    if (!lock) {
        _buffer._writerWaiting.store(true, std::memory_order_release);
        _defer(all, range);
        return false;
    }
    _buffer._writerWaiting.store(false, std::memory_order_release);
    _catchUp();
    _takeOther(all.systemCommon, all.realtime, all.rawSysEx);
    _record(&all.liveStream, range);
    _readShape();
    return true;
}

bool PlainBufferRecorder::tryClear(const TimeValueSampleIndex& t) {
    // Whatever is kept would be removed by the clear.
    _deferred.liveStream.clear();
    _deferred.systemCommon.clear();
    _deferred.realtime.clear();
    _deferredSysEx = 0;
    _deferredRange = {0, 0};
    _deferredClear = true;
    _deferredClearPosition = t;
    return tryCatchUp();
}

bool PlainBufferRecorder::tryCatchUp() {
    if (!hasDeferred())
        return true;
    std::unique_lock<std::recursive_mutex> lock(_buffer._mutex, std::try_to_lock);
    if (!lock) {
        _buffer._writerWaiting.store(true, std::memory_order_release);
        return false;
    }
    _buffer._writerWaiting.store(false, std::memory_order_release);
    _catchUp();
    _readShape();
    return true;
}

void PlainBufferRecorder::_defer(const MIDI::AllMessageTuple& all, const TimeRangeSampleIndex& range) {
    // The kept blocks become one block that starts where the first began: each next one
    // is moved to follow the last without a gap, as the circle would have taken it.
    if (_deferredRange.length <= 0)
        _deferredRange = {range.start, 0};
    const std::uint32_t offset = static_cast<std::uint32_t>(_deferredRange.start) +
                                 static_cast<std::uint32_t>(_deferredRange.length) -
                                 static_cast<std::uint32_t>(range.start);
    _deferredRange.length += static_cast<std::int32_t>(BlockLength(range));
    for (const MIDI::MixedElement& element : all.liveStream) {
        MIDI::MixedElement moved = element;
        moved.time.sampleIndex =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(element.time.sampleIndex) + offset);
        // After every kept element at or before it: a whole note of this block may start
        // in an earlier one.
        const auto at = std::partition_point(
            _deferred.liveStream.begin(), _deferred.liveStream.end(), [&](const MIDI::MixedElement& x) {
                return CaptureCircle::SinceStart(x.time.sampleIndex, _deferredRange.start) <=
                       CaptureCircle::SinceStart(moved.time.sampleIndex, _deferredRange.start);
            });
        _deferred.liveStream.insert(at, moved);
    }
    AppendMoved(_deferred.systemCommon, all.systemCommon, offset);
    AppendMoved(_deferred.realtime, all.realtime, offset);
    for (const MIDI::RawSysExElement& element : all.rawSysEx) {
        // The payloads of earlier kept messages are reused.
        if (_deferredSysEx == _deferred.rawSysEx.size())
            _deferred.rawSysEx.emplace_back();
        MIDI::RawSysExElement& kept = _deferred.rawSysEx[_deferredSysEx++];
        kept.message.assign(element.message.begin(), element.message.end());
        kept.port = element.port;
        kept.time.sampleIndex =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(element.time.sampleIndex) + offset);
    }
}

void PlainBufferRecorder::_catchUp() {
    if (_deferredClear) {
        _deferredClear = false;
        _buffer.reset(_deferredClearPosition);
        _buffer.clear();
    }
    if (_deferredRange.length <= 0)
        return;
    _takeOther(_deferred.systemCommon, _deferred.realtime, {});
    for (std::size_t i = 0; i < _deferredSysEx; ++i)
        _sysEx.push_back({_deferred.rawSysEx[i].time, &_deferred.rawSysEx[i]});
    _record(&_deferred.liveStream, _deferredRange);
    _deferred.liveStream.clear();
    _deferred.systemCommon.clear();
    _deferred.realtime.clear();
    _deferredSysEx = 0;
    _deferredRange = {0, 0};
}

const PlainBufferRecorder::Shape& PlainBufferRecorder::tryReadShape() {
    std::unique_lock<std::recursive_mutex> lock(_buffer._mutex, std::try_to_lock);
    if (lock)
        _readShape();
    return _shape;
}

void PlainBufferRecorder::_readShape() {
    _shape.lengthSeconds = _buffer.par.lengthSeconds.seconds;
    _shape.length = _buffer._lengthInSamples();
    _shape.fraction = _recordPositionFraction();
}

void PlainBufferRecorder::_record(const MIDI::LiveStream* channel, const TimeRangeSampleIndex& range) {
    const CaptureCircle::Span span = _overwrittenSpan(range);
    if (span.length == 0)
        return;
    // The span's elements go and the block's come in in one step: the same storage as
    // clearing the range, then appending.
    _releaseOverwrittenNotes(span);
    if (channel != nullptr) {
        _endNotesOlderThanWindow(*channel, range);
        _mapIntoCircle(*channel, range, _mapped);
    }
    _mapOtherIntoCircle(_other, range);
    _mapSysExIntoCircle(range);
    _buffer._overwrite(span, channel != nullptr ? &_mapped : nullptr, _other, _sysEx);
    _advanceRecordPosition(static_cast<std::uint64_t>(span.count));
}

float PlainBufferRecorder::getRecordPositionFraction() const {
    Lock lock(_buffer._mutex);
    return _recordPositionFraction();
}

float PlainBufferRecorder::_recordPositionFraction() const {
    const float lengthSeconds = _buffer.par.lengthSeconds.seconds;
    if (lengthSeconds == 0.0f || _buffer._lengthInSamples() == 0)
        return -1.0f;
    return ToSeconds(_buffer.par.getRecordPosition(), _buffer.conversionTimeSetup).seconds / lengthSeconds;
}

void PlainBufferRecorder::reset() {
    _mapper.reset();
    _buffer.clear();
}

CaptureCircle::Span PlainBufferRecorder::_overwrittenSpan(const TimeRangeSampleIndex& range) const {
    const std::int32_t length = _buffer._lengthInSamples();
    if (length == 0)
        return {};
    return {_buffer.par.getRecordPosition().sampleIndex, BlockLength(range), length};
}

void PlainBufferRecorder::_clearBufferRange(const TimeRangeSampleIndex& range) {
    Lock lock(_buffer._mutex);
    const CaptureCircle::Span span = _overwrittenSpan(range);
    if (span.count == 0)
        return;
    _releaseOverwrittenNotes(span);
    _buffer._overwrite(span, nullptr, {}, {});
}

void PlainBufferRecorder::_releaseOverwrittenNotes(const CaptureCircle::Span& span) {
    if (span.count == 0)
        return;
    const auto overwritten = [&](const TimeValueSampleIndex& t) {
        return CaptureCircle::Wrap(t.sampleIndex - span.start, span.length) < span.count;
    };

    // A note still sounding when its start is overwritten now starts where the window
    // will begin, so that it is neither lost nor shown one circle later.
    DiscreteElementMapper& mapper = _buffer._mapper;
    if (mapper.hasActiveNotes()) {
        std::vector<MIDI::NoteOnElement>& waiting = _noteOns;
        mapper.getActiveNotes(waiting);
        const auto windowStart =
            static_cast<std::int32_t>(CaptureCircle::Wrap(span.start + span.count, span.length));
        bool moved = false;
        for (MIDI::NoteOnElement& noteOn : waiting) {
            if (overwritten(noteOn.time)) {
                noteOn.time = {windowStart};
                moved = true;
            }
        }
        if (moved) {
            mapper.reset();
            mapper.append(waiting);
        }
    }

    std::vector<MIDI::NoteOnElement>& activeNotes = _buffer._activeNotes;
    activeNotes.erase(
        std::remove_if(activeNotes.begin(), activeNotes.end(),
                       [&](const MIDI::NoteOnElement& noteOn) { return overwritten(noteOn.time); }),
        activeNotes.end());
}

void PlainBufferRecorder::_endNotesOlderThanWindow(const MIDI::LiveStream& stream,
                                                   const TimeRangeSampleIndex& range) {
    const std::int64_t length = _buffer._lengthInSamples();
    const std::int64_t windowStart = WindowStart(range, length);
    if (length == 0 || std::none_of(stream.begin(), stream.end(), [&](const MIDI::MixedElement& element) {
            return SinceStart(element, range) < windowStart;
        }))
        return;

    // Note-ons and ends go to the window's oldest sample, where _releaseOverwrittenNotes
    // put the waiting notes that began before it, so that each end finds its note.
    const TimeValueSampleIndex oldest{static_cast<std::int32_t>(
        CaptureCircle::Wrap(_buffer.par.getRecordPosition().sampleIndex + windowStart, length))};
    // In the stream's order, so that an end pairs only with a note-on met before it: a
    // release whose note-on the capture does not know ends nothing struck after it, although
    // both now lie at one time.
    DiscreteElementMapper& mapper = _buffer._mapper;
    for (const MIDI::MixedElement& element : stream) {
        if (SinceStart(element, range) >= windowStart)
            continue;
        MIDI::NoteOnElement noteOn;
        MIDI::ContinuousElement note;
        if (MIDI::ConvertElement(noteOn, element) && noteOn.message.velocity > 0) {
            noteOn.time = oldest;
            mapper.appendNoteOn(noteOn);
        } else if (MIDI::ConvertElement(note, element) && NoteEnd(element, range) < windowStart) {
            note.time = oldest;
            note.length = 0;
            mapper.appendNoteEnd(note);
        }
    }
    // The notes they ended are not stored.
    mapper.extractContinuousStream(_ended);
}

MIDI::LiveStream PlainBufferRecorder::_processInput(const MIDI::LiveStream& stream,
                                                    const TimeRangeSampleIndex& range) {
    MIDI::LiveStream mapped;
    _processInput(stream, range, mapped);
    return mapped;
}

void PlainBufferRecorder::_processInput(const MIDI::LiveStream& stream, const TimeRangeSampleIndex& range,
                                        MIDI::LiveStream& mapped) {
    Lock lock(_buffer._mutex);
    _mapIntoCircle(stream, range, mapped);
}

void PlainBufferRecorder::_mapIntoCircle(const MIDI::LiveStream& stream, const TimeRangeSampleIndex& range,
                                         MIDI::LiveStream& mapped) {
    const std::int64_t length = _buffer._lengthInSamples();
    if (length == 0) {
        mapped = stream;
        return;
    }
    const std::int64_t position = _buffer.par.getRecordPosition().sampleIndex;
    const std::int64_t windowStart = WindowStart(range, length);
    mapped.clear();
    mapped.reserve(stream.size());
    for (const MIDI::MixedElement& element : stream) {
        std::int64_t t = SinceStart(element, range);
        if (t < windowStart) {
            // Only a note that sounds into the window is kept, from its oldest sample on.
            const std::int64_t end = NoteEnd(element, range);
            if (!element.message.holds<FullNote>() || end < windowStart)
                continue;
            mapped.push_back(element);
            mapped.back().length = static_cast<std::int32_t>(end - windowStart);
            t = windowStart;
        } else {
            mapped.push_back(element);
        }
        mapped.back().time.sampleIndex = static_cast<std::int32_t>(CaptureCircle::Wrap(position + t, length));
    }
}

MIDI::NonChannelMessageTuple
PlainBufferRecorder::_processOtherInput(const MIDI::NonChannelMessageTuple& other,
                                        const TimeRangeSampleIndex& range) {
    Lock lock(_buffer._mutex);
    MIDI::NonChannelMessageTuple mapped(other);
    _mapOtherIntoCircle(mapped, range);
    return mapped;
}

void PlainBufferRecorder::_mapOtherIntoCircle(MIDI::NonChannelMessageTuple& other,
                                              const TimeRangeSampleIndex& range) {
    const std::int64_t length = _buffer._lengthInSamples();
    if (length == 0)
        return;
    const std::int64_t windowStart = WindowStart(range, length);
    CaptureCircle::RemoveBefore(other.systemCommon, range.start, windowStart);
    CaptureCircle::RemoveBefore(other.realtime, range.start, windowStart);
    CaptureCircle::RemoveBefore(other.rawSysEx, range.start, windowStart);
    const std::int64_t position = _buffer.par.getRecordPosition().sampleIndex;
    CaptureCircle::MoveBlockTimes(other.systemCommon, range.start, position, length);
    CaptureCircle::MoveBlockTimes(other.realtime, range.start, position, length);
    CaptureCircle::MoveBlockTimes(other.rawSysEx, range.start, position, length);
}

void PlainBufferRecorder::_mapSysExIntoCircle(const TimeRangeSampleIndex& range) {
    const std::int64_t length = _buffer._lengthInSamples();
    if (length == 0)
        return;
    CaptureCircle::RemoveBefore(_sysEx, range.start, WindowStart(range, length));
    CaptureCircle::MoveBlockTimes(_sysEx, range.start, _buffer.par.getRecordPosition().sampleIndex, length);
}

void PlainBufferRecorder::_incrementRecordPosition(std::uint64_t samples) {
    Lock lock(_buffer._mutex);
    _advanceRecordPosition(samples);
}

void PlainBufferRecorder::_advanceRecordPosition(std::uint64_t samples) {
    const std::int64_t length = _buffer._lengthInSamples();
    if (length == 0)
        return;
    const std::int64_t position = _buffer.par.getRecordPosition().sampleIndex;
    // A position above L comes back into 1..L, as by subtracting L until it is not
    // above L, but in one step; L itself stays L. So does one below 0 that an owner
    // stored.
    std::int64_t advanced = 0;
    if (position >= 0 && position <= length && samples <= static_cast<std::uint64_t>(length - position)) {
        advanced = position + static_cast<std::int64_t>(samples);
    } else {
        const auto step = static_cast<std::int64_t>(samples % static_cast<std::uint64_t>(length));
        advanced = CaptureCircle::Wrap(position - 1 + step, length) + 1;
    }
    _buffer.par.setRecordPosition({static_cast<std::int32_t>(advanced)});
}

void _filterStream(MIDI::LiveStream& stream) {
    MIDI::LiveStream kept;
    kept.reserve(stream.size());
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const MIDI::MixedElement& element = stream[i];
        bool redundant = false;
        if (element.message.holds<NoteOn>()) {
            const NoteOn noteOn = element.message.get<NoteOn>();
            for (std::size_t j = i + 1; j < stream.size(); ++j) {
                const MIDI::MixedElement& next = stream[j];
                if (next.time > element.time)
                    break;
                if (next.time == element.time && next.message.holds<FullNote>()) {
                    const FullNote note = next.message.get<FullNote>();
                    if (note.channel == noteOn.channel && note.pitch == noteOn.pitch &&
                        note.velocity == noteOn.velocity) {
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
