#pragma once

#include "midi/Elements.h"
#include "midi/MIDIClassVariant.h"
#include "midi/MIDIMessages.h"
#include "midi/Streams.h"
#include "midi/TextBuffer.h"
#include "midi/TimeValues.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// Text forms of MIDI values, times, elements and streams. ToValueString gives the
// compact form the MIDI log shows, ToDebugString a labelled form for diagnostics.
// Stateless; safe on any thread.

namespace sp {

/// Each byte as two upper-case hexadecimal digits, separated by one blank.
std::string bytesToHexString(const std::uint8_t* bytes, std::size_t count);

// The value forms of messages, SysEx, seconds and bar-beat-pulse times, and the hex dump,
// appended to a caller's buffer: a text of many lines grows in place instead of being
// put together from a string per piece. ToValueString gives the same texts.

void AppendHexString(TextBuffer& out, const std::uint8_t* bytes, std::size_t count);
void AppendValueString(TextBuffer& out, const NoteOn& m);
void AppendValueString(TextBuffer& out, const NoteOff& m);
void AppendValueString(TextBuffer& out, const ControlChange& m);
void AppendValueString(TextBuffer& out, const PitchBend& m);
void AppendValueString(TextBuffer& out, const PolyAftertouch& m);
void AppendValueString(TextBuffer& out, const ProgramChange& m);
void AppendValueString(TextBuffer& out, const AfterTouch& m);
void AppendValueString(TextBuffer& out, const FullNote& m);
void AppendValueString(TextBuffer& out, const MTCQuarterFrame& m);
void AppendValueString(TextBuffer& out, const SongPositionPointer& m);
void AppendValueString(TextBuffer& out, const SongSelect& m);
void AppendValueString(TextBuffer& out, const SystemCommonMessageVariant& v);
void AppendValueString(TextBuffer& out, const RealtimeMessageVariant& v);
void AppendValueString(TextBuffer& out, const RawSysExMessage& m);
void AppendValueString(TextBuffer& out, const AnyMessageVariant& v);
void AppendValueString(TextBuffer& out, const DiscreteMessageVariant& v);
void AppendValueString(TextBuffer& out, const TimeValueSeconds& t);
void AppendValueString(TextBuffer& out, const TimeValueMusicPulse& t);

// Raw bytes ------------------------------------------------------------------------------------

/// "[" hex dump "]".
std::string ToValueString(const MIDIRawData& data);
/// "Raw: (" then the value form.
std::string ToDebugString(const MIDIRawData& data);

// Channel messages and whole notes (both forms alike) ------------------------------------------

std::string ToValueString(const NoteOn& m);
std::string ToValueString(const NoteOff& m);
std::string ToValueString(const ControlChange& m);
std::string ToValueString(const PitchBend& m);
std::string ToValueString(const PolyAftertouch& m);
std::string ToValueString(const ProgramChange& m);
std::string ToValueString(const AfterTouch& m);
std::string ToValueString(const FullNote& m);
std::string ToDebugString(const NoteOn& m);
std::string ToDebugString(const NoteOff& m);
std::string ToDebugString(const ControlChange& m);
std::string ToDebugString(const PitchBend& m);
std::string ToDebugString(const PolyAftertouch& m);
std::string ToDebugString(const ProgramChange& m);
std::string ToDebugString(const AfterTouch& m);
std::string ToDebugString(const FullNote& m);

// System messages ------------------------------------------------------------------------------

std::string ToValueString(const MTCQuarterFrame& m);
std::string ToValueString(const SongPositionPointer& m);
std::string ToValueString(const SongSelect& m);
std::string ToValueString(const SystemCommonMessageVariant& v);
std::string ToValueString(const RealtimeMessageVariant& v);

// SysEx (both forms alike) ---------------------------------------------------------------------

std::string ToValueString(const RawSysExMessage& m);
std::string ToValueString(const UniversalSysExMessage& m);
std::string ToDebugString(const RawSysExMessage& m);
std::string ToDebugString(const UniversalSysExMessage& m);

// Message variants -----------------------------------------------------------------------------

/// The held kind's text; "None" when empty, "Error" for a kind it cannot hold.
std::string ToValueString(const AnyMessageVariant& v);
std::string ToValueString(const DiscreteMessageVariant& v);
/// "Message: " then the value form.
std::string ToDebugString(const AnyMessageVariant& v);
std::string ToDebugString(const DiscreteMessageVariant& v);

// Times ----------------------------------------------------------------------------------------

std::string ToValueString(const TimeValueSeconds& t);
std::string ToValueString(const TimeValueSampleIndex& t);
std::string ToValueString(const TimeValueMusicFloat& t);
std::string ToValueString(const TimeValueMusicPulse& t);
std::string ToValueString(const TimeValueSMPTE& t);
std::string ToValueString(const TimeValueVariant& t);
std::string ToValueString(const CommonTimeValueVariant& t);
std::string ToDebugString(const TimeValueSeconds& t);
std::string ToDebugString(const TimeValueSampleIndex& t);
std::string ToDebugString(const TimeValueMusicFloat& t);
std::string ToDebugString(const TimeValueMusicPulse& t);
std::string ToDebugString(const TimeValueSMPTE& t);
std::string ToDebugString(const TimeValueVariant& t);
std::string ToDebugString(const CommonTimeValueVariant& t);

// Elements -------------------------------------------------------------------------------------

std::string ToValueString(const MIDI::NoteOnElement& e);
std::string ToValueString(const MIDI::MixedElement& e);
std::string ToValueString(const MIDI::SystemCommonElement& e);
std::string ToValueString(const MIDI::RealtimeElement& e);
std::string ToValueString(const MIDI::RawSysExElement& e);

std::string ToDebugString(const MIDI::RawDataElement& e);
std::string ToDebugString(const MIDI::RawSysExElement& e);
std::string ToDebugString(const MIDI::DiscreteElement& e);
std::string ToDebugString(const MIDI::MixedElement& e);
std::string ToDebugString(const MIDI::AnyCommonTimeElement& e);
std::string ToDebugString(const MIDI::AnyElement& e);

// Vectors and tuples ---------------------------------------------------------------------------

template <typename Element>
inline constexpr bool hasElementValueString =
    std::is_same_v<Element, MIDI::NoteOnElement> || std::is_same_v<Element, MIDI::MixedElement> ||
    std::is_same_v<Element, MIDI::SystemCommonElement> || std::is_same_v<Element, MIDI::RealtimeElement> ||
    std::is_same_v<Element, MIDI::RawSysExElement>;

/// "[ ", every element's text followed by one blank, then " ]".
template <typename Element, typename = std::enable_if_t<hasElementValueString<Element>>>
std::string ToValueString(const std::vector<Element>& elements) {
    std::string text = "[ ";
    for (const Element& e : elements) {
        text += ToValueString(e);
        text += ' ';
    }
    text += " ]";
    return text;
}

/// The sounding note-ons, "\n", the filtered stream.
std::string ToValueString(const MIDI::LiveStreamTuple& tuple);
/// The live stream, system common, realtime and SysEx vectors, each followed by "\n".
std::string ToValueString(const MIDI::AllMessageTuple& tuple);
/// The system common, realtime and SysEx vectors, each followed by "\n".
std::string ToValueString(const MIDI::NonChannelMessageTuple& tuple);

} // namespace sp
