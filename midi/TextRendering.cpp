#include "midi/TextRendering.h"

#include <charconv>
#include <cmath>

namespace sp {

namespace {

std::string number(std::uint64_t value) {
    return std::to_string(value);
}

std::string signedNumber(std::int64_t value) {
    return std::to_string(value);
}

/// label "[ch: " channel "] ", the opening of every channel message's text.
std::string channelText(const char* label, std::uint8_t channel) {
    return std::string(label) + "[ch: " + number(channel) + "] ";
}

std::string hexDump(const std::vector<std::uint8_t>& bytes) {
    return bytesToHexString(bytes.data(), bytes.size());
}

/// A sample position or length: decimal, or "None" for -1.
std::string samplesText(std::int32_t samples) {
    return samples == -1 ? std::string("None") : signedNumber(samples);
}

/// A sample position or length labelled "Time: ", or "None" for -1.
std::string samplesDebugText(std::int32_t samples) {
    return samples == -1 ? std::string("None") : "Time: " + signedNumber(samples);
}

/// "[Port: " port "][" time "]", the opening of every element's text.
std::string elementHead(std::uint32_t port, const std::string& time) {
    return "[Port: " + number(port) + "][" + time + "]";
}

const auto valueText = [](const auto& value) { return ToValueString(value); };
const auto debugText = [](const auto& value) { return ToDebugString(value); };

template <typename Variant>
std::string channelMessageText(const Variant& v) {
    return VisitChannelMessage(v, valueText, std::string("None"), std::string("Error"));
}

} // namespace

std::string bytesToHexString(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    if (count == 0)
        return text;
    text.reserve(count * 3 - 1);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// Raw bytes ------------------------------------------------------------------------------------

std::string ToValueString(const MIDIRawData& data) {
    return "[" + hexDump(data) + "]";
}

std::string ToDebugString(const MIDIRawData& data) {
    return "Raw: (" + ToValueString(data);
}

// Channel messages and whole notes -------------------------------------------------------------

std::string ToValueString(const NoteOn& m) {
    return channelText("Note On: ", m.channel) + number(m.pitch) + " " + number(m.velocity);
}

std::string ToValueString(const NoteOff& m) {
    return channelText("Note Off: ", m.channel) + number(m.pitch) + " vel:" + number(m.velocity);
}

std::string ToValueString(const ControlChange& m) {
    return channelText("Control Change: ", m.channel) + number(m.number) + " value: " + number(m.value);
}

std::string ToValueString(const PitchBend& m) {
    return channelText("Pitch Bend: ", m.channel) + number(m.value);
}

std::string ToValueString(const PolyAftertouch& m) {
    return channelText("Poly Aftertouch: ", m.channel) + number(m.pitch) + " value: " + number(m.value);
}

std::string ToValueString(const ProgramChange& m) {
    return channelText("Program Change: ", m.channel) + number(m.program);
}

std::string ToValueString(const AfterTouch& m) {
    return channelText("After Touch: ", m.channel) + number(m.value);
}

std::string ToValueString(const FullNote& m) {
    const std::string release =
        m.releaseVelocity == FullNote::noReleaseVelocity ? std::string("none") : number(m.releaseVelocity);
    return channelText("Note: ", m.channel) + number(m.pitch) + " vel: " + number(m.velocity) + "/" + release;
}

std::string ToDebugString(const NoteOn& m) {
    return ToValueString(m);
}
std::string ToDebugString(const NoteOff& m) {
    return ToValueString(m);
}
std::string ToDebugString(const ControlChange& m) {
    return ToValueString(m);
}
std::string ToDebugString(const PitchBend& m) {
    return ToValueString(m);
}
std::string ToDebugString(const PolyAftertouch& m) {
    return ToValueString(m);
}
std::string ToDebugString(const ProgramChange& m) {
    return ToValueString(m);
}
std::string ToDebugString(const AfterTouch& m) {
    return ToValueString(m);
}
std::string ToDebugString(const FullNote& m) {
    return ToValueString(m);
}

// System messages ------------------------------------------------------------------------------

std::string ToValueString(const MTCQuarterFrame& m) {
    return "MTC Quarter frame: " + number(m.value);
}

std::string ToValueString(const SongPositionPointer& m) {
    return "Song Position Pointer: " + number(m.value);
}

std::string ToValueString(const SongSelect& m) {
    return "Song Select " + number(m.value);
}

std::string ToValueString(const SystemCommonMessageVariant& v) {
    switch (v.tag) {
    case MIDITypeIDOf<MTCQuarterFrame>:
        return ToValueString(v.get<MTCQuarterFrame>());
    case MIDITypeIDOf<SongPositionPointer>:
        return ToValueString(v.get<SongPositionPointer>());
    case MIDITypeIDOf<SongSelect>:
        return ToValueString(v.get<SongSelect>());
    case MIDITypeIDOf<TuneRequest>:
        return "Tune Request";
    default:
        return "System Common: Other Message";
    }
}

std::string ToValueString(const RealtimeMessageVariant& v) {
    switch (v.tag) {
    case MIDITypeIDOf<RealtimeTimingClock>:
        return "Realtime Timing Clock";
    case MIDITypeIDOf<RealtimeStart>:
        return "Realtime Start";
    case MIDITypeIDOf<RealtimeContinue>:
        return "Realtime Continue";
    case MIDITypeIDOf<RealtimeStop>:
        return "Realtime Stop";
    case MIDITypeIDOf<RealtimeActiveSensing>:
        return "Realtime Active Sensing";
    case MIDITypeIDOf<RealtimeReset>:
        return "Realtime Reset";
    default:
        return "Realtime: Other Message";
    }
}

// SysEx ----------------------------------------------------------------------------------------

std::string ToValueString(const RawSysExMessage& m) {
    return "Raw SysEx: (" + number(m.size()) + ") [" + hexDump(m) + "]";
}

std::string ToValueString(const UniversalSysExMessage& m) {
    return "Universal SysEx: \nManufacturer ID: " + number(m.manufacturerId) +
           "\nDevice ID: " + number(m.deviceId) + "\nSub ID 1: " + number(m.subId1) +
           "\nSub ID 2: " + number(m.subId2) + "\nData: (" + number(m.data.size()) + ") [" + hexDump(m.data) +
           "]";
}

std::string ToDebugString(const RawSysExMessage& m) {
    return ToValueString(m);
}
std::string ToDebugString(const UniversalSysExMessage& m) {
    return ToValueString(m);
}

// Message variants -----------------------------------------------------------------------------

std::string ToValueString(const AnyMessageVariant& v) {
    if (v.holds<FullNote>())
        return ToValueString(v.get<FullNote>());
    return channelMessageText(v);
}

std::string ToValueString(const DiscreteMessageVariant& v) {
    return channelMessageText(v);
}

std::string ToDebugString(const AnyMessageVariant& v) {
    return "Message: " + ToValueString(v);
}

std::string ToDebugString(const DiscreteMessageVariant& v) {
    return "Message: " + ToValueString(v);
}

// Times ----------------------------------------------------------------------------------------

std::string ToValueString(const TimeValueSeconds& t) {
    // Fixed notation with 3 decimals, as printf would write it in the "C" locale,
    // whatever the process locale.
    char text[64];
    const auto written =
        std::to_chars(std::begin(text), std::end(text), t.seconds, std::chars_format::fixed, 3);
    return std::string(text, written.ptr) + "s";
}

std::string ToValueString(const TimeValueSampleIndex& t) {
    return samplesText(t.sampleIndex);
}

std::string ToValueString(const TimeValueMusicFloat& t) {
    const float percent = t.fraction * 100.0f;
    // Fractions lie in 0..1; anything else prints as 0 rather than overflow the cast.
    const std::int64_t wholePercent = std::fabs(percent) < 1.0e9f ? static_cast<std::int64_t>(percent) : 0;
    return number(t.whole) + ":" + signedNumber(wholePercent) + "%";
}

std::string ToValueString(const TimeValueMusicPulse& t) {
    return number(t.bar) + ":" + number(t.beat) + ":" + number(t.pulse);
}

std::string ToValueString(const TimeValueSMPTE& t) {
    return number(t.hours) + ":" + number(t.minutes) + ":" + number(t.seconds) + ":" + number(t.frames);
}

std::string ToValueString(const TimeValueVariant& t) {
    return VisitTimeValue(t, valueText, std::string("None"), std::string("Error"));
}

std::string ToValueString(const CommonTimeValueVariant& t) {
    return VisitTimeValue(t, valueText, std::string("None"), std::string("Error"));
}

std::string ToDebugString(const TimeValueSeconds& t) {
    return ToValueString(t);
}

std::string ToDebugString(const TimeValueSampleIndex& t) {
    return samplesDebugText(t.sampleIndex);
}

std::string ToDebugString(const TimeValueMusicFloat& t) {
    return "Time: " + ToValueString(t);
}

std::string ToDebugString(const TimeValueMusicPulse& t) {
    return "Time: " + number(t.bar) + ":" + number(t.beat) + "(" + number(t.beatsPerMeasure) +
           "):" + number(t.pulse) + "(" + number(t.ticksPerBeat) + ")";
}

std::string ToDebugString(const TimeValueSMPTE& t) {
    return "Time: " + number(t.hours) + " : " + number(t.minutes) + ":" + number(t.seconds) + ":" +
           number(t.frames);
}

std::string ToDebugString(const TimeValueVariant& t) {
    return VisitTimeValue(t, debugText, std::string("Time: None"), std::string("Time: Error"));
}

std::string ToDebugString(const CommonTimeValueVariant& t) {
    return VisitTimeValue(t, debugText, std::string("Time: None"), std::string("Time: Error"));
}

// Elements -------------------------------------------------------------------------------------

std::string ToValueString(const MIDI::NoteOnElement& e) {
    return elementHead(e.port, samplesText(e.time.sampleIndex)) + "[" + ToValueString(e.message) + "]";
}

std::string ToValueString(const MIDI::MixedElement& e) {
    return elementHead(e.port, samplesText(e.time.sampleIndex)) + "[Length: " + samplesText(e.length) + "][" +
           ToValueString(e.message) + "]";
}

std::string ToValueString(const MIDI::SystemCommonElement& e) {
    return elementHead(e.port, samplesText(e.time.sampleIndex)) + "[" + ToValueString(e.message) + "]";
}

std::string ToValueString(const MIDI::RealtimeElement& e) {
    return elementHead(e.port, samplesText(e.time.sampleIndex)) + "[" + ToValueString(e.message) + "]";
}

std::string ToValueString(const MIDI::RawSysExElement& e) {
    return elementHead(e.port, samplesText(e.time.sampleIndex)) + "[" + ToValueString(e.message) + "]";
}

std::string ToDebugString(const MIDI::RawDataElement& e) {
    return elementHead(e.port, samplesDebugText(e.time.sampleIndex)) + "[" + ToDebugString(e.rawData) + "]";
}

std::string ToDebugString(const MIDI::RawSysExElement& e) {
    return elementHead(e.port, samplesDebugText(e.time.sampleIndex)) + "[" + ToDebugString(e.message) + "]";
}

std::string ToDebugString(const MIDI::DiscreteElement& e) {
    return elementHead(e.port, samplesDebugText(e.time.sampleIndex)) + "[" + ToDebugString(e.message) + "]";
}

std::string ToDebugString(const MIDI::MixedElement& e) {
    return elementHead(e.port, samplesDebugText(e.time.sampleIndex)) +
           "[Length: " + samplesDebugText(e.length) + "][" + ToDebugString(e.message) + "]";
}

std::string ToDebugString(const MIDI::AnyCommonTimeElement& e) {
    return elementHead(e.port, ToDebugString(e.time)) + "[Length: " + ToDebugString(e.length) + "][" +
           ToDebugString(e.message) + "]";
}

std::string ToDebugString(const MIDI::AnyElement& e) {
    return elementHead(e.port, ToDebugString(e.time)) + "[Length: " + ToDebugString(e.length) + "][" +
           ToDebugString(e.message) + "]";
}

// Tuples ---------------------------------------------------------------------------------------

std::string ToValueString(const MIDI::LiveStreamTuple& tuple) {
    return ToValueString(tuple.activeNotes) + "\n" + ToValueString(tuple.filteredStream);
}

std::string ToValueString(const MIDI::AllMessageTuple& tuple) {
    return ToValueString(tuple.liveStream) + "\n" + ToValueString(tuple.systemCommon) + "\n" +
           ToValueString(tuple.realtime) + "\n" + ToValueString(tuple.rawSysEx) + "\n";
}

std::string ToValueString(const MIDI::NonChannelMessageTuple& tuple) {
    return ToValueString(tuple.systemCommon) + "\n" + ToValueString(tuple.realtime) + "\n" +
           ToValueString(tuple.rawSysEx) + "\n";
}

} // namespace sp
