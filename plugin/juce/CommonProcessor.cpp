#include "plugin/juce/CommonProcessor.h"

#include "plugin/HostParameters.h"
#include "plugin/StateDocument.h"
#include "plugin/StateText.h"
#include "plugin/juce/CommonProcessorEditor.h"
#include "ui/juce/MessageThread.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {
// Reserved at prepare; a busier block grows them once.
constexpr std::size_t ReservedEvents = 2048;
constexpr std::size_t ReservedMIDIBytes = 64 * 1024;
// A MidiBuffer event's header: its sample position (32 bits) and its size (16 bits).
constexpr std::ptrdiff_t HeaderBytes = sizeof(std::int32_t) + sizeof(std::uint16_t);
// Blocks the audio thread can hand over before the road thread takes them: some seconds of
// dense MIDI (a 64-event block of 64 samples takes about 0.5 kB).
constexpr std::size_t HandOverBytes = 4 * 1024 * 1024;
// While blocks come back to back with something in each (MIDI in every block, or an editor that
// follows every block), the road thread looks for them every 2 ms rather than have the audio
// thread wake it for each; after 50 ms without one, longer than a host's longest blocks, it sleeps
// until the next. A block that comes after time left out wakes it, and it sleeps once it has been
// recorded.
constexpr std::chrono::milliseconds RoadPeriod{2};
constexpr int RoadStreamIdlePeriods = 25;
// How far a playing host's position may lie from where its tempo takes it and still go on: hosts
// round it to ticks of their own (some to a 960th of a beat). A jump or a loop moves it further.
constexpr double PositionRounding = 1.0 / 256.0;
// The longest empty block that stands in for lost blocks and for blocks left out, well inside a
// sample index.
constexpr std::uint64_t LongestGapBlock = std::uint64_t{1} << 24;

/// The switches that stay from block to block, as the road reads them.
bool SameLastingSwitches(const tessolvik::BlockSwitches& a, const tessolvik::BlockSwitches& b) {
    return a.paused == b.paused && a.hostSync == b.hostSync && a.logOpen == b.logOpen &&
           a.selecting == b.selecting && a.selectionMode == b.selectionMode;
}

bool TakesRequests(const tessolvik::BlockSwitches& switches) {
    return switches.clear || switches.wakes || switches.logRefresh || switches.tap;
}

/// The switches a block leaves in force for the blocks after it: what it took is gone, and a block
/// that woke the capture found it paused but recorded, and left it recording.
tessolvik::BlockSwitches LeftInForce(tessolvik::BlockSwitches switches) {
    switches.paused = switches.paused && !switches.wakes;
    switches.clear = switches.wakes = switches.logRefresh = switches.tap = false;
    return switches;
}

/// Whether the block's play head goes on from the last one handed over as a host's does while
/// nothing changes: the same play state, tempo and signature, the position moved by the samples
/// between them at that tempo (not at all while stopped), within a host's rounding. The bar count
/// goes with the position, which the road publishes as the block gave it.
bool ContinuesPlayHead(const tessolvik::BlockQueue::Header& last, const tessolvik::BlockQueue::Header& block,
                       double sampleRate) {
    if (last.hasTransport != block.hasTransport)
        return false;
    if (!block.hasTransport)
        return true;
    const sp::HostPlayHeadState& x = last.transport;
    const sp::HostPlayHeadState& y = block.transport;
    if (x.bpm != y.bpm || x.isPlaying != y.isPlaying ||
        x.timeSignatureNumerator != y.timeSignatureNumerator ||
        x.ppqPosition.has_value() != y.ppqPosition.has_value())
        return false;
    if (!y.ppqPosition)
        return true;
    double expected = *x.ppqPosition;
    if (x.isPlaying.value_or(false)) {
        if (!x.bpm || !(sampleRate > 0.0))
            return *x.ppqPosition == *y.ppqPosition;
        expected += static_cast<double>(block.elapsed - last.elapsed) / sampleRate * *x.bpm / 60.0;
    }
    return std::abs(*y.ppqPosition - expected) <= PositionRounding;
}
} // namespace

// Load, save and the processor's end exclude each other under the mutex. Recursive, so that
// a host asking for the state while a load notifies it finds the lock its own.
struct CommonProcessor::StateHandOver {
    /// The text as the host gave it, read once.
    struct Pending {
        std::string text;
        nlohmann::json document;
    };

