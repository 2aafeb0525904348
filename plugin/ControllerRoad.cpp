#include "midi/MessageFilters.h"
#include "plugin/Controller.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace tessolvik {

namespace {

/// The time of the block's first event: its first channel message that the block records, else
/// the earliest of its other messages, else the block's start. A note struck before the block
/// (during a pause, so never recorded) is not recorded when the block brings its end either.
std::int32_t FirstEventTime(const sp::MIDI::AllMessageTuple& block, std::int32_t blockStart) {
    for (const auto& element : block.liveStream)
        // Times wrap at 32 bits: told by their distance from the block's start.
        if (static_cast<std::int32_t>(static_cast<std::uint32_t>(element.time.sampleIndex) -
                                      static_cast<std::uint32_t>(blockStart)) >= 0)
            return element.time.sampleIndex;
    std::int32_t first = std::numeric_limits<std::int32_t>::max();
    if (!block.systemCommon.empty())
        first = std::min(first, block.systemCommon.front().time.sampleIndex);
    if (!block.realtime.empty())
        first = std::min(first, block.realtime.front().time.sampleIndex);
    if (!block.rawSysEx.empty())
        first = std::min(first, block.rawSysEx.front().time.sampleIndex);
    return first == std::numeric_limits<std::int32_t>::max() ? blockStart : first;
}

} // namespace

sp::FilterData FilterFromShowFlags(const sp::PianoRollData::Setup& show) {
    sp::FilterData filter;
    filter.notes = show.showNotes.load();
    filter.controlChange = show.showCC.load();
    filter.afterTouch = show.showAT.load();
    filter.polyAftertouch = show.showPolyAT.load();
    filter.programChange = show.showPC.load();
    filter.pitchBend = show.showPB.load();
    for (std::size_t i = 0; i < filter.channel.size(); ++i)
        filter.channel[i] = show.showChannel[i].load();
    filter.realtime = show.showRT.load();
    filter.systemCommon = show.showSC.load();
    filter.sysEx = show.showSX.load();
    return filter;
}

void Controller::prepare(const std::uint64_t& sampleRate, const std::uint64_t& blockSize) {
    (void)blockSize;
    _timeSetup.sampleRate = sampleRate;
    sp::ElementBuffer& capture = dataModel.project.currentElement.elementBuffer;
    {
        const sp::ElementBuffer::Hold lock = capture.hold();
        capture.par.timeSetup = _timeSetup;
        capture.conversionTimeSetup = _timeSetup;
    }
    // Storage for what the capture holds at this rate, before the first block.
    capture.topUpStorage();
}

void Controller::process(const sp::BusReference& input, sp::BusReference& output, std::uint64_t count) {
    (void)input;
    (void)count;
    for (std::uint64_t c = 0; c < output.channelCount; ++c) {
        const sp::BusChannel& channel = output.channels[c];
        if (channel.samples != nullptr)
            std::fill(channel.samples, channel.samples + channel.sampleCount, 0.0f);
    }
}

void Controller::processMIDIInputStream(const std::vector<sp::MIDI::RawDataElement>& input) {
    _streamAdapter.processInto(input, _pendingOutput);
}

BlockSwitches Controller::takeBlockSwitches(bool bringsMessages) {
    Model::StoredElement& capture = dataModel.project.currentElement;
    BlockSwitches switches;
    switches.clear = _clearRequest.exchange(0) != 0;
    switches.paused = capture.paused.value.load();
    switches.wakes = switches.paused && bringsMessages && capture.wait.value.load();
    if (switches.wakes) {
        // Ended here, so that the next block finds the capture recording however late this one
        // is recorded.
        capture.paused.value.exchange(false);
        capture.wait.value.exchange(false);
        dataModel.project.displayData.paused.exchange(false);
        // Their observers (buttons, host parameters) follow on the message thread.
        _post(PausedActionHop);
        _post(WaitActionHop);
    }
    switches.hostSync = dataModel.project.gridSetup.hostSync.value.load();
    switches.logOpen = dataModel.log.value.load();
    switches.selecting = capture.selectEnabled.value.load();
    switches.selectionMode = dataModel.project.displayData.setup.selectionMode.load();
    switches.logRefresh = _logRefreshRequest.exchange(0) != 0;
    switches.tap = _gridSetupViewController.takeTap();
    return switches;
}

void Controller::recordMIDIInputStream(const std::vector<sp::MIDI::RawDataElement>& input,
                                       const BlockSwitches& switches) {
    _givenSwitches = &switches;
    _streamAdapter.processWithoutPassingOn(input);
    _givenSwitches = nullptr;
}

void Controller::finishRecording() {
    sp::PlainBufferRecorder& recorder = _pianoRollViewController.recorder;
    if (!recorder.hasDeferred())
        return;
    // Ahead of readers that copy again at once, which could keep the capture from it for good.
    const sp::ElementBuffer::Hold lock = recorder.getBuffer().holdAheadOfReaders();
    // Each try now finds the lock its own and records a piece of what was kept.
    while (!recorder.tryCatchUp()) {
    }
    _pianoRollViewController.updateOverview();
}

void Controller::processMIDIOutputStream(std::vector<sp::MIDI::RawDataElement>& output) {
    if (&output != &_pendingOutput)
        output = _pendingOutput;
}

