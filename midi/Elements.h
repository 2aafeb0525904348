#pragma once

#include "midi/MIDIClassVariant.h"
#include "midi/MIDIMessages.h"
#include "midi/TimeValues.h"

#include <cstdint>

// Elements: a message placed in time. Times are sample positions (-1 is none) and the
// port is the input the message came in on.

namespace sp::MIDI {

struct RawDataElement {
    MIDIRawData rawData;
    TimeValueSampleIndex time;
    std::uint32_t port = 0;
};
// A block's events are read in a row: the bytes held inline cost the element no size.
static_assert(sizeof(RawDataElement) <= 32);

/// One channel message.
struct DiscreteElement {
    DiscreteMessageVariant message;
    TimeValueSampleIndex time;
    std::uint32_t port = 0;
};

/// A channel message that is neither a sounding note-on nor a whole note.
struct FilteredDiscreteElement {
    DiscreteMessageVariant message;
    TimeValueSampleIndex time;
    std::uint32_t port = 0;
};

struct NoteOnElement {
    static constexpr std::uint32_t AfterAll = 0xFFFFFFFFu;

    NoteOn message;
    TimeValueSampleIndex time;
    std::uint32_t port = 0;
    /// How many other messages of its sample came before it, where a capture keeps that;
    /// AfterAll places it after all of them.
    std::uint32_t slot = AfterAll;
};

struct NoteOffElement {
    NoteOff message;
    TimeValueSampleIndex time;
    std::uint32_t port = 0;
};

/// A whole note: its time is the note's start.
struct ContinuousElement {
    ContinuousMessageVariant message;
    TimeValueSampleIndex time;
    /// Samples; -1 is none.
    std::int32_t length = -1;
    std::uint32_t port = 0;
};

/// Any channel message or whole note; whole notes carry their length.
struct MixedElement {
    AnyMessageVariant message;
    TimeValueSampleIndex time;
    /// Samples; -1 is none.
    std::int32_t length = -1;
    std::uint32_t port = 0;
};

struct SystemCommonElement {
    SystemCommonMessageVariant message;
    TimeValueSampleIndex time;
    std::uint32_t port = 0;
};

struct RealtimeElement {
    RealtimeMessageVariant message;
    TimeValueSampleIndex time;
    std::uint32_t port = 0;
};

struct RawSysExElement {
    RawSysExMessage message;
    TimeValueSampleIndex time;
    std::uint32_t port = 0;
};

/// A channel message or whole note whose time and length may be of any time kind.
struct AnyElement {
    AnyMessageVariant message;
    TimeValueVariant time;
    TimeValueVariant length;
    std::uint32_t port = 0;
};

struct AnyCommonTimeElement {
    AnyMessageVariant message;
    CommonTimeValueVariant time;
    CommonTimeValueVariant length;
    std::uint32_t port = 0;
};

// Conversions between element kinds --------------------------------------------------------

/// The note-on with length -1.
bool ConvertElement(MixedElement& target, const NoteOnElement& source);
/// The message with length -1.
bool ConvertElement(MixedElement& target, const FilteredDiscreteElement& source);
/// The message with length -1.
bool ConvertElement(MixedElement& target, const DiscreteElement& source);
/// A whole note becomes an empty message.
bool ConvertElement(DiscreteElement& target, const MixedElement& source);
/// The following fill the target and answer true only when the source holds the
/// target's kind; otherwise the target is left as it was.
bool ConvertElement(NoteOnElement& target, const DiscreteElement& source);
bool ConvertElement(NoteOnElement& target, const MixedElement& source);
bool ConvertElement(NoteOffElement& target, const DiscreteElement& source);
bool ConvertElement(NoteOffElement& target, const MixedElement& source);
bool ConvertElement(ContinuousElement& target, const MixedElement& source);

} // namespace sp::MIDI

namespace sp {

// At-or-before tests: true when the element's time is at or before the given time. ---------

bool LTElementSampleIndex(const MIDI::MixedElement& x, const TimeValueSampleIndex& t);
bool LTRawElementSampleIndex(const MIDI::RawDataElement& x, const TimeValueSampleIndex& t);
bool LTNoteOnElementSampleIndex(const MIDI::NoteOnElement& x, const TimeValueSampleIndex& t);
bool LTNoteOffElementSampleIndex(const MIDI::NoteOffElement& x, const TimeValueSampleIndex& t);
bool LTDiscreteElementSampleIndex(const MIDI::DiscreteElement& x, const TimeValueSampleIndex& t);
bool LTContinuousElementSampleIndex(const MIDI::ContinuousElement& x, const TimeValueSampleIndex& t);
bool LTSystemCommonElementSampleIndex(const MIDI::SystemCommonElement& x, const TimeValueSampleIndex& t);
bool LTRealtimeElementSampleIndex(const MIDI::RealtimeElement& x, const TimeValueSampleIndex& t);
bool LTRawSysExElementSampleIndex(const MIDI::RawSysExElement& x, const TimeValueSampleIndex& t);
/// Sample indices compare as integers; other kinds through seconds at the default setup.
bool LTElementTimeValue(const MIDI::AnyCommonTimeElement& x, const TimeValueVariant& t);
bool LTElementCommonTimeValue(const MIDI::AnyCommonTimeElement& x, const CommonTimeValueVariant& t);

/// Whether x belongs at or before e in a live stream: x's time is earlier, or equal
/// unless x is a whole note and e a note-on (a note-on goes before the whole note that
/// starts with it).
bool LTMixedElementSampleIndex(const MIDI::MixedElement& x, const MIDI::MixedElement& e);

} // namespace sp