    std::recursive_mutex mutex;
    /// Null once the processor is going.
    CommonProcessor* processor = nullptr;
    std::optional<Pending> pending;

    void loadPending() {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (processor == nullptr || !pending)
            return;
        const nlohmann::json document = std::move(pending->document);
        pending.reset();
        processor->load(document);
    }
};

CommonProcessor::CommonProcessor()
    : AudioProcessor(BusesProperties().withOutput("Stereo Out", juce::AudioChannelSet::stereo(), true)),
      _state(std::make_shared<StateHandOver>()),
      _blocks(HandOverBytes),
      _roadThread(RoadPeriod, RoadStreamIdlePeriods, [this] {
          // Its notifications reach the message thread as flags, as the audio thread's would.
          AbstractUI::MarkRealTimeThread();
          return recordHandedOver();
      }) {
    tessolvik::ConnectToJuce(_controller, _messageThread);
    // Each parameter starts at, and defaults to, what its switch does: every kind and channel
    // shown and passed on, so a host that restores the defaults turns no filter off.
    for (const auto& parameter : tessolvik::HostParameters)
        if (const std::atomic<bool>* shown = tessolvik::ShowFlag(_controller.dataModel, parameter))
            tessolvik::BoundValue(_controller.dataModel, parameter).value.store(shown->load());
    sp::PluginParameterBuilder builder(*this, _parameters);
    for (const auto& parameter : tessolvik::HostParameters) {
        auto& value = tessolvik::BoundValue(_controller.dataModel, parameter);
        builder.addAtomicBool(value.value, value.action, parameter.name, parameter.name);
    }
    load(tessolvik::StateText::Parse(_controller.saveToJSONString()));
    // No window shows until an editor's does.
    _controller.setWindowShown(false);
    _state->processor = this;
    _roadThread.start();
}

CommonProcessor::~CommonProcessor() {
    _roadThread.stop();
    std::lock_guard<std::recursive_mutex> lock(_state->mutex);
    _state->processor = nullptr;
    _state->pending.reset();
}

void CommonProcessor::load(const nlohmann::json& document) {
    // The blocks before the load are recorded before it replaces the capture.
    catchUp();
    auto& model = _controller.dataModel;
    tessolvik::StateDocument::Load(model, document);
    // The switches take the show flags the load left, whole or not; what the host changed since
    // it set the state goes over them; and the host is told.
    tessolvik::SwitchesTakeShowFlags(model);
    _parameters.releaseAll();
    _parameters.settleAll();
}

const juce::String CommonProcessor::getName() const {
    return "tessolvik";
}

void CommonProcessor::prepareToPlay(double sampleRate, int samplesPerBlock) {
    {
        // The blocks of the old rate are recorded at it.
        std::lock_guard<std::recursive_mutex> road(_roadMutex);
        catchUp();
        // A rate that is no whole number of samples per second leaves the previous one.
        if (std::isfinite(sampleRate) && sampleRate >= 1.0 &&
            sampleRate < static_cast<double>(std::numeric_limits<std::int32_t>::max()))
            _controller.prepare(static_cast<std::uint64_t>(sampleRate),
                                static_cast<std::uint64_t>(std::max(samplesPerBlock, 0)));
        _roadIn.reserve(ReservedEvents);
        _roadBytes.reserve(ReservedMIDIBytes);
    }
    // Well past the end of a tap sequence, whose blocks are handed over while it may run.
    const auto& taps = _controller.getGridSetupViewController().tapTempo;
    _tapSequenceSamples =
        std::isfinite(sampleRate) && sampleRate > 0.0 && sampleRate < 1.0e7
            ? static_cast<std::uint64_t>(2.0 * static_cast<double>(taps.timeout) * sampleRate)
            : 0;
    _sampleRate = sampleRate;

    _in.reserve(ReservedEvents);
    _passed.reserve(ReservedEvents);
    const auto channels = static_cast<std::size_t>(std::max(getTotalNumOutputChannels(), 2));
    _inputChannels.reserve(channels);
    _outputChannels.reserve(channels);
    _now.ensureSize(ReservedMIDIBytes);
    _output.reserve(ReservedMIDIBytes);
}

