#include "midi/MIDIElementStreamAdapter.h"

#include <algorithm>

namespace sp {

namespace {

template <typename T>
void runStage(const IUnaryFunctor<T>& stage, const IUnaryFunctorInto<T>* stageInto, const T& input,
              T& output) {
    if (stageInto != nullptr)
        stageInto->processInto(input, output);
    else
        output = stage.processConst(input);
}

} // namespace

MIDIElementStreamAdapter::MIDIElementStreamAdapter(LiveFunctor* liveFunctor)
    : _liveFunctor(liveFunctor),
      _liveFunctorInto(dynamic_cast<const IUnaryFunctorInto<MIDI::LiveStream>*>(liveFunctor)) {}

MIDIElementStreamAdapter::MIDIElementStreamAdapter(AllFunctor* allFunctor)
    : _allFunctor(allFunctor),
      _allFunctorInto(dynamic_cast<const IUnaryFunctorInto<MIDI::AllMessageTuple>*>(allFunctor)),
      _outputFilter(dynamic_cast<const IMIDIOutputFilter*>(allFunctor)) {}

void MIDIElementStreamAdapter::processInto(const RawStream& raw, RawStream& out) const {
    if (_outputFilter != nullptr) {
        processWithoutPassingOn(raw);
        _passOn(raw, _outputFilter->outputFilter(), out);
    } else if (_allFunctor != nullptr) {
        _streamIO.convertAllInputStream(raw, _allInput);
        runStage(*_allFunctor, _allFunctorInto, _allInput, _allOutput);
        _streamIO.convertAllOutputStream(_allOutput, out);
    } else if (_liveFunctor != nullptr) {
        _streamIO.convertInputStream(raw, _liveInput);
        // This mode passes on channel messages only; the others must not pile up in
        // the converter from block to block.
        MessageConverter& converter = _streamIO.getConverter();
        converter.clearSystemCommonStream();
        converter.clearRealtimeStream();
        converter.clearRawSysExStream();
        runStage(*_liveFunctor, _liveFunctorInto, _liveInput, _liveOutput);
        _streamIO.convertOutputStream(_liveOutput, out);
    } else {
        out = raw;
    }
}

void MIDIElementStreamAdapter::passOn(const RawStream& raw, const FilterData& filter, RawStream& out) const {
    _streamIO.parseAllInputStream(raw, _allInput, _parsed, _parsedCounts);
    _passOn(raw, filter, out);
}

bool MIDIElementStreamAdapter::parsedMoreThanReleases() const {
    if (!_allInput.systemCommon.empty() || !_allInput.realtime.empty() || !_allInput.rawSysEx.empty())
        return true;
    return std::any_of(_parsed.begin(), _parsed.end(), [](const MIDI::DiscreteElement& element) {
        const DiscreteMessageVariant& message = element.message;
        const bool release =
            message.holds<NoteOff>() || (message.holds<NoteOn>() && message.get<NoteOn>().velocity == 0);
        return !release;
    });
}

void MIDIElementStreamAdapter::processWithoutPassingOn(const RawStream& raw) const {
    _streamIO.convertAllInputStream(raw, _allInput, _parsed, _parsedCounts);
    if (_allFunctor == nullptr)
        return;
    // The stage's filtered copy of the block would be written only to go unread.
    if (_outputFilter == nullptr || !_outputFilter->processWithoutOutput(_allInput))
        runStage(*_allFunctor, _allFunctorInto, _allInput, _allOutput);
}

void MIDIElementStreamAdapter::_passOn(const RawStream& raw, const FilterData& filter, RawStream& out) const {
    MessageConverter& converter = _streamIO.getConverter();
    // The parser makes only messages of the six kinds on channels 1 to 16: with every one of them
    // let through, as a monitor's is by default, no channel message needs asking.
    bool allChannelMessages = filter.notes && filter.controlChange && filter.afterTouch &&
                              filter.polyAftertouch && filter.programChange && filter.pitchBend;
    for (const bool on : filter.channel)
        allChannelMessages = allChannelMessages && on;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const StreamIO::ParsedCounts& from = _parsedCounts[i];
        const StreamIO::ParsedCounts& to = _parsedCounts[i + 1];
        const std::size_t brought = (to.channel - from.channel) + (to.systemCommon - from.systemCommon) +
                                    (to.realtime - from.realtime) + (to.sysEx - from.sysEx);
        // An element that is its one message goes on as it came; anything else as the
        // messages it completed, each whole, since the message before a running status
        // may be held back and a host takes one message per event.
        if (brought == 1 && IsCompleteMIDIMessage(raw[i].rawData)) {
            const bool passes =
                to.channel != from.channel
                    ? allChannelMessages || PassesFilter(filter, _parsed[from.channel].message)
                : to.systemCommon != from.systemCommon ? filter.systemCommon
                : to.realtime != from.realtime         ? filter.realtime
                                                       : filter.sysEx;
            if (passes)
                converter.pushRawElementAsIs(raw[i]);
            continue;
        }
        const auto passOn = [&](std::size_t begin, std::size_t end, auto passes, auto generate) {
            for (std::size_t k = begin; k < end; ++k)
                if (passes(k))
                    generate(k);
        };
        passOn(
            from.channel, to.channel, [&](std::size_t k) { return PassesFilter(filter, _parsed[k].message); },
            [&](std::size_t k) { converter.pushDiscreteElement(_parsed[k]); });
        passOn(
            from.systemCommon, to.systemCommon, [&](std::size_t) { return filter.systemCommon; },
            [&](std::size_t k) { converter.pushSystemCommonElement(_allInput.systemCommon[k]); });
        passOn(
            from.realtime, to.realtime, [&](std::size_t) { return filter.realtime; },
            [&](std::size_t k) { converter.pushRealtimeElement(_allInput.realtime[k]); });
        passOn(
            from.sysEx, to.sysEx, [&](std::size_t) { return filter.sysEx; },
            [&](std::size_t k) { converter.pushRawSysExElement(_allInput.rawSysEx[k]); });
    }
    converter.takeRawDataStream(out);
}

} // namespace sp
