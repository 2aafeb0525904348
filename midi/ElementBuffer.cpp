#include "midi/ElementBuffer.h"

#include "midi/CaptureCircle.h"
#include "midi/StreamConvert.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace sp {

namespace {

constexpr std::size_t SpareSysExCount = 256;

} // namespace

ElementBuffer::ElementBuffer() {
    _spareSysEx.reserve(SpareSysExCount);
}

ElementBuffer::ElementBuffer(const ElementBuffer& other) : ElementBuffer(other, other._lockAfterWriter()) {}

std::unique_lock<std::recursive_mutex> ElementBuffer::_lockAfterWriter() const {
    // A thread that holds the mutex already (an owner over several steps) takes it again
    // at once; anything else waits while the audio thread is owed its turn.
    std::unique_lock<std::recursive_mutex> lock(_mutex, std::try_to_lock);
    if (lock)
        return lock;
    // Bounded, since the audio thread may have stopped for good after a failed try.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    while (_writerWaiting.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    lock.lock();
    return lock;
}

ElementBuffer::ElementBuffer(const ElementBuffer& other, const std::unique_lock<std::recursive_mutex>&)
    : _streamTuple(other._streamTuple),
      _nonChannelTuple(other._nonChannelTuple),
      _mapper(other._mapper),
      par(other.par),
      conversionTimeSetup(other.conversionTimeSetup) {
    _spareSysEx.reserve(SpareSysExCount);
}

std::int32_t ElementBuffer::_lengthInSamples() const {
    return CaptureCircle::LengthInSamples(par.lengthSeconds, conversionTimeSetup);
}

std::int32_t ElementBuffer::getLengthInSamples() const {
    const auto lock = _lockAfterWriter();
    return _lengthInSamples();
}

MIDI::LiveStream ElementBuffer::getStream() const {
    const auto lock = _lockAfterWriter();
    return StreamConvert::FromLiveStreamTuple(_streamTuple);
}

template <typename Copy>
CaptureCircle::Span ElementBuffer::_copyWindow(Copy copy) const {
    const auto lock = _lockAfterWriter();
    const std::int32_t length = _lengthInSamples();
    if (length == 0)
        return {};
    copy();
    return {par.getRecordPosition().sampleIndex, length, length};
}

// Read-outs rotate their copy: times become (t - p) modulo L, so 0 is the oldest sample
// of the window, which starts at the record position p. The order stays as stored.

MIDI::LiveStream ElementBuffer::getCircularStream() const {
    MIDI::LiveStream stream;
    const CaptureCircle::Span window =
        _copyWindow([&] { stream = StreamConvert::FromLiveStreamTuple(_streamTuple); });
    CaptureCircle::MoveTimes(stream, -window.start, window.length);
    return stream;
}

MIDI::LiveStreamTuple ElementBuffer::getCircularStreamTuple() const {
    MIDI::LiveStreamTuple tuple;
    const CaptureCircle::Span window = _copyWindow([&] { tuple = _streamTuple; });
    CaptureCircle::MoveTimes(tuple.activeNotes, -window.start, window.length);
    CaptureCircle::MoveTimes(tuple.filteredStream, -window.start, window.length);
    return tuple;
}

MIDI::NonChannelMessageTuple ElementBuffer::getCircularNonChannelMessageTuple() const {
    MIDI::NonChannelMessageTuple tuple;
    const CaptureCircle::Span window = _copyWindow([&] { tuple = _nonChannelTuple; });
    CaptureCircle::MoveTimes(tuple.systemCommon, -window.start, window.length);
    CaptureCircle::MoveTimes(tuple.realtime, -window.start, window.length);
    CaptureCircle::MoveTimes(tuple.rawSysEx, -window.start, window.length);
    return tuple;
}

