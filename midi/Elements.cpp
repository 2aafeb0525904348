/*
 * Converts elements between their kinds and tests whether an element's time lies at or before a
 * given time. Conversions into a mixed element always succeed and give it no length. Those into a
 * note-on, note-off or whole note first check which message the source holds, and otherwise answer
 * false without touching the target. The tests on sample positions compare integers; the variant
 * ones fall back to seconds. The mixed-element test orders a note-on before a whole note that
 * starts at the same sample.
 */
#include "midi/Elements.h"

#include "midi/TimeConversions.h"

namespace sp::MIDI {

bool ConvertElement(MixedElement& target, const NoteOnElement& source) {
    // The note-on is set as it is; a mixed element has no slot, so the source's slot is dropped.
    target.message.set(source.message);
    target.time = source.time;
    target.length = -1;
    target.port = source.port;
    return true;
}

bool ConvertElement(MixedElement& target, const FilteredDiscreteElement& source) {
    ConvertMessage(target.message, source.message);
    target.time = source.time;
    target.length = -1;
    target.port = source.port;
    return true;
}

bool ConvertElement(MixedElement& target, const DiscreteElement& source) {
    ConvertMessage(target.message, source.message);
    target.time = source.time;
    target.length = -1;
    target.port = source.port;
    return true;
}

bool ConvertElement(DiscreteElement& target, const MixedElement& source) {
    // The mixed element's length is dropped, as a discrete element has none.
    ConvertMessage(target.message, source.message);
    target.time = source.time;
    target.port = source.port;
    return true;
}

namespace {

template <typename Target, typename Source>
bool convertHeldNote(Target& target, const Source& source) {
    using Note = decltype(target.message);
    if (!source.message.template holds<Note>())
        return false;
    target.message = source.message.template get<Note>();
    target.time = source.time;
    target.port = source.port;
    return true;
}

} // namespace

bool ConvertElement(NoteOnElement& target, const DiscreteElement& source) {
    return convertHeldNote(target, source);
}

bool ConvertElement(NoteOnElement& target, const MixedElement& source) {
    return convertHeldNote(target, source);
}

bool ConvertElement(NoteOffElement& target, const DiscreteElement& source) {
    return convertHeldNote(target, source);
}

bool ConvertElement(NoteOffElement& target, const MixedElement& source) {
    return convertHeldNote(target, source);
}

bool ConvertElement(ContinuousElement& target, const MixedElement& source) {
    if (!source.message.holds<FullNote>())
        return false;
    target.message.set(source.message.get<FullNote>());
    target.time = source.time;
    // The length is copied as it stands, -1 included.
    target.length = source.length;
    target.port = source.port;
    return true;
}

} // namespace sp::MIDI

namespace sp {

// Element times compare as integers: as float seconds, positions above 2^24 samples
// would tie.

bool LTElementSampleIndex(const MIDI::MixedElement& x, const TimeValueSampleIndex& t) {
    // At or before, hence <=: an element at sample 100 against t = 100 answers true.
    return x.time <= t;
}

bool LTRawElementSampleIndex(const MIDI::RawDataElement& x, const TimeValueSampleIndex& t) {
    return x.time <= t;
}

bool LTNoteOnElementSampleIndex(const MIDI::NoteOnElement& x, const TimeValueSampleIndex& t) {
    return x.time <= t;
}

bool LTNoteOffElementSampleIndex(const MIDI::NoteOffElement& x, const TimeValueSampleIndex& t) {
    return x.time <= t;
}

bool LTDiscreteElementSampleIndex(const MIDI::DiscreteElement& x, const TimeValueSampleIndex& t) {
    return x.time <= t;
}

bool LTContinuousElementSampleIndex(const MIDI::ContinuousElement& x, const TimeValueSampleIndex& t) {
    return x.time <= t;
}

bool LTSystemCommonElementSampleIndex(const MIDI::SystemCommonElement& x, const TimeValueSampleIndex& t) {
    return x.time <= t;
}

bool LTRealtimeElementSampleIndex(const MIDI::RealtimeElement& x, const TimeValueSampleIndex& t) {
    return x.time <= t;
}

bool LTRawSysExElementSampleIndex(const MIDI::RawSysExElement& x, const TimeValueSampleIndex& t) {
    return x.time <= t;
}

namespace {

template <typename Variant>
bool atOrBefore(const CommonTimeValueVariant& x, const Variant& t) {
    // Integers only when both sides are sample positions; a mixed pair goes through seconds.
    if (x.holds<TimeValueSampleIndex>() && t.template holds<TimeValueSampleIndex>())
        return x.get<TimeValueSampleIndex>() <= t.template get<TimeValueSampleIndex>();
    // A default-constructed setup, not any buffer's, serves both conversions, so both sides are
    // measured alike.
    const TimeSetup defaultSetup;
    return ToSeconds(x, defaultSetup) <= ToSeconds(t, defaultSetup);
}

} // namespace

bool LTElementTimeValue(const MIDI::AnyCommonTimeElement& x, const TimeValueVariant& t) {
    return atOrBefore(x.time, t);
}

bool LTElementCommonTimeValue(const MIDI::AnyCommonTimeElement& x, const CommonTimeValueVariant& t) {
    return atOrBefore(x.time, t);
}

bool LTMixedElementSampleIndex(const MIDI::MixedElement& x, const MIDI::MixedElement& e) {
    if (x.time < e.time)
        return true;
    if (x.time != e.time)
        return false;
    // At equal times only a whole note placed before a note-on is refused: a note-on at 50 against
    // a whole note at 50 answers true, the reverse false.
    return !(x.message.holds<FullNote>() && e.message.holds<NoteOn>());
}

} // namespace sp