void CommonProcessor::releaseResources() {}

void CommonProcessor::processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) {
    const std::int32_t length = std::max(audio.getNumSamples(), 0);
    // Sample times are 32 bits and wrap, as the capture's do.
    const auto blockStart = static_cast<std::uint32_t>(_elapsed);
    // From now on this thread leaves its work for the message thread as flags, which a timer
    // there serves: the host's parameter changes that come before its next blocks included.
    AbstractUI::MarkRealTimeThread();

    tessolvik::BlockQueue::Header header;
    header.elapsed = _elapsed;
    header.length = length;
    readTransport(header);
    _in.stamp(midi.data.begin(), midi.data.end(), blockStart, length);
    passOn();
    // Taken as the block is processed, so that a switch set after it acts on the next one
    // however late the road records this one.
    header.switches = _controller.takeBlockSwitches(_passing.parsedMoreThanReleases());
    // The road thread stamps the same bytes for itself.
    handOver(header, midi);
    silenceAudio(audio);
    writeOutput(midi, blockStart, length);
    _elapsed += static_cast<std::uint64_t>(length);
    _processedUntil.store(_elapsed, std::memory_order_release);
}

bool CommonProcessor::bringsOnlyTime(const tessolvik::BlockQueue::Header& header,
                                     std::size_t midiBytes) const {
    // Events a host placed past an earlier block's end come due in a block of no bytes.
    if (midiBytes > 0 || !_in.elements.empty() || !_in.carried.empty() || !_lastHandedOver ||
        TakesRequests(header.switches))
        return false;
    if (!SameLastingSwitches(header.switches, LeftInForce(_lastHandedOver->switches)) ||
        !ContinuesPlayHead(*_lastHandedOver, header, _sampleRate))
        return false;
    // A window that shows follows the time; a tap tempo counts it block by block.
    return _editors.shown.load() == 0 && header.elapsed >= _tapCountedUntil;
}

void CommonProcessor::handOver(tessolvik::BlockQueue::Header& header, const juce::MidiBuffer& midi) {
    const auto bytes = static_cast<std::size_t>(midi.data.size());
    // Also into the first block of an offline render, which a Clear lost just before acts on.
    header.switches.clear |= _takenByLost.clear;
    header.switches.wakes |= _takenByLost.wakes;
    header.switches.logRefresh |= _takenByLost.logRefresh;
    header.switches.tap |= _takenByLost.tap;
    if (header.switches.tap)
        _tapCountedUntil = header.elapsed + static_cast<std::uint64_t>(header.length) + _tapSequenceSamples;
    if (!isNonRealtime()) {
        if (bringsOnlyTime(header, bytes)) {
            leaveOut(header);
            return;
        }
        _handedOverBlocks.fetch_add(1, std::memory_order_relaxed);
        header.gapStoresPosition = _gap.storesPosition;
        header.gapPosition = _gap.position;
        if (_blocks.push(header, midi.data.begin(), bytes)) {
            _takenByLost = {};
            handedOver(header);
        } else {
            _takenByLost = header.switches;
            _lastHandedOver.reset();
            leaveOut(header);
        }
        _roadThread.wake();
        return;
    }
    _takenByLost = {};
    _handedOverBlocks.fetch_add(1, std::memory_order_relaxed);
    header.gapStoresPosition = _gap.storesPosition;
    header.gapPosition = _gap.position;
    handedOver(header);
    if (!_blocks.couldEverHold(bytes)) {
        recordTooLarge(header, midi);
        return;
    }
    // Offline nothing may be lost: a render that outruns the road waits for room, recording
    // what it can itself.
    while (!_blocks.hasRoomFor(bytes)) {
        if (!tryRecordHere()) {
            _roadThread.wake();
            std::this_thread::yield();
        }
    }
    _blocks.push(header, midi.data.begin(), bytes);
    if (!tryRecordHere())
        _roadThread.wake();
}

void CommonProcessor::leaveOut(const tessolvik::BlockQueue::Header& header) {
    if (!header.hasTransport)
        return;
    const auto position = sp::StoredPosition(header.transport);
    // Readers are told only of a new position: a host that stops, or gives none, costs nothing.
    if (!position || (_gap.storesPosition && _gap.position == position->word()))
        return;
    _gap.storesPosition = true;
    _gap.position = position->word();
    _gap.positionUntil = header.elapsed + static_cast<std::uint64_t>(header.length);
    _gapRecord.write(_gap);
}

