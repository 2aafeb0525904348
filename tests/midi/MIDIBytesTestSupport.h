#pragma once

// Builders and compact texts for the byte layer's tests: a raw block reads as
// "time: bytes" lines, a live stream as one short line per element. Also the
// plug-in's output filters as adapter stages.

#include "midi/Elements.h"
#include "midi/MIDIClassVariant.h"
#include "midi/MIDIElementStreamAdapter.h"
#include "midi/MIDIOutputFilter.h"
#include "midi/MessageFilters.h"
#include "midi/Streams.h"
#include "support/MIDIBytes.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace midibytes {

using namespace sp;
using namespace sp::MIDI;

inline RawDataElement raw(std::initializer_list<std::uint8_t> bytes, std::int32_t time,
                          std::uint32_t port = 0) {
    RawDataElement element;
    element.rawData = MIDIRawData(bytes);
    element.time = TimeValueSampleIndex{time};
    element.port = port;
    return element;
}

using testsupport::hex;

/// "time: bytes" per element, with "/port" when the port is not 0.
inline std::vector<std::string> lines(const std::vector<RawDataElement>& block) {
    std::vector<std::string> result;
    for (const RawDataElement& element : block) {
        std::string line = std::to_string(element.time.sampleIndex);
        if (element.port != 0)
            line += "/" + std::to_string(element.port);
        result.push_back(line + ": " + hex(element.rawData));
    }
    return result;
}

/// Valid messages of every group, starting at time t: what must come out exactly, whatever
/// came before it. Its note lasts one sample, so it never starts and ends on one sample.
inline std::vector<RawDataElement> knownBlock(std::int32_t t) {
    return {raw({0xB5, 0x0A, 0x20}, t), raw({0x9F, 0x7F, 0x01}, t + 1),       raw({0x8F, 0x7F, 0x00}, t + 2),
            raw({0xF8}, t + 3),         raw({0xF0, 0x01, 0x02, 0xF7}, t + 4), raw({0xF2, 0x05, 0x00}, t + 5)};
}

/// The known block through the adapter in tuple mode: channel messages, then system common,
/// realtime and SysEx, each at its own time.
inline std::vector<std::string> knownBlockOutput(std::int32_t t) {
    auto at = [t](int offset, const char* bytes) { return std::to_string(t + offset) + ": " + bytes; };
    return {at(0, "B5 0A 20"), at(1, "9F 7F 01"), at(2, "8F 7F 00"),
            at(5, "F2 05 00"), at(3, "F8"),       at(4, "F0 01 02 F7")};
}

inline std::string n(unsigned value) {
    return std::to_string(value);
}

inline std::string describe(const AnyMessageVariant& m) {
    switch (m.tag) {
    case MIDITypeIDOf<NoteOn>: {
        const auto v = m.get<NoteOn>();
        return "on " + n(v.channel) + " " + n(v.pitch) + " " + n(v.velocity);
    }
    case MIDITypeIDOf<NoteOff>: {
        const auto v = m.get<NoteOff>();
        return "off " + n(v.channel) + " " + n(v.pitch) + " " + n(v.velocity) + (v.noVelocity ? " nv" : "");
    }
    case MIDITypeIDOf<FullNote>: {
        const auto v = m.get<FullNote>();
        return "note " + n(v.channel) + " " + n(v.pitch) + " " + n(v.velocity) + "/" + n(v.releaseVelocity);
    }
    case MIDITypeIDOf<ControlChange>: {
        const auto v = m.get<ControlChange>();
        return "cc " + n(v.channel) + " " + n(v.number) + " " + n(v.value);
    }
    case MIDITypeIDOf<PitchBend>: {
        const auto v = m.get<PitchBend>();
        return "bend " + n(v.channel) + " " + n(v.value);
    }
    case MIDITypeIDOf<PolyAftertouch>: {
        const auto v = m.get<PolyAftertouch>();
        return "poly " + n(v.channel) + " " + n(v.pitch) + " " + n(v.value);
    }
    case MIDITypeIDOf<ProgramChange>: {
        const auto v = m.get<ProgramChange>();
        return "prog " + n(v.channel) + " " + n(v.program);
    }
    case MIDITypeIDOf<AfterTouch>: {
        const auto v = m.get<AfterTouch>();
        return "at " + n(v.channel) + " " + n(v.value);
    }
    default:
        return m.empty() ? "empty" : "?";
    }
}

inline std::string describe(const DiscreteMessageVariant& m) {
    AnyMessageVariant any;
    ConvertMessage(any, m);
    return describe(any);
}

