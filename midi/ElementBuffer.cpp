#include "midi/ElementBuffer.h"

#include "midi/CaptureCircle.h"
#include "midi/StreamConvert.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <type_traits>

namespace sp {

namespace {

constexpr std::size_t SpareSysExCount = 256;

// Elements a second of the capture that its storage is made for ahead of recording: a dense
// performance. A denser one has storage made for it as it grows (topUpStorage keeps a quarter
// more than is in use). The longest capture counted is an hour.
constexpr double ChannelPerSecond = 200.0;
constexpr double RealtimePerSecond = 100.0;
constexpr double SystemCommonPerSecond = 10.0;
constexpr double SysExPerSecond = 2.0;
constexpr double LongestReservedSeconds = 3600.0;

} // namespace

ElementBuffer::ElementBuffer() = default;

ElementBuffer::ElementBuffer(const ElementBuffer& other) : ElementBuffer(other, other._lockAfterWriter()) {}

ElementBuffer::Hold::~Hold() {
    if (_buffer != nullptr)
        _buffer->_leave();
}

void ElementBuffer::_enter() const {
    if (_holdDepth++ == 0)
        _holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void ElementBuffer::_leave() const {
    if (--_holdDepth == 0)
        _holder.store(std::thread::id(), std::memory_order_relaxed);
    _mutex.unlock();
}

ElementBuffer::Hold ElementBuffer::_holdNow() const {
    _mutex.lock();
    _enter();
    return Hold(*this);
}

ElementBuffer::Hold ElementBuffer::_tryHold() const {
    if (!_mutex.try_lock())
        return {};
    _enter();
    return Hold(*this);
}

void ElementBuffer::_waitForWriters() const {
    if (_writersWaiting.load(std::memory_order_acquire) == 0)
        return;
    std::unique_lock<std::mutex> gate(_gateMutex);
    _gate.wait(gate, [this] { return _writersWaiting.load(std::memory_order_acquire) == 0; });
}

ElementBuffer::Hold ElementBuffer::_lockAfterWriter() const {
    // A thread that holds the mutex already (an owner over several steps) takes it again
    // at once: a writer waiting for it waits for this thread.
    if (_heldHere())
        return _holdNow();
    _waitForWriters();
    if (Hold hold = _tryHold())
        return hold;
    // Anything else waits while the audio thread is owed its turn; bounded, since the audio
    // thread may have stopped for good after a failed try.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    while (_writerWaiting.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    return _holdNow();
}

ElementBuffer::Hold ElementBuffer::hold() const {
    return _lockAfterWriter();
}

ElementBuffer::Hold ElementBuffer::holdAheadOfReaders() const {
    if (Hold hold = _tryHold())
        return hold;
    // Announced while it waits: the readers that come meanwhile hold back, so the mutex is
    // let go by the one that holds it now and then taken by this thread.
    _writersWaiting.fetch_add(1, std::memory_order_acq_rel);
    Hold hold = _holdNow();
    {
        std::lock_guard<std::mutex> gate(_gateMutex);
        _writersWaiting.fetch_sub(1, std::memory_order_acq_rel);
    }
    _gate.notify_all();
    return hold;
}

ElementBuffer::ElementBuffer(const ElementBuffer& other, const Hold&)
    : _activeNotes(other._activeNotes),
      _filteredStream(other._filteredStream),
      _systemCommon(other._systemCommon),
      _realtime(other._realtime),
      _rawSysEx(other._rawSysEx),
      _mapper(other._mapper),
      // A copy reads out as its source does.
      _writtenStart(other._writtenStart),
      _writtenLength(other._writtenLength),
      par(other.par),
      conversionTimeSetup(other.conversionTimeSetup) {}

std::int32_t ElementBuffer::_lengthInSamples() const {
    return CaptureCircle::LengthInSamples(par.lengthSeconds, conversionTimeSetup);
}

std::int32_t ElementBuffer::getLengthInSamples() const {
    const auto lock = _lockAfterWriter();
    return _lengthInSamples();
}

MIDI::LiveStreamTuple ElementBuffer::getStreamTuple() const {
    const auto lock = _lockAfterWriter();
    MIDI::LiveStreamTuple tuple;
    tuple.activeNotes = _activeNotes;
    _filteredStream.appendTo(tuple.filteredStream);
    return tuple;
}

MIDI::NonChannelMessageTuple ElementBuffer::getNonChannelMessageTuple() const {
    const auto lock = _lockAfterWriter();
    MIDI::NonChannelMessageTuple tuple;
    _systemCommon.appendTo(tuple.systemCommon);
    _realtime.appendTo(tuple.realtime);
    _rawSysEx.appendTo(tuple.rawSysEx);
    return tuple;
}

MIDI::LiveStream ElementBuffer::getStream() const {
    return StreamConvert::FromLiveStreamTuple(getStreamTuple());
}

template <typename Copy>
ElementBuffer::Window ElementBuffer::_copyWindow(Copy copy) const {
    const auto lock = _lockAfterWriter();
    const std::int32_t length = _lengthInSamples();
    if (length == 0)
        return {};
    copy();
    return {par.getRecordPosition().sampleIndex, length, _positionWrittenLast(length)};
}

namespace {

// Read-outs rotate their copy: times become (t - p) modulo L, so 0 is the oldest sample
// of the window, which starts at the record position p (see Window). The order stays as
// stored.
template <typename Vector, typename Window>
void rotate(Vector& elements, const Window& window) {
    for (auto& element : elements)
        element.time.sampleIndex = static_cast<std::int32_t>(window.rotated(element.time.sampleIndex));
}

/// Rotates the times of a copy taken oldest first. Times outside the circle (a state
/// loaded for another length) leave it out of order, and only then is it sorted.
template <typename Vector, typename Window>
void rotateIntoTimeOrder(Vector& elements, const Window& window) {
    rotate(elements, window);
    const auto before = [](const auto& a, const auto& b) { return a.time.sampleIndex < b.time.sampleIndex; };
    if (!std::is_sorted(elements.begin(), elements.end(), before))
        std::stable_sort(elements.begin(), elements.end(), before);
}

} // namespace

void ElementBuffer::_slotAfterNewest(std::vector<MIDI::NoteOnElement>& sounding) const {
    const std::int64_t length = _lengthInSamples();
    if (length < 2 || !_positionWrittenLast(length))
        return;
    const std::int64_t p = CaptureCircle::Wrap(par.getRecordPosition().sampleIndex, length);
    const std::uint32_t before =
        _filteredStream.countAt(CaptureCircle::Wrap(p - 1, length),
                                [](const MIDI::MixedElement& e) { return !e.message.holds<FullNote>(); });
    if (before == 0)
        return;
    for (MIDI::NoteOnElement& noteOn : sounding)
        if (noteOn.time.sampleIndex == p && noteOn.slot != MIDI::NoteOnElement::AfterAll)
            noteOn.slot += before;
}

MIDI::LiveStream ElementBuffer::getCircularStream() const {
    MIDI::LiveStreamTuple tuple;
    const Window window = _copyWindow([&] {
        tuple = getStreamTuple();
        _slotAfterNewest(tuple.activeNotes);
    });
    // Joined without the mutex: the copy is the reader's own.
    MIDI::LiveStream stream = StreamConvert::FromLiveStreamTuple(tuple);
    rotate(stream, window);
    return stream;
}

MIDI::LiveStreamTuple ElementBuffer::getCircularStreamTuple() const {
    MIDI::LiveStreamTuple tuple;
    const Window window = _copyWindow([&] {
        tuple = getStreamTuple();
        _slotAfterNewest(tuple.activeNotes);
    });
    rotate(tuple.activeNotes, window);
    rotate(tuple.filteredStream, window);
    return tuple;
}

MIDI::NonChannelMessageTuple ElementBuffer::getCircularNonChannelMessageTuple() const {
    MIDI::NonChannelMessageTuple tuple;
    const Window window = _copyWindow([&] { tuple = getNonChannelMessageTuple(); });
    rotate(tuple.systemCommon, window);
    rotate(tuple.realtime, window);
    rotate(tuple.rawSysEx, window);
    return tuple;
}

void ElementBuffer::copyTimeOrdered(TimeOrderedCopy& copy) const {
    copy.stream.activeNotes.clear();
    copy.stream.filteredStream.clear();
    copy.other.systemCommon.clear();
    copy.other.realtime.clear();
    copy.other.rawSysEx.clear();
    const Window window = _copyWindow([&] {
        const std::int64_t length = _lengthInSamples();
        const std::int64_t position = par.getRecordPosition().sampleIndex;
        // Oldest first: stored in circle order, the part from the record position p on
        // comes first, then the part before it; the position's sample goes last when it is
        // the newest.
        const std::int64_t p =
            _positionWrittenLast(length) ? CaptureCircle::Wrap(position, length) + 1 : position;
        const auto split =
            std::partition_point(_activeNotes.begin(), _activeNotes.end(),
                                 [p](const MIDI::NoteOnElement& e) { return e.time.sampleIndex < p; });
        copy.stream.activeNotes.assign(split, _activeNotes.end());
        copy.stream.activeNotes.insert(copy.stream.activeNotes.end(), _activeNotes.begin(), split);
        _slotAfterNewest(copy.stream.activeNotes);
        _filteredStream.appendFromPosition(copy.stream.filteredStream, p);
        _systemCommon.appendFromPosition(copy.other.systemCommon, p);
        _realtime.appendFromPosition(copy.other.realtime, p);
        _rawSysEx.appendFromPosition(copy.other.rawSysEx, p);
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

// A capture set whole is recorded into next, the first blocks after a state load too: its
// storage is made now. A kept one is never recorded into, and what is made for 600 seconds
// is some 13 MB.

void ElementBuffer::setLiveStreamTuple(const MIDI::LiveStreamTuple& tuple, Use use) {
    {
        const auto lock = _lockAfterWriter();
        _activeNotes = tuple.activeNotes;
        _filteredStream.assign(tuple.filteredStream);
    }
    if (use == Use::recorded)
        topUpStorage();
}

void ElementBuffer::setNonChannelMessageTuple(const MIDI::NonChannelMessageTuple& tuple) {
    {
        const auto lock = _lockAfterWriter();
        _writtenStart = -1;
        _systemCommon.assign(tuple.systemCommon);
        _realtime.assign(tuple.realtime);
        _rawSysEx.assign(tuple.rawSysEx);
    }
    topUpStorage();
}

void ElementBuffer::setStream(const MIDI::LiveStream& stream) {
    const auto lock = _lockAfterWriter();
    setLiveStreamTuple(StreamConvert::ToLiveStreamTuple(stream, _mapper));
}

void ElementBuffer::setStreamWithoutUpdate(const MIDI::LiveStream& stream) {
    setStream(stream);
}

void ElementBuffer::appendElements(const MIDI::LiveStream& stream) {
    const Hold lock = _holdNow();
    _overwrite({}, &stream, {}, {});
}

void ElementBuffer::appendOtherElements(const MIDI::NonChannelMessageTuple& tuple) {
    SysExRefs sysEx;
    for (const MIDI::RawSysExElement& element : tuple.rawSysEx)
        sysEx.push_back({element.time, &element});
    const Hold lock = _holdNow();
    _overwrite({}, nullptr, tuple, sysEx);
}

void ElementBuffer::_overwrite(const CaptureCircle::Span& span, const MIDI::LiveStream* channel,
                               const MIDI::NonChannelMessageTuple& other, const SysExRefs& sysEx) {
    // The caller holds the mutex: entering it again would be one more lock on the audio thread.
    const auto nothing = [](const auto&) {};
    if (channel != nullptr) {
        // The span goes first, so that a note-on's slot counts the other messages of its
        // sample that stay from before the block (a block of no samples left them there).
        _filteredStream.replaceSpan(span, _pairedOthers.cend(), _pairedOthers.cend(), nothing);
        const auto other = [](const MIDI::MixedElement& element) {
            return !element.message.holds<FullNote>();
        };
        // Only a time with a note-on needs the count; the pairing reads it at a time's first element.
        const MIDI::LiveStream& block = *channel;
        // The notes stored behind those others, too: the block's first note-ons of the time follow them.
        _ahead.assign(block.size(), 0);
        _aheadNotes.assign(block.size(), 0);
        for (std::size_t first = 0, last = 0; first < block.size(); first = last) {
            bool noteOn = false;
            for (last = first; last < block.size() && block[last].time == block[first].time; ++last)
                noteOn = noteOn || block[last].message.holds<NoteOn>();
            if (noteOn) {
                const std::int64_t t = block[first].time.sampleIndex;
                _ahead[first] = _filteredStream.countAt(t, other);
                _aheadNotes[first] = _filteredStream.countBehindLastAt(t, other);
            }
        }
        _mapper.appendInStreamOrder(block, &_ahead, &_aheadNotes);
        _mapper.extractContinuousStream(_pairedNotes, _pairedSlots, _pairedAhead);
        _mapper.getActiveNotes(_activeNotes);
        // The other messages go in as they came. A whole note then goes where its note-on came
        // among the messages of its start, which an earlier block may have stored.
        _pairedOthers.clear();
        for (const MIDI::MixedElement& element : block) {
            const bool noteOn = element.message.holds<NoteOn>() && element.message.get<NoteOn>().velocity > 0;
            if (!noteOn && !element.message.holds<FullNote>()) {
                _pairedOthers.push_back(element);
                _pairedOthers.back().length = -1;
            }
        }
        _filteredStream.replaceSpan({}, _pairedOthers.cbegin(), _pairedOthers.cend(), nothing);
        _pairedWhole.clear();
        for (const MIDI::ContinuousElement& note : _pairedNotes) {
            _pairedWhole.emplace_back();
            MIDI::MixedElement& element = _pairedWhole.back();
            ConvertMessage(element.message, note.message);
            element.time = note.time;
            element.length = note.length;
            element.port = note.port;
        }
        // Among the notes of its place, after those whose note-ons came before its own.
        _filteredStream.insertAtSlots(_pairedWhole, _pairedSlots, other, &_pairedAhead);
    } else {
        _filteredStream.replaceSpan(span, _pairedOthers.cend(), _pairedOthers.cend(), nothing);
    }
    _systemCommon.replaceSpan(span, other.systemCommon.begin(), other.systemCommon.end(), nothing);
    _realtime.replaceSpan(span, other.realtime.begin(), other.realtime.end(), nothing);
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
    // The payloads that go are kept for those that come, which take them over.
    _sysExBatch.clear();
    for (const SysExRef& ref : sysEx) {
        _sysExBatch.emplace_back();
        MIDI::RawSysExElement& element = _sysExBatch.back();
        element.time = ref.time;
        element.port = ref.element->port;
    }
    _rawSysEx.replaceSpan(span, _sysExBatch.end(), _sysExBatch.end(),
                          [this](MIDI::RawSysExElement& gone) { _keepSpareSysEx(gone.message); });
    for (std::size_t i = 0; i < sysEx.size(); ++i) {
        const RawSysExMessage& message = sysEx[i].element->message;
        _sysExBatch[i].message = _takeSpareSysEx(message.size());
        _sysExBatch[i].message.assign(message.begin(), message.end());
    }
    _rawSysEx.replaceSpan({}, std::make_move_iterator(_sysExBatch.begin()),
                          std::make_move_iterator(_sysExBatch.end()), [](const auto&) {});
}

void ElementBuffer::reserveBlockStorage(std::size_t events) {
    const Hold lock = _holdNow();
    // Sounding notes are few whatever the block holds.
    _activeNotes.reserve(std::min<std::size_t>(events, 2048));
    _pairedNotes.reserve(events);
    _pairedWhole.reserve(events);
    _filteredStream.reserveInserts(events);
    _pairedSlots.reserve(events);
    _pairedAhead.reserve(events);
    _pairedOthers.reserve(events);
    _ahead.reserve(events);
    _aheadNotes.reserve(events);
    // A batch of kept blocks can repeat a pitch many times before its notes are taken out.
    _mapper.reserve(64);
    _filteredStream.reserveMerges();
    _systemCommon.reserveMerges();
    _realtime.reserveMerges();
    _rawSysEx.reserveMerges();
    _spareSysEx.reserve(SpareSysExCount);
}

void ElementBuffer::topUpStorage() {
    std::size_t channel = 0;
    std::size_t systemCommon = 0;
    std::size_t realtime = 0;
    std::size_t sysEx = 0;
    {
        const auto lock = _lockAfterWriter();
        const double rate = static_cast<double>(conversionTimeSetup.sampleRate);
        const double seconds =
            rate > 0.0 ? std::min(static_cast<double>(_lengthInSamples()) / rate, LongestReservedSeconds)
                       : 0.0;
        const auto elements = [seconds](double perSecond) {
            return static_cast<std::size_t>(seconds * perSecond);
        };
        channel = _filteredStream.sparesWanted(elements(ChannelPerSecond));
        systemCommon = _systemCommon.sparesWanted(elements(SystemCommonPerSecond));
        realtime = _realtime.sparesWanted(elements(RealtimePerSecond));
        sysEx = _rawSysEx.sparesWanted(elements(SysExPerSecond));
    }
    if (channel + systemCommon + realtime + sysEx == 0)
        return;
    auto channelChunks = CaptureStore<MIDI::MixedElement>::MakeSpares(channel);
    auto systemCommonChunks = CaptureStore<MIDI::SystemCommonElement>::MakeSpares(systemCommon);
    auto realtimeChunks = CaptureStore<MIDI::RealtimeElement>::MakeSpares(realtime);
    auto sysExChunks = CaptureStore<MIDI::RawSysExElement>::MakeSpares(sysEx);
    const auto lock = _lockAfterWriter();
    _filteredStream.topUp(channelChunks);
    _systemCommon.topUp(systemCommonChunks);
    _realtime.topUp(realtimeChunks);
    _rawSysEx.topUp(sysExChunks);
}

std::size_t ElementBuffer::spareStorageBytes() const {
    const auto lock = _lockAfterWriter();
    const auto bytes = [](const auto& store, std::size_t elementSize) {
        return store.spareCount() * std::remove_reference_t<decltype(store)>::ChunkCapacity * elementSize;
    };
    return bytes(_filteredStream, sizeof(MIDI::MixedElement)) +
           bytes(_systemCommon, sizeof(MIDI::SystemCommonElement)) +
           bytes(_realtime, sizeof(MIDI::RealtimeElement)) + bytes(_rawSysEx, sizeof(MIDI::RawSysExElement));
}

void ElementBuffer::clear() {
    const auto lock = _lockAfterWriter();
    _activeNotes.clear();
    _filteredStream.clear();
    _systemCommon.clear();
    _realtime.clear();
    _rawSysEx.forEach([this](MIDI::RawSysExElement& element) { _keepSpareSysEx(element.message); });
    _rawSysEx.clear();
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
    if (position != par.getRecordPosition().sampleIndex)
        _writtenStart = -1;
    par.setRecordPosition({static_cast<std::int32_t>(position)});
    _mapper.reset();
}

} // namespace sp