void Controller::processInto(const sp::MIDI::AllMessageTuple& block,
                             sp::MIDI::AllMessageTuple& output) const {
    // The interface declares the road const; it is the audio thread's one writer of the
    // per-block members.
    const_cast<Controller&>(*this)._processBlock(block, &output);
}

bool Controller::processWithoutOutput(const sp::MIDI::AllMessageTuple& block) const {
    const_cast<Controller&>(*this)._processBlock(block, nullptr);
    return true;
}

void Controller::_processBlock(const sp::MIDI::AllMessageTuple& block, sp::MIDI::AllMessageTuple* output) {
    Model::StoredElement& capture = dataModel.project.currentElement;
    sp::PianoRollData& display = dataModel.project.displayData;
    // Read once per block: as the caller took them when the host processed it, else now.
    _switches = _givenSwitches != nullptr ? *_givenSwitches : takeBlockSwitches(!block.empty());
    const BlockSwitches& switches = _switches;
    const auto blockStart = static_cast<std::int32_t>(_elapsedSamples);
    // Notes a flush closes end where this block begins, not at the capture's time 0.
    flushMIDIController.flushTime = {blockStart};

    // A start of host playback empties the capture before this block is recorded.
    const bool playing = _hostTransport.isPlaying.value.load();
    const bool playbackStarts = switches.hostSync && _previousPlaying == 0 && playing;
    _previousPlaying = playing ? 1 : 0;

    _pianoRollViewController.timeRange = {blockStart, static_cast<std::int32_t>(_blockLength)};

    _gridSetupViewController.advanceBySamples(static_cast<unsigned long>(_timeSetup.sampleRate),
                                              static_cast<unsigned long>(_blockLength), switches.tap);

    if (switches.clear || playbackStarts) {
        // A note struck in this block belongs to the capture that restarts with it.
        flushMIDIController.flushStruckBefore();
        _pianoRollViewController.clear({0});
    }

    bool tookPausedPath = false;
    bool record = !switches.paused;
    if (switches.wakes) {
        // Recording this block puts the first element it records at the start of the capture.
        _pianoRollViewController.clear({blockStart - FirstEventTime(block, blockStart)});
        record = true;
    } else if (switches.paused) {
        const bool pauses = _wasPaused == 0;
        if (pauses) {
            // Its own releases were paired already: the notes they end close with the others.
            flushMIDIController.flushBlockFromItsStart(block.liveStream);
            // As the switch is now: a pause ended since this block came shows no longer. Looked at
            // again after the store, since a resume meanwhile clears the flag before this store.
            display.paused.exchange(capture.paused.value.load());
            if (!capture.paused.value.load())
                display.paused.exchange(false);
        }
        // The overview takes the pause from the main roll here.
        _pianoRollViewController.updateOverview();
        if (pauses) {
            // Each roll is told to redraw once it knows it is paused (the overview just above), by
            // its own flag: the main view may have cleared its flag before the overview copied it.
            _pianoRollViewController.repaint();
        }
        tookPausedPath = true;
    }

    if (record) {
        _pianoRollViewController.processConst(block);
        if (switches.logOpen)
            _logController(block);
    }

    if ((switches.selecting ? 1 : 0) != _previousSelection || switches.logRefresh) {
        display.dirty.exchange(true);
        _logController(_emptyBlock);
        _requestLog(DueLogLabel);
    }
    _wasPaused = tookPausedPath ? 1 : 0;
    _previousSelection = switches.selecting ? 1 : 0;

    const sp::FilterData filter = FilterFromShowFlags(display.setup);
    _outputFilter = filter;
    if (output == nullptr)
        return;
    sp::FilterLiveStream(filter, block.liveStream, output->liveStream);
    sp::FilterSystemCommonStream(filter, block.systemCommon, output->systemCommon);
    sp::FilterRealtimeStream(filter, block.realtime, output->realtime);
    sp::FilterRawSysExStream(filter, block.rawSysEx, output->rawSysEx);
}

void Controller::_flushBody(const sp::MIDI::LiveStream& closed) const {
    _pianoRollViewController.processConst(closed);
    _logController(_emptyBlock);
}

void Controller::_logController(const sp::MIDI::AllMessageTuple& block) const {
    if (!_switches.selectionMode) {
        // Asked once: the label keeps showing it until text is asked for again.
        if (!_placeholderRequested) {
            _placeholderRequested = true;
            _requestLog(DueLogPlaceholder);
        }
        return;
    }
    if (!_switches.logOpen)
        return;
    _placeholderRequested = false;
    _requestLog(static_cast<std::uint8_t>(DueLogText | (block.empty() ? 0 : DueLogLabel)));
}

void Controller::_requestLog(std::uint8_t due) const {
    std::uint8_t current = _logDue.load();
    for (;;) {
        auto next = static_cast<std::uint8_t>(current | due);
        // The later of text and placeholder wins.
        if ((due & DueLogText) != 0)
            next = static_cast<std::uint8_t>(next & ~DueLogPlaceholder);
        if ((due & DueLogPlaceholder) != 0)
            next = static_cast<std::uint8_t>(next & ~DueLogText);
        if (_logDue.compare_exchange_weak(current, next))
            break;
    }
    // Marked before the look: a window that shows meanwhile finds it, or this post is made.
    if (_windowShown.load())
        _post(LogHop);
}

} // namespace tessolvik
