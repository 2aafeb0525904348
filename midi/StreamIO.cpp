/*
 * Converts raw MIDI blocks into live streams of paired notes and converts live streams back into
 * raw data. One MessageConverter and one DiscreteElementMapper persist across calls, so parser
 * state and open notes carry from block to block. On input, raw data is pushed into the converter
 * and its channel messages are paired by StreamConvert::FromDiscrete. The converter's channel
 * stream is then cleared, while the system common, realtime and SysEx streams keep growing until
 * _takeNonChannel hands them out. On output, the live stream is flattened into _discrete, pushed
 * back into the converter and taken out as raw elements.
 */
#include "midi/StreamIO.h"

namespace sp {

using namespace MIDI;

// Pairing goes through _mapper and _workspace, so notes left open by an earlier block can close in
// this one.
void StreamIO::_parseAndPair(const RawStream& raw, LiveStream& out) {
    _converter.pushRawStream(raw);
    StreamConvert::FromDiscrete(_converter.discreteStream(), _mapper, out, _workspace);
    // Without this clear, the next call would pair the same channel messages a second time.
    _converter.clearDiscreteStream();
}

AllMessageTuple StreamIO::convertAllInputStream(const RawStream& raw) {
    AllMessageTuple tuple;
    convertAllInputStream(raw, tuple);
    return tuple;
}

void StreamIO::convertAllInputStream(const RawStream& raw, AllMessageTuple& out) {
    _parseAndPair(raw, out.liveStream);
    _takeNonChannel(out);
}

void StreamIO::convertAllInputStream(const RawStream& raw, AllMessageTuple& out, DiscreteStream& parsed,
                                     std::vector<ParsedCounts>& counts) {
    // This parses element by element instead of with pushRawStream, so the counts can be taken
    // after each element.
    _parseCounted(raw, parsed, counts);
    StreamConvert::FromDiscrete(parsed, _mapper, out.liveStream, _workspace);
    _takeNonChannel(out);
}

void StreamIO::parseAllInputStream(const RawStream& raw, AllMessageTuple& out, DiscreteStream& parsed,
                                   std::vector<ParsedCounts>& counts) {
    _parseCounted(raw, parsed, counts);
    _takeNonChannel(out);
}

void StreamIO::_parseCounted(const RawStream& raw, DiscreteStream& parsed,
                             std::vector<ParsedCounts>& counts) {
    // Takes a snapshot of how many messages of each group the converter holds right now.
    const auto now = [this] {
        return ParsedCounts{_converter.discreteStream().size(), _converter.systemCommonStream().size(),
                            _converter.realtimeStream().size(), _converter.rawSysExStream().size()};
    };
    counts.clear();
    // This first entry records what earlier calls left in the converter. The counts therefore
    // index into out's vectors, which receive those earlier messages too. For example, 2 realtime
    // messages left over and a raw block of 3 elements give 4 entries, with counts[0].realtime ==
    // 2.
    counts.push_back(now());
    for (const RawDataElement& element : raw) {
        _converter.pushRawElement(element);
        counts.push_back(now());
    }
    // Copy assignment reuses the storage that parsed already has.
    parsed = _converter.discreteStream();
    _converter.clearDiscreteStream();
}

void StreamIO::_takeNonChannel(AllMessageTuple& out) {
    out.systemCommon = _converter.systemCommonStream();
    out.realtime = _converter.realtimeStream();
    // SysEx is taken rather than copied; the other two groups are copied and then cleared.
    _converter.takeRawSysExStream(out.rawSysEx);
    _converter.clearSystemCommonStream();
    _converter.clearRealtimeStream();
}

LiveStream StreamIO::convertInputStream(const RawStream& raw) {
    LiveStream live;
    convertInputStream(raw, live);
    return live;
}

void StreamIO::convertInputStream(const RawStream& raw, LiveStream& out) {
    _parseAndPair(raw, out);
}

StreamIO::DiscreteStream StreamIO::convertRawDataToDiscrete(const RawStream& raw) {
    _converter.pushRawStream(raw);
    // This is the unpaired channel stream; _mapper is not touched here.
    DiscreteStream discrete = _converter.getDiscreteStream();
    _converter.clearDiscreteStream();
    return discrete;
}

LiveStream StreamIO::convertDiscreteToLive(const DiscreteStream& discrete) {
    // This shares _mapper with the input path, so it affects the pairing of later input blocks.
    return StreamConvert::FromDiscrete(discrete, _mapper);
}

StreamIO::RawStream StreamIO::convertAllOutputStream(const AllMessageTuple& tuple) {
    RawStream raw;
    convertAllOutputStream(tuple, raw);
    return raw;
}

void StreamIO::convertAllOutputStream(const AllMessageTuple& tuple, RawStream& out) {
    StreamConvert::ToDiscrete(tuple.liveStream, _discrete, _workspace);
    // The push order here sets the output order: channel messages, then system common, realtime
    // and SysEx.
    _converter.pushDiscreteStream(_discrete);
    _converter.pushSystemCommonStream(tuple.systemCommon);
    _converter.pushRealtimeStream(tuple.realtime);
    _converter.pushRawSysExStream(tuple.rawSysEx);
    _converter.takeRawDataStream(out);
}

StreamIO::RawStream StreamIO::convertOutputStream(const LiveStream& live) {
    RawStream raw;
    convertOutputStream(live, raw);
    return raw;
}

void StreamIO::convertOutputStream(const LiveStream& live, RawStream& out) {
    StreamConvert::ToDiscrete(live, _discrete, _workspace);
    _converter.pushDiscreteStream(_discrete);
    _converter.takeRawDataStream(out);
}

void StreamIO::convertOutputStream(const LiveStream& live, MessageConverter::RawSink& sink) {
    StreamConvert::ToDiscrete(live, _discrete, _workspace);
    // Set back however the push ends, since the sink may throw.
    struct Unset {
        MessageConverter& converter;
        ~Unset() { converter.setRawSink(nullptr); }
    } unset{_converter};
    // The sink is installed only after the guard exists, so the guard's destructor runs on every
    // exit path.
    _converter.setRawSink(&sink);
    _converter.pushDiscreteStream(_discrete);
}

StreamIO::DiscreteStream StreamIO::convertLiveToDiscrete(const LiveStream& live) {
    // This overload takes no workspace and no _discrete, so it builds a new vector on every call.
    return StreamConvert::ToDiscrete(live);
}

StreamIO::RawStream StreamIO::convertDiscreteToRaw(const DiscreteStream& discrete) {
    _converter.pushDiscreteStream(discrete);
    RawStream raw;
    _converter.takeRawDataStream(raw);
    return raw;
}

} // namespace sp
