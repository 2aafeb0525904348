/*
 * Converts both ways between timed raw MIDI bytes and typed element streams. For parsing,
 * pushRawElement stores the element's time and port as input stamps and feeds its bytes to the
 * parser. The parser calls back the private receive overrides, and each appends a typed element
 * carrying those stamps. For generating, the element pushes set output stamps and hand the message
 * to the generator, whose receiveRawData callback writes a raw element into _rawDataStream or into
 * the sink. Raw slots past _rawDataCount and the payloads in _spareSysEx keep their storage so
 * later messages can reuse it.
 */
#include "midi/MessageConverter.h"

#include <algorithm>

namespace sp {

using namespace MIDI;

MessageConverter::MessageConverter() {
    // The casts pick which delegate base each object reports to; the bases are private, but the
    // class can reach them inside its own members.
    _parser.setDelegate(static_cast<SimpleMIDIParserDelegate&>(*this));
    _generator.setDelegate(static_cast<SimpleMIDIGeneratorDelegate&>(*this));
}

TimeValueSampleIndex MessageConverter::_inputSampleIndex() const {
    // Narrows the 64-bit stored input time back to the 32-bit sample index that elements carry.
    return TimeValueSampleIndex{static_cast<std::int32_t>(_inputTime)};
}

void MessageConverter::_setOutputStamps(const TimeValueSampleIndex& time, std::uint32_t port) {
    _outputTime = time.sampleIndex;
    _outputPort = port;
}

// Parsing ----------------------------------------------------------------------------------------

void MessageConverter::pushRawElement(const RawDataElement& element) {
    // The stamps must be set before the bytes go in, because the parser's callbacks read them
    // while receiveBytes runs.
    _inputTime = element.time.sampleIndex;
    _inputPort = element.port;
    _parser.receiveBytes(element.rawData.data(), element.rawData.size());
    // Each raw element is flushed before the next one's stamps replace _inputTime and _inputPort.
    _parser.receiveByteFlush();
}

void MessageConverter::pushRawData(const MIDIRawData& bytes) {
    // No stamps are set here, so completed messages take the time and port left by the last
    // pushRawElement.
    for (const unsigned char byte : bytes)
        _parser.receiveByte(byte);
}

void MessageConverter::pushRawStream(const RawStream& elements) {
    for (const RawDataElement& element : elements)
        pushRawElement(element);
}

void MessageConverter::receiveDiscreteMessage(const DiscreteMessageVariant& message) {
    // The stamp is that of the raw element being parsed, the one whose byte completed the message.
    _discreteStream.push_back({message, _inputSampleIndex(), _inputPort});
}

void MessageConverter::receiveSystemCommonMessage(const SystemCommonMessageVariant& message) {
    _systemCommonStream.push_back({message, _inputSampleIndex(), _inputPort});
}

void MessageConverter::receiveRealtimeMessage(const RealtimeMessageVariant& message) {
    _realtimeStream.push_back({message, _inputSampleIndex(), _inputPort});
}

void MessageConverter::receiveRawSysExMessage(const RawSysExMessage& message) {
    // With no spare payload, the message is copied into a new element.
    if (_spareSysEx.empty()) {
        _rawSysExStream.push_back({message, _inputSampleIndex(), _inputPort});
        return;
    }
    // The newest spare's buffer is moved in before pop_back removes the moved-from entry; assign
    // then reuses its capacity, so a payload no longer than that buffer needs no allocation.
    RawSysExElement element{std::move(_spareSysEx.back()), _inputSampleIndex(), _inputPort};
    _spareSysEx.pop_back();
    element.message.assign(message.begin(), message.end());
    _rawSysExStream.push_back(std::move(element));
}

void MessageConverter::clearRawSysExStream() {
    // Payloads are moved to the spares instead of being freed, so later SysEx messages reuse their
    // storage.
    for (RawSysExElement& element : _rawSysExStream)
        _spareSysEx.push_back(std::move(element.message));
    _rawSysExStream.clear();
}

void MessageConverter::takeRawSysExStream(std::vector<RawSysExElement>& out) {
    // Any payloads left in out from an earlier take become spares before out is refilled.
    for (RawSysExElement& element : out)
        _spareSysEx.push_back(std::move(element.message));
    out.clear();
    // Moved one by one rather than swapped, so that each side keeps the room it grew.
    for (RawSysExElement& element : _rawSysExStream)
        out.push_back(std::move(element));
    _rawSysExStream.clear();
}

// Generating -------------------------------------------------------------------------------------

void MessageConverter::receiveRawData(const MIDIRawData& bytes) {
    // The output stamps come from the last element push; bare message pushes leave them unchanged.
    const TimeValueSampleIndex time{static_cast<std::int32_t>(_outputTime)};
    // With a sink set, nothing is stored and _rawDataCount stays put; the bytes are valid only
    // during take.
    if (_rawSink != nullptr) {
        _rawSink->take(bytes, time, _outputPort);
        return;
    }
    // A slot past the live count is left over from an earlier block, so AssignBytes refills its
    // existing buffer.
    if (_rawDataCount < _rawDataStream.size()) {
        RawDataElement& element = _rawDataStream[_rawDataCount];
        AssignBytes(element.rawData, bytes.data(), bytes.size());
        element.time = time;
        element.port = _outputPort;
    } else {
        // All slots are live, so the stream grows by one element.
        _rawDataStream.push_back({bytes, time, _outputPort});
    }
    ++_rawDataCount;
}

void MessageConverter::pushDiscreteElement(const DiscreteElement& element) {
    _setOutputStamps(element.time, element.port);
    _generator.receiveDiscreteMessage(element.message);
}

void MessageConverter::pushDiscreteMessage(const DiscreteMessageVariant& message) {
    // No stamps are set, so the raw element gets the time and port of the last element pushed.
    _generator.receiveDiscreteMessage(message);
}

void MessageConverter::pushSystemCommonElement(const SystemCommonElement& element) {
    _setOutputStamps(element.time, element.port);
    _generator.receiveSystemCommonMessage(element.message);
}

void MessageConverter::pushSystemCommonMessage(const SystemCommonMessageVariant& message) {
    _generator.receiveSystemCommonMessage(message);
}

void MessageConverter::pushRealtimeElement(const RealtimeElement& element) {
    _setOutputStamps(element.time, element.port);
    _generator.receiveRealtimeMessage(element.message);
}

void MessageConverter::pushRealtimeMessage(const RealtimeMessageVariant& message) {
    _generator.receiveRealtimeMessage(message);
}

void MessageConverter::pushRawSysExElement(const RawSysExElement& element) {
    _setOutputStamps(element.time, element.port);
    // Stamps first, then the shared message path, so a SysEx element and a bare SysEx message
    // produce the same bytes.
    pushRawSysExMessage(element.message);
}

void MessageConverter::pushRawSysExMessage(const RawSysExMessage& message) {
    _generator.receiveRawSysExMessage(message);
}

void MessageConverter::pushDiscreteStream(const std::vector<DiscreteElement>& elements) {
    // The reserve counts one raw element per message and at least doubles capacity. For example,
    // with 3 live elements, 10 incoming and capacity 8, needed is 13 and the reserve is max(13,
    // 16) = 16. It is skipped when a sink takes the output.
    const std::size_t needed = _rawDataCount + elements.size();
    if (_rawSink == nullptr && needed > _rawDataStream.capacity())
        _rawDataStream.reserve(std::max(needed, 2 * _rawDataStream.capacity()));
    for (const DiscreteElement& element : elements)
        pushDiscreteElement(element);
}

void MessageConverter::pushSystemCommonStream(const std::vector<SystemCommonElement>& elements) {
    for (const SystemCommonElement& element : elements)
        pushSystemCommonElement(element);
}

void MessageConverter::pushRealtimeStream(const std::vector<RealtimeElement>& elements) {
    for (const RealtimeElement& element : elements)
        pushRealtimeElement(element);
}

void MessageConverter::pushRawSysExStream(const std::vector<RawSysExElement>& elements) {
    for (const RawSysExElement& element : elements)
        pushRawSysExElement(element);
}

// Reading ----------------------------------------------------------------------------------------

MessageConverter::RawStream MessageConverter::getRawDataStream() const {
    // Only the live prefix is copied; the spare slots after it are left out.
    const auto end = _rawDataStream.begin() + static_cast<std::ptrdiff_t>(_rawDataCount);
    return RawStream(_rawDataStream.begin(), end);
}

void MessageConverter::takeRawDataStream(RawStream& out) {
    // The byte buffers change hands instead of being copied, and out's surplus elements
    // are kept as spares here rather than freed, so a block with fewer messages than the
    // last one does not cost the next, larger one an allocation per message. Two
    // blocks' worth of the largest block seen is all the spares ever needed.
    const std::size_t count = _rawDataCount;
    // The peak limits how many surplus elements are kept below.
    _rawDataPeak = std::max(_rawDataPeak, count);
    // Out's elements beyond count are kept as spares while the stream holds fewer than twice the
    // peak; the rest are freed. For example, with peak 4, count 4, out of size 10 and stream size
    // 4, four of them are kept (size reaches 8) and two are freed.
    while (out.size() > count) {
        if (_rawDataStream.size() < 2 * _rawDataPeak)
            _rawDataStream.push_back(std::move(out.back()));
        out.pop_back();
    }
    out.reserve(count);
    while (out.size() < count) {
        // Spares always sit at indices count and above, so popping from the back never removes a
        // live element.
        if (_rawDataStream.size() > count) {
            out.push_back(std::move(_rawDataStream.back()));
            _rawDataStream.pop_back();
        } else {
            out.emplace_back();
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        RawDataElement& element = _rawDataStream[i];
        // A swap rather than a move, so the live slot keeps out's old buffer for the next block.
        out[i].rawData.swap(element.rawData);
        out[i].time = element.time;
        out[i].port = element.port;
    }
    // Resetting the count turns every slot into a spare for the next block's messages.
    _rawDataCount = 0;
}

} // namespace sp
