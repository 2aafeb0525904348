#pragma once

#include "midi/DiscreteElementMapper.h"
#include "midi/MessageConverter.h"
#include "midi/StreamConvert.h"
#include "midi/Streams.h"

#include <cstddef>
#include <vector>

namespace sp {

/// Converts both ways between raw MIDI and element streams. Its converter and its
/// note pairing carry state from call to call, so a note that starts in one block and
/// ends in a later one is paired.
///
/// The overloads that write into an output argument reuse its storage and the stream
/// I/O's own, so a stream I/O driven once per block allocates nothing once warm
/// (but for a SysEx payload longer than any before). Not copyable.
class StreamIO {
public:
    using RawStream = std::vector<MIDI::RawDataElement>;
    using DiscreteStream = std::vector<MIDI::DiscreteElement>;

    /// How many messages of each group the converter held once a raw element was parsed.
    struct ParsedCounts {
        std::size_t channel = 0;
        std::size_t systemCommon = 0;
        std::size_t realtime = 0;
        std::size_t sysEx = 0;
    };

    StreamIO() = default;
    StreamIO(const StreamIO&) = delete;
    StreamIO& operator=(const StreamIO&) = delete;

    /// Channel messages paired into a live stream, with the system common, realtime and
    /// SysEx messages parsed by this and any earlier call that left them.
    MIDI::AllMessageTuple convertAllInputStream(const RawStream& raw);
    void convertAllInputStream(const RawStream& raw, MIDI::AllMessageTuple& out);
    /// The same, also keeping what each raw element brought: parsed receives the channel
    /// messages in the order parsed, before pairing, and counts one entry more than raw,
    /// the counts before the first element and then after each. Element i brought the
    /// channel messages from counts[i].channel up to counts[i + 1].channel of parsed,
    /// and so on for the system common, realtime and SysEx vectors of out.
    void convertAllInputStream(const RawStream& raw, MIDI::AllMessageTuple& out, DiscreteStream& parsed,
                               std::vector<ParsedCounts>& counts);
    /// The same parse and counts without the pairing: out's live stream is left as it is. For a
    /// reader that only passes the block on, while another converter of the same blocks pairs.
    void parseAllInputStream(const RawStream& raw, MIDI::AllMessageTuple& out, DiscreteStream& parsed,
                             std::vector<ParsedCounts>& counts);
    /// The paired channel messages only; the non-channel messages parsed stay in the
    /// converter for a later convertAllInputStream.
    MIDI::LiveStream convertInputStream(const RawStream& raw);
    void convertInputStream(const RawStream& raw, MIDI::LiveStream& out);
    DiscreteStream convertRawDataToDiscrete(const RawStream& raw);
    MIDI::LiveStream convertDiscreteToLive(const DiscreteStream& discrete);

    /// The channel messages in time order, then the system common, realtime and SysEx
    /// messages, each group in its own order; every element keeps its time and port.
    RawStream convertAllOutputStream(const MIDI::AllMessageTuple& tuple);
    void convertAllOutputStream(const MIDI::AllMessageTuple& tuple, RawStream& out);
    RawStream convertOutputStream(const MIDI::LiveStream& live);
    void convertOutputStream(const MIDI::LiveStream& live, RawStream& out);
    /// The same elements handed to the sink one at a time, none kept.
    void convertOutputStream(const MIDI::LiveStream& live, MessageConverter::RawSink& sink);
    DiscreteStream convertLiveToDiscrete(const MIDI::LiveStream& live);
    RawStream convertDiscreteToRaw(const DiscreteStream& discrete);

    MessageConverter& getConverter() { return _converter; }
    const MessageConverter& getConverter() const { return _converter; }
    /// The note pairing of the input side.
    DiscreteElementMapper& getMapper() { return _mapper; }
    const DiscreteElementMapper& getMapper() const { return _mapper; }

private:
    /// Parses into the converter and pairs its channel messages into out.
    void _parseAndPair(const RawStream& raw, MIDI::LiveStream& out);
    /// Parses into the converter, counting after each element; parsed takes the channel messages.
    void _parseCounted(const RawStream& raw, DiscreteStream& parsed, std::vector<ParsedCounts>& counts);
    /// Hands the parsed system common, realtime and SysEx messages over to out.
    void _takeNonChannel(MIDI::AllMessageTuple& out);

    MessageConverter _converter;
    DiscreteElementMapper _mapper;
    StreamConvert::Workspace _workspace;
    DiscreteStream _discrete;
};

} // namespace sp