void CommonProcessor::handedOver(tessolvik::BlockQueue::Header& header) {
    _lastHandedOver = header;
    const std::uint64_t end = header.elapsed + static_cast<std::uint64_t>(header.length);
    // Readers told of a position learn that its gap has closed; a gap that gave none reads the
    // same to them whatever its start, so blocks that bring something follow each other at no
    // cost.
    const bool told = _gap.storesPosition;
    _gap = Gap{end, false, 0, end};
    if (told)
        _gapRecord.write(_gap);
}

void CommonProcessor::GapRecord::write(const Gap& gap) {
    // An odd version while the fields change: a reader that saw it, or saw the version move,
    // reads again.
    const std::uint32_t version = _version.load(std::memory_order_relaxed);
    _version.store(version + 1);
    _from.store(gap.from);
    _storesPosition.store(gap.storesPosition);
    _position.store(gap.position);
    _positionUntil.store(gap.positionUntil);
    _version.store(version + 2);
}

CommonProcessor::Gap CommonProcessor::GapRecord::read() const {
    Gap gap;
    for (;;) {
        const std::uint32_t version = _version.load();
        gap.from = _from.load();
        gap.storesPosition = _storesPosition.load();
        gap.position = _position.load();
        gap.positionUntil = _positionUntil.load();
        if ((version & 1u) == 0 && _version.load() == version)
            return gap;
        std::this_thread::yield();
    }
}

void CommonProcessor::recordTooLarge(const tessolvik::BlockQueue::Header& header,
                                     const juce::MidiBuffer& midi) {
    // Waiting and allocating are allowed offline; the ring's blocks go first.
    std::lock_guard<std::recursive_mutex> road(_roadMutex);
    recordUntil(_blocks.writePosition());
    if (_recording) {
        // This thread records already (a block processed from within a notification of the
        // road): the block is lost, and what it took goes with the next one.
        _blocks.countLost();
        _takenByLost = header.switches;
        _lastHandedOver.reset();
        return;
    }
    _recording = true;
    _roadBytes.assign(midi.data.begin(), midi.data.end());
    record(header);
    _controller.finishRecording();
    _recording = false;
}

tessolvik::RecordingThread::Found CommonProcessor::recordHandedOver() {
    using Found = tessolvik::RecordingThread::Found;
    // The time too when a window showed: it shows the capture as the host's time leaves it.
    const bool timeWanted = _timeWanted.exchange(false);
    // The look a thread takes before it sleeps mostly finds nothing, and then takes no lock.
    if (!timeWanted && _blocks.heldBytes() == 0)
        return Found::Nothing;
    const std::uint64_t processed = timeWanted ? _processedUntil.load(std::memory_order_acquire) : 0;
    const bool handedOver = _blocks.heldBytes() > 0;
    const std::uint64_t until = _blocks.writePosition();
    _waitingForRoad.fetch_add(1);
    std::lock_guard<std::recursive_mutex> road(_roadMutex);
    _waitingForRoad.fetch_sub(1);
    _backToBack = false;
    recordUntil(until, processed);
    if (!handedOver)
        return timeWanted ? Found::Work : Found::Nothing;
    return _backToBack ? Found::Stream : Found::Work;
}

bool CommonProcessor::tryRecordHere() {
    if (_waitingForRoad.load() > 0)
        return false;
    std::unique_lock<std::recursive_mutex> road(_roadMutex, std::try_to_lock);
    if (!road.owns_lock())
        return false;
    recordUntil(_blocks.writePosition());
    return true;
}

void CommonProcessor::catchUp() {
    // Bounded by what was handed over before the call, so that a save during an offline render
    // does not chase the render to its end. The time first: every block handed over before it
    // was counted lies before the write position read after it.
    const std::uint64_t processed = _processedUntil.load(std::memory_order_acquire);
    const std::uint64_t until = _blocks.writePosition();
    _waitingForRoad.fetch_add(1);
    std::lock_guard<std::recursive_mutex> road(_roadMutex);
    _waitingForRoad.fetch_sub(1);
    recordUntil(until, processed);
}

