#pragma once

#include "midi/Elements.h"
#include "midi/MIDIGenerator.h"
#include "midi/MIDIParser.h"
#include "midi/SimpleMIDIParserDelegate.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sp {

/// Converts both ways between raw elements (bytes with a time and a port) and element
/// streams: raw bytes in, channel, system common, realtime and SysEx elements out;
/// elements in, one raw element per message out.
///
/// The streams grow until their owner clears them, keeping their storage, so a
/// converter that is read and cleared once per block allocates nothing once warm. A SysEx
/// payload's storage is kept for the next one parsed: a payload longer than any before
/// grows one.
///
/// Not copyable: its parser and generator report to it.
class MessageConverter : private SimpleMIDIParserDelegate, private SimpleMIDIGeneratorDelegate {
public:
    using RawStream = std::vector<MIDI::RawDataElement>;

    /// Takes generated raw elements one at a time, in place of the raw stream.
    class RawSink {
    public:
        virtual ~RawSink() = default;
        /// The bytes are valid for the call only.
        virtual void take(const MIDIRawData& bytes, TimeValueSampleIndex time, std::uint32_t port) = 0;
    };

    MessageConverter();
    MessageConverter(const MessageConverter&) = delete;
    MessageConverter& operator=(const MessageConverter&) = delete;
    ~MessageConverter() override = default;

    // Parsing. Each parsed element carries the time and port of the raw element whose
    // byte completed it.

    void pushRawElement(const MIDI::RawDataElement& element);
    /// Parsed with the current input time and port.
    void pushRawData(const MIDIRawData& bytes);
    void pushRawStream(const RawStream& elements);

    // Generating. Each message becomes one raw element, in push order.

    void pushDiscreteElement(const MIDI::DiscreteElement& element);
    void pushDiscreteMessage(const DiscreteMessageVariant& message);
    void pushSystemCommonElement(const MIDI::SystemCommonElement& element);
    void pushSystemCommonMessage(const SystemCommonMessageVariant& message);
    void pushRealtimeElement(const MIDI::RealtimeElement& element);
    void pushRealtimeMessage(const RealtimeMessageVariant& message);
    /// One raw element holding F0, the payload and F7.
    void pushRawSysExElement(const MIDI::RawSysExElement& element);
    void pushRawSysExMessage(const RawSysExMessage& message);
    void pushDiscreteStream(const std::vector<MIDI::DiscreteElement>& elements);
    void pushSystemCommonStream(const std::vector<MIDI::SystemCommonElement>& elements);
    void pushRealtimeStream(const std::vector<MIDI::RealtimeElement>& elements);
    void pushRawSysExStream(const std::vector<MIDI::RawSysExElement>& elements);
    /// A copy of the element, its bytes as they are, among the generated ones.
    void pushRawElementAsIs(const MIDI::RawDataElement& element) {
        _outputTime = element.time.sampleIndex;
        _outputPort = element.port;
        // Asked for nearly every event a block passes on, and nearly always into an element an
        // earlier block left: there a plain copy, its bytes inline.
        if (_rawSink == nullptr && _rawDataCount < _rawDataStream.size())
            _rawDataStream[_rawDataCount++] = element;
        else
            receiveRawData(element.rawData);
    }

    // Reading (copies) and clearing.

    RawStream getRawDataStream() const;
    std::vector<MIDI::DiscreteElement> getDiscreteStream() const { return _discreteStream; }
    std::vector<MIDI::SystemCommonElement> getSystemCommonStream() const { return _systemCommonStream; }
    std::vector<MIDI::RealtimeElement> getRealtimeStream() const { return _realtimeStream; }
    std::vector<MIDI::RawSysExElement> getRawSysExStream() const { return _rawSysExStream; }

    void clearRawDataStream() { _rawDataCount = 0; }
    void clearDiscreteStream() { _discreteStream.clear(); }
    void clearSystemCommonStream() { _systemCommonStream.clear(); }
    void clearRealtimeStream() { _realtimeStream.clear(); }
    void clearRawSysExStream();

    // Reading without copying, for owners that convert every block.

    const std::vector<MIDI::DiscreteElement>& discreteStream() const { return _discreteStream; }
    const std::vector<MIDI::SystemCommonElement>& systemCommonStream() const { return _systemCommonStream; }
    const std::vector<MIDI::RealtimeElement>& realtimeStream() const { return _realtimeStream; }
    const std::vector<MIDI::RawSysExElement>& rawSysExStream() const { return _rawSysExStream; }
    /// Moves the generated raw elements into out, trading byte buffers with out's
    /// elements so that neither side allocates once warm, whatever the block sizes.
    void takeRawDataStream(RawStream& out);
    /// Moves the parsed SysEx elements into out, and keeps the payloads out held for the next
    /// ones parsed.
    void takeRawSysExStream(std::vector<MIDI::RawSysExElement>& out);

    MIDIParserFAState getParserState() const { return _parser.getState(); }

    /// While set (not null), generated raw elements go to the sink and none to the raw stream,
    /// so a whole capture's worth keeps no storage per element.
    void setRawSink(RawSink* sink) { _rawSink = sink; }

private:
    void receiveDiscreteMessage(const DiscreteMessageVariant& message) override;
    void receiveSystemCommonMessage(const SystemCommonMessageVariant& message) override;
    void receiveRealtimeMessage(const RealtimeMessageVariant& message) override;
    void receiveRawSysExMessage(const RawSysExMessage& message) override;
    void receiveRawData(const MIDIRawData& bytes) override;

    void _setOutputStamps(const TimeValueSampleIndex& time, std::uint32_t port);
    TimeValueSampleIndex _inputSampleIndex() const;

    MIDIParser _parser;
    MIDIGenerator _generator;
    /// Only the first _rawDataCount elements are live; the rest keep their storage for
    /// the next messages.
    RawStream _rawDataStream;
    std::size_t _rawDataCount = 0;
    /// The most raw elements one take has handed over.
    std::size_t _rawDataPeak = 0;
    std::vector<MIDI::DiscreteElement> _discreteStream;
    std::vector<MIDI::SystemCommonElement> _systemCommonStream;
    std::vector<MIDI::RealtimeElement> _realtimeStream;
    std::vector<MIDI::RawSysExElement> _rawSysExStream;
    /// Payloads no longer read, their storage kept for the next SysEx parsed.
    std::vector<RawSysExMessage> _spareSysEx;
    // Sample positions widened with their sign, narrowed again when an element is made.
    std::int64_t _outputTime = 0;
    std::int64_t _inputTime = 0;
    std::uint32_t _outputPort = 0;
    std::uint32_t _inputPort = 0;
    RawSink* _rawSink = nullptr;
};

} // namespace sp
