#include "midi/BufferRecorder.h"

#include "midi/CaptureCircle.h"
#include "midi/TimeConversions.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

namespace sp {

namespace {

std::int64_t BlockLength(const TimeRangeSampleIndex& range) {
    return std::max<std::int64_t>(range.length, 0);
}

// Times inside a block count from the block's start, modulo 2^32, so that a block across the
// point where the sample clock wraps past 2^31 keeps its order.

/// The oldest time, counted from the block's start, that a circle of the given length holds
/// once the block is written. A block of no samples writes the position's sample, so the
/// window starts one later: where _releaseOverwrittenNotes puts the notes struck before it.
std::int64_t WindowStart(const TimeRangeSampleIndex& range, std::int64_t length) {
    const std::int64_t samples = BlockLength(range);
    return samples - length + (samples == 0 ? 1 : 0);
}

std::int64_t SinceStart(const MIDI::MixedElement& element, const TimeRangeSampleIndex& range) {
    return CaptureCircle::SinceStart(element.time.sampleIndex, range.start);
}

/// A whole note's end; any other element's time; counted from the block's start.
std::int64_t NoteEnd(const MIDI::MixedElement& element, const TimeRangeSampleIndex& range) {
    const std::int64_t start = SinceStart(element, range);
    return element.message.holds<FullNote>() ? start + std::max(element.length, 0) : start;
}

/// Where an element of a block of no samples lies, from the block's start, and its length:
/// every message the block brings lies at its start, so a whole note ends there, and a note
/// starts there unless it was struck before the block.
struct AtStart {
    std::int64_t time;
    std::int32_t length;
};
AtStart PlaceAtStart(const MIDI::MixedElement& element, std::int64_t sinceStart) {
    const std::int64_t start = std::min<std::int64_t>(sinceStart, 0);
    if (element.message.holds<NoteOn>())
        return {start, element.length};
    if (!element.message.holds<FullNote>())
        return {0, element.length};
    const std::int64_t end = std::min<std::int64_t>(sinceStart + std::max(element.length, 0), 0);
    return {start, static_cast<std::int32_t>(std::max<std::int64_t>(end - start, 0))};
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
    _piece.reserve(CatchUpEvents);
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
    const ElementBuffer::Hold lock = _buffer._holdNow();
    _takeOther({}, {}, {});
    _record(&stream, range);
}

void PlainBufferRecorder::recordAllMessages(const MIDI::AllMessageTuple& all,
                                            const TimeRangeSampleIndex& range) {
    const ElementBuffer::Hold lock = _buffer._holdNow();
    _takeOther(all.systemCommon, all.realtime, all.rawSysEx);
    _record(&all.liveStream, range);
}

void PlainBufferRecorder::recordOtherMessages(const MIDI::NonChannelMessageTuple& other,
                                              const TimeRangeSampleIndex& range) {
    const ElementBuffer::Hold lock = _buffer._holdNow();
    _takeOther(other.systemCommon, other.realtime, other.rawSysEx);
    _record(nullptr, range);
}

namespace {

/// Copies a block's elements to the end of kept ones, each time t moved to moved(t).
template <typename Vector, typename Move>
void AppendMoved(Vector& kept, const Vector& elements, Move moved) {
    for (const auto& element : elements) {
        kept.push_back(element);
        kept.back().time.sampleIndex = moved(element.time.sampleIndex);
    }
}

} // namespace

bool PlainBufferRecorder::tryRecordAllMessages(const MIDI::AllMessageTuple& all,
                                               const TimeRangeSampleIndex& range) {
    const ElementBuffer::Hold lock = _buffer._tryHold();
    if (!lock) {
        _buffer._writerWaiting.store(true, std::memory_order_release);
        _defer(all, range);
        return false;
    }
    _buffer._writerWaiting.store(false, std::memory_order_release);
    _catchUp();
    if (_hasDeferredBlocks()) {
        // Behind what is still kept, so that the order stays: caught up in the next calls.
        _defer(all, range);
    } else {
        _takeOther(all.systemCommon, all.realtime, all.rawSysEx);
        _record(&all.liveStream, range);
    }
    _readShape();
    return !hasDeferred();
}

bool PlainBufferRecorder::tryClear(const TimeValueSampleIndex& t) {
    // Whatever is kept would be removed by the clear.
    _dropDeferred();
    _deferredClear = true;
    _deferredClearPosition = t;
    return tryCatchUp();
}

bool PlainBufferRecorder::tryCatchUp() {
    if (!hasDeferred())
        return true;
    const ElementBuffer::Hold lock = _buffer._tryHold();
    if (!lock) {
        _buffer._writerWaiting.store(true, std::memory_order_release);
        return false;
    }
    _buffer._writerWaiting.store(false, std::memory_order_release);
    _catchUp();
    _readShape();
    return !hasDeferred();
}

void PlainBufferRecorder::_dropDeferred() {
    _deferred.liveStream.clear();
    _deferred.systemCommon.clear();
    _deferred.realtime.clear();
    _deferredSysEx = 0;
    _deferredRange = {0, 0};
    _deferredDone = 0;
    _doneLive = 0;
    _doneSystemCommon = 0;
    _doneRealtime = 0;
    _doneSysEx = 0;
}

void PlainBufferRecorder::_defer(const MIDI::AllMessageTuple& all, const TimeRangeSampleIndex& range) {
    // The kept blocks become one block that starts where the first began: each next one
    // is moved to follow the last without a gap, as the circle would have taken it. A block
    // of no samples keeps its messages at the start of the next.
    if (!_hasDeferredBlocks()) {
        _dropDeferred();
        _deferredRange = {range.start, 0};
    }
    const std::uint32_t end =
        static_cast<std::uint32_t>(_deferredRange.start) + static_cast<std::uint32_t>(_deferredRange.length);
    // The messages of a block of no samples all go at its start, whatever their offsets.
    const bool empty = BlockLength(range) == 0;
    const std::uint32_t offset = end - static_cast<std::uint32_t>(range.start);
    const auto moved = [&](std::int32_t t) {
        return static_cast<std::int32_t>(empty ? end : static_cast<std::uint32_t>(t) + offset);
    };
    _deferredRange.length += static_cast<std::int32_t>(BlockLength(range));
    const auto since = [this](const MIDI::MixedElement& x) {
        return CaptureCircle::SinceStart(x.time.sampleIndex, _deferredRange.start);
    };
    for (const MIDI::MixedElement& element : all.liveStream) {
        MIDI::MixedElement kept = element;
        kept.time.sampleIndex = moved(element.time.sampleIndex);
        if (empty) {
            const AtStart at =
                PlaceAtStart(element, CaptureCircle::SinceStart(element.time.sampleIndex, range.start));
            kept.time.sampleIndex = static_cast<std::int32_t>(end + static_cast<std::uint32_t>(at.time));
            kept.length = at.length;
        }
        // After every kept element at or before it: a whole note of this block may start
        // in an earlier one. Those caught up already lie before it.
        const auto from = _deferred.liveStream.begin() + static_cast<std::ptrdiff_t>(_doneLive);
        const auto at =
            std::partition_point(from, _deferred.liveStream.end(),
                                 [&](const MIDI::MixedElement& x) { return since(x) <= since(kept); });
        _deferred.liveStream.insert(at, kept);
    }
    AppendMoved(_deferred.systemCommon, all.systemCommon, moved);
    AppendMoved(_deferred.realtime, all.realtime, moved);
    for (const MIDI::RawSysExElement& element : all.rawSysEx) {
        // The payloads of earlier kept messages are reused.
        if (_deferredSysEx == _deferred.rawSysEx.size())
            _deferred.rawSysEx.emplace_back();
        MIDI::RawSysExElement& kept = _deferred.rawSysEx[_deferredSysEx++];
        kept.message.assign(element.message.begin(), element.message.end());
        kept.port = element.port;
        kept.time.sampleIndex = moved(element.time.sampleIndex);
    }
}

void PlainBufferRecorder::_catchUp() {
    if (_deferredClear) {
        _deferredClear = false;
        _buffer.reset(_deferredClearPosition);
        _buffer.clear();
    }
    // A long wait leaves more than one block should record: the rest waits for the next calls.
    std::size_t budget = CatchUpEvents;
    while (budget > 0 && _hasDeferredBlocks())
        budget -= std::min(budget, std::max<std::size_t>(_catchUpPiece(budget), 1));
    if (!_hasDeferredBlocks())
        _dropDeferred();
}

namespace {

/// How many elements of kept from first on lie at or before the last time, counted from
/// start, up to most: a prefix, which ends at the first element beyond it.
template <typename Vector>
std::size_t CountUntil(const Vector& kept, std::size_t first, std::size_t last, std::int32_t start,
                       std::int64_t time, std::size_t most) {
    std::size_t n = 0;
    while (first + n < last && n < most &&
           CaptureCircle::SinceStart(kept[first + n].time.sampleIndex, start) <= time)
        ++n;
    return n;
}

} // namespace

std::size_t PlainBufferRecorder::_catchUpPiece(std::size_t budget) {
    const std::int32_t start = _deferredRange.start;
    const std::int64_t end = _deferredRange.length;
    const std::int64_t done = _deferredDone;
    const auto since = [start](const auto& element) {
        return CaptureCircle::SinceStart(element.time.sampleIndex, start);
    };

    // The piece records the samples up to until (what is left when it fits the budget), with
    // the messages before it: all of them before the first one beyond the budget.
    std::int64_t until = end;
    if (_deferredEventsLeft() > budget) {
        std::size_t live = _doneLive;
        std::size_t common = _doneSystemCommon;
        std::size_t realtime = _doneRealtime;
        std::size_t sysEx = _doneSysEx;
        for (std::size_t n = 0; n <= budget; ++n) {
            // The earliest of the four next messages.
            std::int64_t earliest = 0;
            std::size_t* from = nullptr;
            const auto consider = [&](std::size_t& i, std::size_t size, std::int64_t t) {
                if (i < size && (from == nullptr || t < earliest)) {
                    earliest = t;
                    from = &i;
                }
            };
            consider(live, _deferred.liveStream.size(),
                     live < _deferred.liveStream.size() ? since(_deferred.liveStream[live]) : 0);
            consider(common, _deferred.systemCommon.size(),
                     common < _deferred.systemCommon.size() ? since(_deferred.systemCommon[common]) : 0);
            consider(realtime, _deferred.realtime.size(),
                     realtime < _deferred.realtime.size() ? since(_deferred.realtime[realtime]) : 0);
            consider(sysEx, _deferredSysEx, sysEx < _deferredSysEx ? since(_deferred.rawSysEx[sysEx]) : 0);
            if (n == budget)
                until = std::min(end, std::max(earliest, done));
            else
                ++*from;
        }
    }

    // The messages of the piece: before until, or, for a piece of no samples (more messages at
    // one sample than the budget, or those kept at the very end), up to the budget of them.
    const bool empty = until == done;
    // The last piece records what lies beyond the end too, where a block put it (a whole note
    // said to start later), as recording the blocks one by one would; only messages of blocks
    // of no samples that came last, at the very end, go into a piece of their own.
    const auto atEnd = [&](const auto& kept, std::size_t first, std::size_t size) {
        return std::any_of(kept.begin() + static_cast<std::ptrdiff_t>(first),
                           kept.begin() + static_cast<std::ptrdiff_t>(size),
                           [&](const auto& element) { return since(element) == end; });
    };
    const bool endKept =
        until == end && (atEnd(_deferred.liveStream, _doneLive, _deferred.liveStream.size()) ||
                         atEnd(_deferred.systemCommon, _doneSystemCommon, _deferred.systemCommon.size()) ||
                         atEnd(_deferred.realtime, _doneRealtime, _deferred.realtime.size()) ||
                         atEnd(_deferred.rawSysEx, _doneSysEx, _deferredSysEx));
    constexpr std::int64_t everything = std::numeric_limits<std::int64_t>::max();
    const std::int64_t last = empty                    ? (done >= end ? everything : done)
                              : until < end || endKept ? until - 1
                                                       : everything;
    std::size_t left = empty ? budget : std::numeric_limits<std::size_t>::max();
    const std::size_t live =
        CountUntil(_deferred.liveStream, _doneLive, _deferred.liveStream.size(), start, last, left);
    left -= empty ? live : 0;
    const std::size_t common = CountUntil(_deferred.systemCommon, _doneSystemCommon,
                                          _deferred.systemCommon.size(), start, last, left);
    left -= empty ? common : 0;
    const std::size_t realtime =
        CountUntil(_deferred.realtime, _doneRealtime, _deferred.realtime.size(), start, last, left);
    left -= empty ? realtime : 0;
    const std::size_t sysEx = CountUntil(_deferred.rawSysEx, _doneSysEx, _deferredSysEx, start, last, left);

    const auto slice = [](const auto& kept, std::size_t first, std::size_t count) {
        const auto from = kept.begin() + static_cast<std::ptrdiff_t>(first);
        return std::make_pair(from, from + static_cast<std::ptrdiff_t>(count));
    };
    const auto [liveFrom, liveTo] = slice(_deferred.liveStream, _doneLive, live);
    _piece.assign(liveFrom, liveTo);
    const auto [commonFrom, commonTo] = slice(_deferred.systemCommon, _doneSystemCommon, common);
    _other.systemCommon.assign(commonFrom, commonTo);
    const auto [realtimeFrom, realtimeTo] = slice(_deferred.realtime, _doneRealtime, realtime);
    _other.realtime.assign(realtimeFrom, realtimeTo);
    _sysEx.clear();
    for (std::size_t i = _doneSysEx; i < _doneSysEx + sysEx; ++i)
        _sysEx.push_back({_deferred.rawSysEx[i].time, &_deferred.rawSysEx[i]});

    const TimeRangeSampleIndex piece{
        static_cast<std::int32_t>(static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(done)),
        static_cast<std::int32_t>(until - done)};
    _record(&_piece, piece);
    _deferredDone = until;
    _doneLive += live;
    _doneSystemCommon += common;
    _doneRealtime += realtime;
    _doneSysEx += sysEx;
    return live + common + realtime + sysEx;
}

const PlainBufferRecorder::Shape& PlainBufferRecorder::tryReadShape() {
    const ElementBuffer::Hold lock = _buffer._tryHold();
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
    CaptureCircle::Span span = _overwrittenSpan(range);
    if (span.length == 0)
        return;
    const std::int64_t position = span.start;
    const std::int64_t count = span.count;
    // A block of no samples that brings nothing changes nothing.
    if (count == 0 && (channel == nullptr || channel->empty()) && _other.systemCommon.empty() &&
        _other.realtime.empty() && _sysEx.empty())
        return;
    // A block of no samples overwrites the position's sample once in a round of the circle;
    // what it stores there stays when the next block overwrites its span.
    const bool written = _buffer._writtenStart == position && _buffer._writtenLength == span.length;
    if (written) {
        span.start += 1;
        span.count = std::max<std::int64_t>(count - 1, 0);
    } else if (count == 0) {
        span.count = 1;
    }
    // The span's elements go and the block's come in in one step: the same storage as
    // clearing the range, then appending.
    _releaseOverwrittenNotes(span);
    if (channel != nullptr) {
        _endNotesOlderThanWindow(*channel, range);
        _mapIntoCircle(*channel, range, _mapped);
    }
    _mapOtherIntoCircle(_other, range);
    _mapSysExIntoCircle(range);
    if (count == 0) {
        // Whatever offset the messages of a block of no samples carry, they lie at its start
        // (the channel messages were mapped there).
        const auto at = static_cast<std::int32_t>(CaptureCircle::Wrap(position, span.length));
        const auto place = [at](auto& elements) {
            for (auto& element : elements)
                element.time.sampleIndex = at;
        };
        place(_other.systemCommon);
        place(_other.realtime);
        place(_sysEx);
    }
    _buffer._overwrite(span, channel != nullptr ? &_mapped : nullptr, _other, _sysEx);
    _advanceRecordPosition(static_cast<std::uint64_t>(count));
    // Read back: even an advance by nothing brings a position that an owner left beyond L
    // into the circle.
    _buffer._writtenStart = count == 0 ? _buffer.par.getRecordPosition().sampleIndex : -1;
    _buffer._writtenLength = span.length;
}

float PlainBufferRecorder::getRecordPositionFraction() const {
    const ElementBuffer::Hold lock = _buffer._holdNow();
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
    const ElementBuffer::Hold lock = _buffer._holdNow();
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
    const auto windowStart =
        static_cast<std::int32_t>(CaptureCircle::Wrap(span.start + span.count, span.length));
    _buffer._mapper.moveWaiting(overwritten, TimeValueSampleIndex{windowStart});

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
            mapper.appendNoteOn(noteOn, DiscreteElementMapper::AfterAll);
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
    const ElementBuffer::Hold lock = _buffer._holdNow();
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
    const bool noSamples = BlockLength(range) == 0;
    mapped.clear();
    mapped.reserve(stream.size());
    for (const MIDI::MixedElement& element : stream) {
        std::int64_t t = SinceStart(element, range);
        std::int64_t end = NoteEnd(element, range);
        if (noSamples) {
            const AtStart at = PlaceAtStart(element, t);
            t = at.time;
            end = at.time + at.length;
        }
        if (t < windowStart) {
            // Only a note that sounds into the window is kept, from its oldest sample on.
            if (!element.message.holds<FullNote>() || end < windowStart)
                continue;
            mapped.push_back(element);
            mapped.back().length = static_cast<std::int32_t>(end - windowStart);
            t = windowStart;
        } else {
            mapped.push_back(element);
            if (noSamples && element.message.holds<FullNote>())
                mapped.back().length = static_cast<std::int32_t>(end - t);
        }
        mapped.back().time.sampleIndex = static_cast<std::int32_t>(CaptureCircle::Wrap(position + t, length));
    }
}

MIDI::NonChannelMessageTuple
PlainBufferRecorder::_processOtherInput(const MIDI::NonChannelMessageTuple& other,
                                        const TimeRangeSampleIndex& range) {
    const ElementBuffer::Hold lock = _buffer._holdNow();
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
    const ElementBuffer::Hold lock = _buffer._holdNow();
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