/// "message @time", with "+length" for whole notes and "/port" when not 0.
inline std::string describe(const MixedElement& e) {
    std::string text = describe(e.message) + " @" + std::to_string(e.time.sampleIndex);
    if (e.length != -1)
        text += "+" + std::to_string(e.length);
    if (e.port != 0)
        text += "/" + std::to_string(e.port);
    return text;
}

inline std::string describe(const DiscreteElement& e) {
    std::string text = describe(e.message) + " @" + std::to_string(e.time.sampleIndex);
    if (e.port != 0)
        text += "/" + std::to_string(e.port);
    return text;
}

template <typename Stream>
std::vector<std::string> describeAll(const Stream& stream) {
    std::vector<std::string> result;
    for (const auto& element : stream)
        result.push_back(describe(element));
    return result;
}

template <typename T>
MixedElement mixed(const T& message, std::int32_t time, std::int32_t length = -1, std::uint32_t port = 0) {
    MixedElement element;
    element.message.set(message);
    element.time = TimeValueSampleIndex{time};
    element.length = length;
    element.port = port;
    return element;
}

template <typename T>
DiscreteElement discrete(const T& message, std::int32_t time, std::uint32_t port = 0) {
    DiscreteElement element;
    element.message.set(message);
    element.time = TimeValueSampleIndex{time};
    element.port = port;
    return element;
}

inline NoteOnElement noteOnElement(const NoteOn& message, std::int32_t time, std::uint32_t port = 0) {
    return {message, TimeValueSampleIndex{time}, port};
}

inline NoteOffElement noteOffElement(const NoteOff& message, std::int32_t time, std::uint32_t port = 0) {
    return {message, TimeValueSampleIndex{time}, port};
}

inline ContinuousElement wholeNoteElement(const FullNote& note, std::int32_t time, std::int32_t length,
                                          std::uint32_t port = 0) {
    ContinuousElement element;
    element.message.set(note);
    element.time = TimeValueSampleIndex{time};
    element.length = length;
    element.port = port;
    return element;
}

/// Stages that hand the block back as it came.
class PassThrough : public IUnaryFunctor<AllMessageTuple> {
public:
    AllMessageTuple processConst(const AllMessageTuple& input) const override { return input; }
};

class LivePassThrough : public IUnaryFunctor<LiveStream> {
public:
    LiveStream processConst(const LiveStream& input) const override { return input; }
};

/// The plug-in's output filters, returning a new tuple.
class OutputFilters : public IUnaryFunctor<AllMessageTuple> {
public:
    FilterData filter;
    AllMessageTuple processConst(const AllMessageTuple& input) const override {
        AllMessageTuple output;
        output.liveStream = FilterLiveStream(filter, input.liveStream);
        output.systemCommon = FilterSystemCommonStream(filter, input.systemCommon);
        output.realtime = FilterRealtimeStream(filter, input.realtime);
        output.rawSysEx = FilterRawSysExStream(filter, input.rawSysEx);
        return output;
    }
};

/// The same filters writing into the adapter's tuple.
class OutputFiltersInto : public IUnaryFunctorInto<AllMessageTuple> {
public:
    FilterData filter;
    void processInto(const AllMessageTuple& input, AllMessageTuple& output) const override {
        FilterLiveStream(filter, input.liveStream, output.liveStream);
        FilterSystemCommonStream(filter, input.systemCommon, output.systemCommon);
        FilterRealtimeStream(filter, input.realtime, output.realtime);
        FilterRawSysExStream(filter, input.rawSysEx, output.rawSysEx);
    }
};

/// The output filters as the plug-in's road runs them: the stage writes the filtered
/// tuple into the adapter's storage and hands the adapter its filter, so that the
/// adapter passes on the input's own messages. Keeps every block it saw, as the
/// capture would record it.
class RoadFilters : public IUnaryFunctorInto<AllMessageTuple>, public IMIDIOutputFilter {
public:
    FilterData filter;
    bool keepSeen = true;
    mutable std::vector<AllMessageTuple> seen;

    void processInto(const AllMessageTuple& input, AllMessageTuple& output) const override {
        if (keepSeen)
            seen.push_back(input);
        FilterLiveStream(filter, input.liveStream, output.liveStream);
        FilterSystemCommonStream(filter, input.systemCommon, output.systemCommon);
        FilterRealtimeStream(filter, input.realtime, output.realtime);
        FilterRawSysExStream(filter, input.rawSysEx, output.rawSysEx);
    }
    FilterData outputFilter() const override { return filter; }
};

} // namespace midibytes