void CommonProcessor::recordUntil(std::uint64_t until, std::uint64_t timeUntil) {
    if (_recording)
        return;
    _recording = true;
    while (_blocks.pop(_roadHeader, _roadBytes, until))
        record(_roadHeader);
    if (timeUntil > _roadElapsed)
        recordLeftOut(timeUntil);
    // Off the audio thread, the road can wait for a reader to let go of the capture.
    _controller.finishRecording();
    _recording = false;
}

void CommonProcessor::recordTime(std::uint64_t until) {
    // Blocks that brought only time, and blocks the audio thread could not hand over, took their
    // time all the same: empty blocks of that length stand in for them, so that what follows
    // lies where it was played. The first found the switches as the block before them; a lost
    // block's requests went with the next block that got in.
    const tessolvik::BlockSwitches gapSwitches = LeftInForce(_roadSwitches);
    while (until > _roadElapsed) {
        const std::uint64_t gap = std::min<std::uint64_t>(until - _roadElapsed, LongestGapBlock);
        _controller.setElapsedTime(_roadElapsed);
        _controller.setMIDIFrameSize(gap);
        _roadIn.stamp(nullptr, nullptr, static_cast<std::uint32_t>(_roadElapsed),
                      static_cast<std::int32_t>(gap));
        _controller.recordMIDIInputStream(_roadIn.elements, gapSwitches);
        _roadElapsed += gap;
    }
}

void CommonProcessor::recordLeftOut(std::uint64_t until) {
    // In the gap where the road stands (no block handed over since it began lies ahead of the
    // road), the time is recorded at least to the block that gave the gap's last position, and
    // that position is published. Otherwise the block that closes the gap is in the ring, and
    // brings its position when it is recorded.
    const Gap gap = _gapRecord.read();
    if (gap.from > _roadElapsed) {
        recordTime(until);
        return;
    }
    recordTime(std::max(until, gap.positionUntil));
    if (gap.storesPosition)
        sp::PublishPosition(_controller.getMutableHostTransport(),
                            sp::HostTransport::Position::FromWord(gap.position));
}

void CommonProcessor::record(const tessolvik::BlockQueue::Header& header) {
    recordTime(header.elapsed);
    // The blocks left out before it published their positions as they were played.
    if (header.gapStoresPosition)
        sp::PublishPosition(_controller.getMutableHostTransport(),
                            sp::HostTransport::Position::FromWord(header.gapPosition));
    _roadElapsed = header.elapsed + static_cast<std::uint64_t>(std::max(header.length, 0));
    _backToBack = _backToBack || header.elapsed == _lastBlockEnd;
    _lastBlockEnd = _roadElapsed;
    if (header.hasTransport)
        sp::PublishHostTransport(_controller.getMutableHostTransport(), header.transport);
    _controller.setElapsedTime(header.elapsed);
    _controller.setMIDIFrameSize(static_cast<std::uint64_t>(header.length));
    _roadIn.stamp(_roadBytes.data(), _roadBytes.data() + _roadBytes.size(),
                  static_cast<std::uint32_t>(header.elapsed), header.length);
    _controller.recordMIDIInputStream(_roadIn.elements, header.switches);
    _roadSwitches = header.switches;
}

void CommonProcessor::readTransport(tessolvik::BlockQueue::Header& header) {
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return;
    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return;
    header.hasTransport = true;
    sp::HostPlayHeadState& state = header.transport;
    if (const auto bpm = position->getBpm())
        state.bpm = *bpm;
    state.isPlaying = position->getIsPlaying();
    if (const auto barCount = position->getBarCount())
        state.barCount = *barCount;
    if (const auto ppq = position->getPpqPosition())
        state.ppqPosition = *ppq;
    if (const auto signature = position->getTimeSignature())
        state.timeSignatureNumerator = signature->numerator;
}

namespace {

/// Where an element lies from the block's start, negative before it.
std::int32_t OffsetIn(const sp::MIDI::RawDataElement& element, std::uint32_t blockStart) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(element.time.sampleIndex) - blockStart);
}

} // namespace

void CommonProcessor::Stamped::reserve(std::size_t count) {
    elements.reserve(count);
    carried.reserve(count);
    merged.reserve(count);
    spare.reserve(count);
    while (elements.size() + spare.size() + carried.size() < count)
        spare.emplace_back();
}