namespace {

/// Copies a stored vector oldest first: stored in circle order, the part from the record
/// position p on comes first, then the part before it.
template <typename Vector>
void copyFromPosition(Vector& to, const Vector& from, std::int64_t p) {
    const auto split = from.begin() + static_cast<std::ptrdiff_t>(CaptureCircle::FirstAtOrAfter(from, p));
    to.assign(split, from.end());
    to.insert(to.end(), from.begin(), split);
}

/// Rotates the times of a copy taken oldest first. Times outside the circle (a state
/// loaded for another length) leave it out of order, and only then is it sorted.
template <typename Vector>
void rotateIntoTimeOrder(Vector& elements, const CaptureCircle::Span& window) {
    CaptureCircle::MoveTimes(elements, -window.start, window.length);
    const auto before = [](const auto& a, const auto& b) { return a.time.sampleIndex < b.time.sampleIndex; };
    if (!std::is_sorted(elements.begin(), elements.end(), before))
        std::stable_sort(elements.begin(), elements.end(), before);
}

} // namespace

void ElementBuffer::copyTimeOrdered(TimeOrderedCopy& copy) const {
    copy.stream.activeNotes.clear();
    copy.stream.filteredStream.clear();
    copy.other.systemCommon.clear();
    copy.other.realtime.clear();
    copy.other.rawSysEx.clear();
    const CaptureCircle::Span window = _copyWindow([&] {
        const std::int64_t p = par.getRecordPosition().sampleIndex;
        copyFromPosition(copy.stream.activeNotes, _streamTuple.activeNotes, p);
        copyFromPosition(copy.stream.filteredStream, _streamTuple.filteredStream, p);
        copyFromPosition(copy.other.systemCommon, _nonChannelTuple.systemCommon, p);
        copyFromPosition(copy.other.realtime, _nonChannelTuple.realtime, p);
        copyFromPosition(copy.other.rawSysEx, _nonChannelTuple.rawSysEx, p);
    });
    copy.lengthInSamples = static_cast<std::int32_t>(window.length);
    if (window.length == 0)
        return;
    rotateIntoTimeOrder(copy.stream.activeNotes, window);
    rotateIntoTimeOrder(copy.stream.filteredStream, window);
    rotateIntoTimeOrder(copy.other.systemCommon, window);
    rotateIntoTimeOrder(copy.other.realtime, window);
    rotateIntoTimeOrder(copy.other.rawSysEx, window);
}

ElementBuffer::TimeOrderedCopy ElementBuffer::getTimeOrderedCopy() const {
    TimeOrderedCopy copy;
    copyTimeOrdered(copy);
    return copy;
}

void ElementBuffer::setLiveStreamTuple(const MIDI::LiveStreamTuple& tuple) {
    const auto lock = _lockAfterWriter();
    _streamTuple = tuple;
}

void ElementBuffer::setStream(const MIDI::LiveStream& stream) {
    const auto lock = _lockAfterWriter();
    _streamTuple = StreamConvert::ToLiveStreamTuple(stream, _mapper);
}

void ElementBuffer::setStreamWithoutUpdate(const MIDI::LiveStream& stream) {
    setStream(stream);
}

void ElementBuffer::appendElements(const MIDI::LiveStream& stream) {
    _overwrite({}, &stream, {}, {});
}

void ElementBuffer::appendOtherElements(const MIDI::NonChannelMessageTuple& tuple) {
    SysExRefs sysEx;
    for (const MIDI::RawSysExElement& element : tuple.rawSysEx)
        sysEx.push_back({element.time, &element});
    _overwrite({}, nullptr, tuple, sysEx);
}

void ElementBuffer::_overwrite(const CaptureCircle::Span& span, const MIDI::LiveStream* channel,
                               const MIDI::NonChannelMessageTuple& other, const SysExRefs& sysEx) {
    // The recorder holds the mutex already.
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (channel != nullptr) {
        StreamConvert::ToLiveStreamTuple(*channel, _mapper, _paired, _pairing);
        CaptureCircle::ReplaceSpan(_streamTuple.filteredStream, span, _paired.filteredStream,
                                   LTElementSampleIndex);
        // A copy, not a move, so that both keep their storage.
        _streamTuple.activeNotes = _paired.activeNotes;
    } else {
        CaptureCircle::ReplaceSpan(_streamTuple.filteredStream, span, MIDI::FilteredStream{},
                                   LTElementSampleIndex);
    }
    CaptureCircle::ReplaceSpan(_nonChannelTuple.systemCommon, span, other.systemCommon,
                               LTSystemCommonElementSampleIndex);
    CaptureCircle::ReplaceSpan(_nonChannelTuple.realtime, span, other.realtime, LTRealtimeElementSampleIndex);
    _overwriteSysEx(span, sysEx);
}