sp::MIDI::RawDataElement& CommonProcessor::Stamped::add(std::vector<sp::MIDI::RawDataElement>& to) {
    if (spare.empty()) {
        to.emplace_back();
    } else {
        to.push_back(std::move(spare.back()));
        spare.pop_back();
    }
    return to.back();
}

void CommonProcessor::Stamped::stamp(const std::uint8_t* begin, const std::uint8_t* end,
                                     std::uint32_t blockStart, std::int32_t length) {
    // Read in the buffer's own layout (the time, the size, the bytes), as its iterator reads it
    // but without a call per step. Counted as they are read, never by getNumEvents: JUCE sums an
    // event's size with its header in 16 bits there, which wraps for a SysEx of 65,530 bytes and
    // more into a wrong count or a walk that never ends.
    const std::uint8_t* at = begin;
    std::size_t count = 0;
    while (end - at >= HeaderBytes) {
        const auto sample = juce::readUnaligned<juce::int32>(at);
        const std::uint8_t* const bytes = at + HeaderBytes;
        // An event that runs past the buffer, or leaves less than a header behind it, ends the
        // reading: the next step would leave the buffer.
        const std::uint8_t* const next = bytes + juce::readUnaligned<juce::uint16>(at + sizeof(juce::int32));
        if (next > end || (next != end && end - next < HeaderBytes))
            break;
        // A call of no samples keeps what it holds: the recorder puts it at the call's start.
        const bool past = length > 0 && sample >= length;
        if (!past && count == elements.size())
            add(elements);
        auto& element = past ? add(carried) : elements[count++];
        sp::AssignBytes(element.rawData, bytes, static_cast<std::size_t>(next - bytes));
        // A call of no samples has one place for what it brings, whatever offset the host gave:
        // its only sample, where the next block's own events come after it.
        const std::int32_t offset = length > 0 ? sample : 0;
        element.time.sampleIndex = static_cast<std::int32_t>(blockStart + static_cast<std::uint32_t>(offset));
        element.port = 0;
        if (past) {
            // Past the end, it waits for its block behind the events carried to its time before.
            const auto place = std::upper_bound(carried.begin(), carried.end() - 1, element,
                                                [&](const auto& a, const auto& b) {
                                                    return OffsetIn(a, blockStart) < OffsetIn(b, blockStart);
                                                });
            std::rotate(place, carried.end() - 1, carried.end());
        }
        at = next;
    }
    while (elements.size() > count) {
        spare.push_back(std::move(elements.back()));
        elements.pop_back();
    }
    if (!carried.empty())
        bringDue(blockStart, length);
}

void CommonProcessor::Stamped::bringDue(std::uint32_t blockStart, std::int32_t length) {
    // The carried events are in time order among themselves, and so are the block's own (the
    // host's buffer keeps them so): a merge, carried first at one time, as they pass.
    const auto due = [&](const sp::MIDI::RawDataElement& e) { return OffsetIn(e, blockStart) < length; };
    merged.clear();
    std::size_t own = 0;
    std::size_t kept = 0;
    for (std::size_t c = 0; c < carried.size(); ++c) {
        if (!due(carried[c])) {
            if (kept != c)
                std::swap(carried[kept], carried[c]);
            ++kept;
            continue;
        }
        const std::int32_t offset = OffsetIn(carried[c], blockStart);
        while (own < elements.size() && OffsetIn(elements[own], blockStart) < offset)
            merged.push_back(std::move(elements[own++]));
        merged.push_back(std::move(carried[c]));
    }
    if (merged.empty())
        return;
    while (own < elements.size())
        merged.push_back(std::move(elements[own++]));
    // What is left behind are the husks of moved elements; their storage moved with them.
    carried.resize(kept);
    elements.clear();
    elements.swap(merged);
}

void CommonProcessor::passOn() {
    // The flags as the user left them now, as the road would read them for this block.
    const sp::FilterData filter =
        tessolvik::FilterFromShowFlags(_controller.dataModel.project.displayData.setup);
    _passing.passOn(_in.elements, filter, _passed);
}

void CommonProcessor::silenceAudio(juce::AudioBuffer<float>& audio) {
    const int channels = audio.getNumChannels();
    const int length = audio.getNumSamples();
    if (channels <= 0 || length <= 0)
        return;
    _inputChannels.clear();
    _outputChannels.clear();
    for (int c = 0; c < channels; ++c) {
        float* samples = audio.getWritePointer(c);
        _inputChannels.push_back({static_cast<std::uint64_t>(length), samples});
        _outputChannels.push_back({static_cast<std::uint64_t>(length), samples});
    }
    const sp::BusReference input{_inputChannels.size(), _inputChannels.data()};
    sp::BusReference output{_outputChannels.size(), _outputChannels.data()};
    _controller.process(input, output, static_cast<std::uint64_t>(length));
}

void CommonProcessor::writeOutput(juce::MidiBuffer& midi, std::uint32_t blockStart, std::int32_t length) {
    // Read where it lies: a copy of every event's bytes would cost more than the writing.
    _output.write(_passed, blockStart, length, _now);
    // The host gets our reserved buffer; its own becomes next block's.
    midi.swapWith(_now);
    _now.ensureSize(ReservedMIDIBytes);
}

double CommonProcessor::getTailLengthSeconds() const {
    return 0.0;
}

bool CommonProcessor::acceptsMidi() const {
    return true;
}

bool CommonProcessor::producesMidi() const {
    return true;
}

bool CommonProcessor::isMidiEffect() const {
    return true;
}

juce::AudioProcessorEditor* CommonProcessor::createEditor() {
    // It costs nothing until its window shows.
    return new CommonProcessorEditor(*this, _controller, [this](bool shown) { editorShown(shown); });
}

void CommonProcessor::editorShown(bool shown) {
    if (!shown) {
        if (_editors.shown.fetch_sub(1) == 1)
            _controller.setWindowShown(false);
        return;
    }
    // From now on every block is handed over; the time that went by without one is recorded
    // first, by the road thread, so that the window never waits for a backlog.
    _editors.shown.fetch_add(1);
    _timeWanted.store(true);
    _roadThread.wake();
    _controller.setWindowShown(true);
}

bool CommonProcessor::hasEditor() const {
    return true;
}

int CommonProcessor::getNumPrograms() {
    return 1;
}

int CommonProcessor::getCurrentProgram() {
    return 0;
}

void CommonProcessor::setCurrentProgram(int) {}

const juce::String CommonProcessor::getProgramName(int) {
    return {};
}

void CommonProcessor::changeProgramName(int, const juce::String&) {}

void CommonProcessor::getStateInformation(juce::MemoryBlock& destination) {
    catchUp();
    std::lock_guard<std::recursive_mutex> lock(_state->mutex);
    const std::string text = _state->pending ? _state->pending->text : _controller.saveToJSONString();
    destination.replaceAll(text.data(), text.size());
}

void CommonProcessor::setStateInformation(const void* data, int sizeInBytes) {
    if (data == nullptr || sizeInBytes <= 0)
        return;
    std::string text(static_cast<const char*>(data), static_cast<std::size_t>(sizeInBytes));
    // Read once, by the reader that loads it. Bytes that are no JSON object would load nothing:
    // the current state stays, and a save does not hand them back.
    nlohmann::json document;
    try {
        document = tessolvik::StateText::Parse(text);
    } catch (const std::exception&) {
        return;
    }
    if (!document.is_object())
        return;
    {
        // With the text it goes with, so that a load of an earlier text lets go of no parameter
        // this one holds.
        std::lock_guard<std::recursive_mutex> lock(_state->mutex);
        // A host reads the parameters as soon as this returns, before the load has run: they give
        // what the load will leave, also where a fault stops it early, and hold it until then
        // whatever the switches echo meanwhile of what came before.
        const auto switches =
            tessolvik::StateDocument::HostSwitchesAfterLoad(_controller.dataModel, document);
        for (const auto& parameter : tessolvik::HostParameters)
            _parameters.hold(parameter.index, switches[parameter.index]);
        _state->pending = StateHandOver::Pending{std::move(text), std::move(document)};
    }
    juce::MessageManager::callAsync([state = _state] { state->loadPending(); });
}

bool CommonProcessor::isBusesLayoutSupported(const BusesLayout&) const {
    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() {
    return new CommonProcessor();
}