void ElementBuffer::_keepSpareSysEx(RawSysExMessage& payload) {
    if (_spareSysEx.size() < _spareSysEx.capacity())
        _spareSysEx.push_back(std::move(payload));
}

RawSysExMessage ElementBuffer::_takeSpareSysEx(std::size_t size) {
    // The smallest that holds size bytes, so that large ones stay for large messages; else
    // the largest, which then grows.
    const std::size_t none = _spareSysEx.size();
    std::size_t fits = none;
    std::size_t largest = none;
    for (std::size_t i = 0; i < _spareSysEx.size(); ++i) {
        const std::size_t capacity = _spareSysEx[i].capacity();
        if (capacity >= size && (fits == none || capacity < _spareSysEx[fits].capacity()))
            fits = i;
        if (largest == none || capacity > _spareSysEx[largest].capacity())
            largest = i;
    }
    const std::size_t chosen = fits != none ? fits : largest;
    RawSysExMessage payload;
    if (chosen != none) {
        payload = std::move(_spareSysEx[chosen]);
        _spareSysEx[chosen] = std::move(_spareSysEx.back());
        _spareSysEx.pop_back();
    }
    // One that has to grow grows to the largest message seen, so that payloads settle at
    // a size that serves every message after a few rounds.
    _largestSysEx = std::max(_largestSysEx, size);
    if (payload.capacity() < size)
        payload.reserve(_largestSysEx);
    return payload;
}

void ElementBuffer::_overwriteSysEx(const CaptureCircle::Span& span, const SysExRefs& sysEx) {
    std::vector<MIDI::RawSysExElement>& stored = _nonChannelTuple.rawSysEx;
    if (span.count > 0 && span.length > 0 && !stored.empty()) {
        const auto overwritten = [&](const MIDI::RawSysExElement& element) {
            return span.count >= span.length ||
                   CaptureCircle::Wrap(element.time.sampleIndex - span.start, span.length) < span.count;
        };
        for (MIDI::RawSysExElement& element : stored)
            if (overwritten(element))
                _keepSpareSysEx(element.message);
        stored.erase(std::remove_if(stored.begin(), stored.end(), overwritten), stored.end());
    }
    // Each after every stored one at or before its time, in the order given.
    for (const SysExRef& ref : sysEx) {
        MIDI::RawSysExElement element;
        element.time = ref.time;
        element.port = ref.element->port;
        element.message = _takeSpareSysEx(ref.element->message.size());
        element.message.assign(ref.element->message.begin(), ref.element->message.end());
        const auto at =
            std::partition_point(stored.begin(), stored.end(), [&](const MIDI::RawSysExElement& x) {
                return LTRawSysExElementSampleIndex(x, ref.time);
            });
        stored.insert(at, std::move(element));
    }
}

void ElementBuffer::clear() {
    const auto lock = _lockAfterWriter();
    _streamTuple.activeNotes.clear();
    _streamTuple.filteredStream.clear();
    _nonChannelTuple.systemCommon.clear();
    _nonChannelTuple.realtime.clear();
    for (MIDI::RawSysExElement& element : _nonChannelTuple.rawSysEx)
        _keepSpareSysEx(element.message);
    _nonChannelTuple.rawSysEx.clear();
    _mapper.reset();
}

void ElementBuffer::reset(const TimeValueSampleIndex& t) {
    const auto lock = _lockAfterWriter();
    // Into the circle: a negative t counts back from L, one beyond L comes round again
    // as the advance brings it (L itself stays L); a circle of no samples has only 0.
    const std::int64_t length = _lengthInSamples();
    const std::int64_t time = t.sampleIndex;
    std::int64_t position = time;
    if (length == 0)
        position = 0;
    else if (time < 0)
        position = CaptureCircle::Wrap(time, length);
    else if (time > length)
        position = CaptureCircle::Wrap(time - 1, length) + 1;
    par.setRecordPosition({static_cast<std::int32_t>(position)});
    _mapper.reset();
}

} // namespace sp
