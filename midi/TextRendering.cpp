/*
 * Builds the text forms of MIDI messages, times, elements and stream tuples. Small messages and
 * times are written straight into a TextBuffer by the AppendValueString overloads, using a digit
 * writer tuned for the small numbers typical of MIDI data. Each matching ToValueString fills a
 * fresh buffer through byAppending and returns its string. Larger forms, such as universal SysEx,
 * elements and tuples, are joined from std::string pieces, and every element's text opens with a
 * port-and-time head. Debug forms either reuse the value form or add a label such as "Time: " or
 * "Message: "; variants are rendered by switching on their tag or through the visit helpers.
 */
#include "midi/TextRendering.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace sp {

namespace {

// Unsigned decimal via the standard library, used for the pieces that are joined as std::string
// rather than appended to a buffer.
std::string number(std::uint64_t value) {
    return std::to_string(value);
}

/// The two digits of 0 to 99, in order.
constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/// Writes value in decimal at to, which has room for 20 characters; returns how many it
/// wrote. Most numbers in a log are MIDI data bytes: below 1000 they are written here.
std::size_t writeNumber(char* to, std::uint64_t value) {
    // A single digit is its character offset from '0'; for example, 7 gives "7".
    if (value < 10) {
        to[0] = static_cast<char>('0' + value);
        return 1;
    }
    // Two digits are copied as one pair from the table at offset 2 * value; for 42 that is offset
    // 84, giving "42".
    if (value < 100) {
        std::memcpy(to, digitPairs + 2 * value, 2);
        return 2;
    }
    // Three digits are the hundreds digit plus the pair for the remainder; for 257 that is '2' and
    // then the pair at offset 2 * 57 = 114, giving "257".
    if (value < 1000) {
        to[0] = static_cast<char>('0' + value / 100);
        std::memcpy(to + 1, digitPairs + 2 * (value % 100), 2);
        return 3;
    }
    // The 20 characters of room always suffice, since the largest 64-bit unsigned value has 20
    // digits; the length is how far to_chars advanced past the start.
    return static_cast<std::size_t>(std::to_chars(to, to + 20, value).ptr - to);
}

// Asks the buffer for 20 writable characters, writes the digits into them, then commits only the
// count actually written.
void appendNumber(TextBuffer& out, std::uint64_t value) {
    out.commit(writeNumber(out.room(20), value));
}

/// A literal's text, its length known where it is written.
template <std::size_t size>
void appendLiteral(TextBuffer& out, const char (&text)[size]) {
    // The array size counts the terminating null, so size - 1 is the text length; "None" has size
    // 5 and appends 4 characters.
    out.append(text, size - 1);
}

/// label "[ch: " channel "] ", the opening of every channel message's text.
template <std::size_t size>
void appendChannel(TextBuffer& out, const char (&label)[size], std::uint8_t channel) {
    // For a Note On on channel 3 this yields "Note On: [ch: 3] ", and the message's own numbers
    // follow directly after.
    appendLiteral(out, label);
    appendLiteral(out, "[ch: ");
    appendNumber(out, channel);
    appendLiteral(out, "] ");
}

// Renders any value that has an AppendValueString overload into a fresh buffer and returns it as a
// string, which is how most ToValueString overloads get their text.
template <typename T>
std::string byAppending(const T& value) {
    TextBuffer text;
    AppendValueString(text, value);
    return text.str();
}

// Signed decimal, so negative samples and percents keep their minus sign.
std::string signedNumber(std::int64_t value) {
    return std::to_string(value);
}

std::string hexDump(const std::vector<std::uint8_t>& bytes) {
    return bytesToHexString(bytes.data(), bytes.size());
}

/// A sample position or length: decimal, or "None" for -1.
std::string samplesText(std::int32_t samples) {
    // -1 is the marker for no sample position; any other value, negatives included, prints as a
    // plain number.
    return samples == -1 ? std::string("None") : signedNumber(samples);
}

/// A sample position or length labelled "Time: ", or "None" for -1.
std::string samplesDebugText(std::int32_t samples) {
    // Only a real position gets the "Time: " label; the marker -1 prints as bare "None".
    return samples == -1 ? std::string("None") : "Time: " + signedNumber(samples);
}

/// "[Port: " port "][" time "]", the opening of every element's text.
std::string elementHead(std::uint32_t port, const std::string& time) {
    // For port 2 at sample 480 this gives "[Port: 2][480]"; the caller chooses the time text, so
    // debug forms can pass labelled or variant times.
    return "[Port: " + number(port) + "][" + time + "]";
}

// Generic lambdas passed to VisitTimeValue, so that each held time kind selects its own
// ToValueString or ToDebugString overload.
const auto valueText = [](const auto& value) { return ToValueString(value); };
const auto debugText = [](const auto& value) { return ToDebugString(value); };

template <typename Variant>
void appendChannelMessage(TextBuffer& out, const Variant& v) {
    // The visitor appends whichever channel message the variant holds and always reports 0.
    const auto append = [&out](const auto& message) {
        AppendValueString(out, message);
        return 0;
    };
    // Tag 0 is treated as an empty variant and prints "None"; a visit result other than the
    // visitor's 0 prints "Error".
    if (v.tag == 0)
        appendLiteral(out, "None");
    else if (VisitChannelMessage(v, append, 1, 1) != 0)
        appendLiteral(out, "Error");
}

} // namespace

// Hex digits are taken by table lookup for each nibble; an empty input appends nothing.
void AppendHexString(TextBuffer& out, const std::uint8_t* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    if (count == 0)
        return;
    // Each byte takes two digits, and every byte but the first adds a blank, so 3 bytes need 3 * 3
    // - 1 = 8 characters, as in "01 7F F0". The early return keeps count * 3 - 1 from wrapping
    // when count is 0.
    out.reserve(out.size() + count * 3 - 1);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out += ' ';
        // The high nibble is written first, so 0x7F renders as "7F".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
}

std::string bytesToHexString(const std::uint8_t* bytes, std::size_t count) {
    TextBuffer text;
    AppendHexString(text, bytes, count);
    return text.str();
}

// Raw bytes ------------------------------------------------------------------------------------

std::string ToValueString(const MIDIRawData& data) {
    // The dump is wrapped in square brackets; an empty block renders as "[]".
    return "[" + bytesToHexString(data.data(), data.size()) + "]";
}

std::string ToDebugString(const MIDIRawData& data) {
    // Prefixes the value form with "Raw: (".
    return "Raw: (" + ToValueString(data);
}

// Channel messages and whole notes -------------------------------------------------------------

void AppendValueString(TextBuffer& out, const NoteOn& m) {
    // Renders as "Note On: [ch: c] pitch velocity", with one blank between the two numbers.
    appendChannel(out, "Note On: ", m.channel);
    appendNumber(out, m.pitch);
    out += ' ';
    appendNumber(out, m.velocity);
}

void AppendValueString(TextBuffer& out, const NoteOff& m) {
    // Unlike Note On, the velocity here is labelled " vel:" with no blank after the colon.
    appendChannel(out, "Note Off: ", m.channel);
    appendNumber(out, m.pitch);
    appendLiteral(out, " vel:");
    appendNumber(out, m.velocity);
}

// The controller number comes first, then its value after " value: ".
void AppendValueString(TextBuffer& out, const ControlChange& m) {
    appendChannel(out, "Control Change: ", m.channel);
    appendNumber(out, m.number);
    appendLiteral(out, " value: ");
    appendNumber(out, m.value);
}

void AppendValueString(TextBuffer& out, const PitchBend& m) {
    // Only the stored value is printed, in decimal, with no scaling or centring applied.
    appendChannel(out, "Pitch Bend: ", m.channel);
    appendNumber(out, m.value);
}

void AppendValueString(TextBuffer& out, const PolyAftertouch& m) {
    appendChannel(out, "Poly Aftertouch: ", m.channel);
    appendNumber(out, m.pitch);
    appendLiteral(out, " value: ");
    appendNumber(out, m.value);
}

void AppendValueString(TextBuffer& out, const ProgramChange& m) {
    appendChannel(out, "Program Change: ", m.channel);
    appendNumber(out, m.program);
}

void AppendValueString(TextBuffer& out, const AfterTouch& m) {
    appendChannel(out, "After Touch: ", m.channel);
    appendNumber(out, m.value);
}

void AppendValueString(TextBuffer& out, const FullNote& m) {
    // Example: "Note: [ch: 1] 60 vel: 100/none" for a note whose release velocity is still unset.
    appendChannel(out, "Note: ", m.channel);
    appendNumber(out, m.pitch);
    appendLiteral(out, " vel: ");
    appendNumber(out, m.velocity);
    out += '/';
    // The noReleaseVelocity marker prints as "none" instead of its number.
    if (m.releaseVelocity == FullNote::noReleaseVelocity)
        appendLiteral(out, "none");
    else
        appendNumber(out, m.releaseVelocity);
}

// Each channel-message value form is built by the matching AppendValueString, through byAppending.
std::string ToValueString(const NoteOn& m) {
    return byAppending(m);
}
std::string ToValueString(const NoteOff& m) {
    return byAppending(m);
}
std::string ToValueString(const ControlChange& m) {
    return byAppending(m);
}
std::string ToValueString(const PitchBend& m) {
    return byAppending(m);
}
std::string ToValueString(const PolyAftertouch& m) {
    return byAppending(m);
}
std::string ToValueString(const ProgramChange& m) {
    return byAppending(m);
}
std::string ToValueString(const AfterTouch& m) {
    return byAppending(m);
}
std::string ToValueString(const FullNote& m) {
    return byAppending(m);
}

// Debug and value forms of channel messages and whole notes are identical.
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

void AppendValueString(TextBuffer& out, const MTCQuarterFrame& m) {
    // System common messages carry one data number, printed in decimal after the label.
    appendLiteral(out, "MTC Quarter frame: ");
    appendNumber(out, m.value);
}

void AppendValueString(TextBuffer& out, const SongPositionPointer& m) {
    appendLiteral(out, "Song Position Pointer: ");
    appendNumber(out, m.value);
}

void AppendValueString(TextBuffer& out, const SongSelect& m) {
    // This label ends in a blank, not a colon.
    appendLiteral(out, "Song Select ");
    appendNumber(out, m.value);
}

void AppendValueString(TextBuffer& out, const SystemCommonMessageVariant& v) {
    // Dispatches on the tag; Tune Request carries no data and is written as a fixed text.
    switch (v.tag) {
    case MIDITypeIDOf<MTCQuarterFrame>:
        return AppendValueString(out, v.get<MTCQuarterFrame>());
    case MIDITypeIDOf<SongPositionPointer>:
        return AppendValueString(out, v.get<SongPositionPointer>());
    case MIDITypeIDOf<SongSelect>:
        return AppendValueString(out, v.get<SongSelect>());
    case MIDITypeIDOf<TuneRequest>:
        appendLiteral(out, "Tune Request");
        return;
    // Any other tag, including that of an empty variant, prints the generic text.
    default:
        appendLiteral(out, "System Common: Other Message");
        return;
    }
}

void AppendValueString(TextBuffer& out, const RealtimeMessageVariant& v) {
    // All six realtime messages carry no data, so each tag maps straight to a fixed label.
    switch (v.tag) {
    case MIDITypeIDOf<RealtimeTimingClock>:
        appendLiteral(out, "Realtime Timing Clock");
        return;
    case MIDITypeIDOf<RealtimeStart>:
        appendLiteral(out, "Realtime Start");
        return;
    case MIDITypeIDOf<RealtimeContinue>:
        appendLiteral(out, "Realtime Continue");
        return;
    case MIDITypeIDOf<RealtimeStop>:
        appendLiteral(out, "Realtime Stop");
        return;
    case MIDITypeIDOf<RealtimeActiveSensing>:
        appendLiteral(out, "Realtime Active Sensing");
        return;
    case MIDITypeIDOf<RealtimeReset>:
        appendLiteral(out, "Realtime Reset");
        return;
    default:
        appendLiteral(out, "Realtime: Other Message");
        return;
    }
}

std::string ToValueString(const MTCQuarterFrame& m) {
    return byAppending(m);
}

std::string ToValueString(const SongPositionPointer& m) {
    return byAppending(m);
}

std::string ToValueString(const SongSelect& m) {
    return byAppending(m);
}

std::string ToValueString(const SystemCommonMessageVariant& v) {
    return byAppending(v);
}

std::string ToValueString(const RealtimeMessageVariant& v) {
    return byAppending(v);
}

// SysEx ----------------------------------------------------------------------------------------

void AppendValueString(TextBuffer& out, const RawSysExMessage& m) {
    // Example: a three-byte message renders as "Raw SysEx: (3) [F0 7E F7]", with the byte count in
    // decimal followed by the hex dump.
    appendLiteral(out, "Raw SysEx: (");
    appendNumber(out, m.size());
    appendLiteral(out, ") [");
    AppendHexString(out, m.data(), m.size());
    out += ']';
}

std::string ToValueString(const RawSysExMessage& m) {
    return byAppending(m);
}

std::string ToValueString(const UniversalSysExMessage& m) {
    // Multi-line text: the four identifiers each get their own line in decimal, then the data
    // length and a hex dump in brackets.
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

void AppendValueString(TextBuffer& out, const AnyMessageVariant& v) {
    // A FullNote is tested for first and rendered by its own overload; every other kind, and an
    // empty variant, goes through appendChannelMessage.
    if (v.holds<FullNote>())
        AppendValueString(out, v.get<FullNote>());
    else
        appendChannelMessage(out, v);
}

void AppendValueString(TextBuffer& out, const DiscreteMessageVariant& v) {
    appendChannelMessage(out, v);
}

std::string ToValueString(const AnyMessageVariant& v) {
    return byAppending(v);
}

std::string ToValueString(const DiscreteMessageVariant& v) {
    return byAppending(v);
}

std::string ToDebugString(const AnyMessageVariant& v) {
    // Prefixes the value form with "Message: ".
    return "Message: " + ToValueString(v);
}

std::string ToDebugString(const DiscreteMessageVariant& v) {
    return "Message: " + ToValueString(v);
}

// Times ----------------------------------------------------------------------------------------

void AppendValueString(TextBuffer& out, const TimeValueSeconds& t) {
    // Fixed notation with 3 decimals, as printf would write it in the "C" locale,
    // whatever the process locale. A log prints one per line, so the usual case is done
    // here: a float times 1000 is exact in a double (24 + 10 bits), so the rounding to
    // thousandths is decided exactly; an exact half, a negative (-0 too) or a huge value, and
    // infinity or not a number go to the library.
    const double thousandths = static_cast<double>(t.seconds) * 1000.0;
    // The fast path takes only values with the sign bit clear and fewer than 1e15 thousandths; the
    // comparison is false for NaN, so NaN falls through to the library.
    if (!std::signbit(t.seconds) && thousandths < 1.0e15) {
        // Below 1e15 the signed conversions serve, each one instruction.
        const auto truncated = static_cast<std::int64_t>(thousandths);
        // The fractional part of the thousandths is exact, so it alone decides the rounding: above
        // one half rounds up, and below it truncates.
        const double rest = thousandths - static_cast<double>(truncated);
        if (rest != 0.5) {
            // Example: 2.5f gives 2500 thousandths with rest 0, so whole is 2500, which writes
            // "2", ".", "5", "00" and then "s", committing 6 characters to make "2.500s".
            const auto whole = static_cast<std::uint64_t>(truncated) + (rest > 0.5 ? 1 : 0);
            // Whole is below 1e15 + 1, so the integer part has at most 13 digits, and 13 plus the
            // point, three decimals and 's' fits in 25.
            char* to = out.room(25);
            const std::size_t digits = writeNumber(to, whole / 1000);
            const auto fraction = static_cast<unsigned>(whole % 1000);
            to[digits] = '.';
            to[digits + 1] = static_cast<char>('0' + fraction / 100);
            std::memcpy(to + digits + 2, digitPairs + 2 * (fraction % 100), 2);
            to[digits + 4] = 's';
            out.commit(digits + 5);
            return;
        }
    }
    // The largest float takes 44 characters; the room beyond it lets the piece copy's long
    // path be seen to stay inside the array.
    char text[128];
    const auto written =
        std::to_chars(std::begin(text), std::end(text), t.seconds, std::chars_format::fixed, 3);
    out.append(text, static_cast<std::size_t>(written.ptr - text));
    out += 's';
}

void AppendValueString(TextBuffer& out, const TimeValueMusicPulse& t) {
    // Written as "bar:beat:pulse"; the meter fields appear only in the debug form.
    appendNumber(out, t.bar);
    out += ':';
    appendNumber(out, t.beat);
    out += ':';
    appendNumber(out, t.pulse);
}

std::string ToValueString(const TimeValueSeconds& t) {
    return byAppending(t);
}

std::string ToValueString(const TimeValueSampleIndex& t) {
    return samplesText(t.sampleIndex);
}

std::string ToValueString(const TimeValueMusicFloat& t) {
    // The percent is truncated toward zero by the cast: whole 3 with fraction 0.256 gives 25.6,
    // printed as "3:25%".
    const float percent = t.fraction * 100.0f;
    // Fractions lie in 0..1; anything else prints as 0 rather than overflow the cast.
    const std::int64_t wholePercent = std::fabs(percent) < 1.0e9f ? static_cast<std::int64_t>(percent) : 0;
    return number(t.whole) + ":" + signedNumber(wholePercent) + "%";
}

std::string ToValueString(const TimeValueMusicPulse& t) {
    return byAppending(t);
}

std::string ToValueString(const TimeValueSMPTE& t) {
    // Written as "hours:minutes:seconds:frames" in plain decimal, with no zero padding.
    return number(t.hours) + ":" + number(t.minutes) + ":" + number(t.seconds) + ":" + number(t.frames);
}

std::string ToValueString(const TimeValueVariant& t) {
    // Each held kind uses its own value form; the two strings are the fallback texts when no kind
    // can be rendered.
    return VisitTimeValue(t, valueText, std::string("None"), std::string("Error"));
}

std::string ToValueString(const CommonTimeValueVariant& t) {
    return VisitTimeValue(t, valueText, std::string("None"), std::string("Error"));
}

std::string ToDebugString(const TimeValueSeconds& t) {
    return ToValueString(t);
}

std::string ToDebugString(const TimeValueSampleIndex& t) {
    // Only a real sample position gets the "Time: " label.
    return samplesDebugText(t.sampleIndex);
}

std::string ToDebugString(const TimeValueMusicFloat& t) {
    return "Time: " + ToValueString(t);
}

std::string ToDebugString(const TimeValueMusicPulse& t) {
    // Adds the meter to the value form: beats per measure after the beat and ticks per beat after
    // the pulse, each in parentheses.
    return "Time: " + number(t.bar) + ":" + number(t.beat) + "(" + number(t.beatsPerMeasure) +
           "):" + number(t.pulse) + "(" + number(t.ticksPerBeat) + ")";
}

std::string ToDebugString(const TimeValueSMPTE& t) {
    // This form has a spaced colon after the hours, unlike the value form.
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
    // Element value forms are the head, then the message in brackets; the time shown is the
    // element's sample index.
    return elementHead(e.port, samplesText(e.time.sampleIndex)) + "[" + ToValueString(e.message) + "]";
}

std::string ToValueString(const MIDI::MixedElement& e) {
    // Mixed elements add their length, in samples, between the head and the message.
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
    // Debug element forms pass the labelled sample text into the head and use the debug form of
    // the payload.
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
    // These elements hold a time variant, so both the head and the length use the variant's debug
    // text, whatever kind is held.
    return elementHead(e.port, ToDebugString(e.time)) + "[Length: " + ToDebugString(e.length) + "][" +
           ToDebugString(e.message) + "]";
}

std::string ToDebugString(const MIDI::AnyElement& e) {
    return elementHead(e.port, ToDebugString(e.time)) + "[Length: " + ToDebugString(e.length) + "][" +
           ToDebugString(e.message) + "]";
}

// Tuples ---------------------------------------------------------------------------------------

std::string ToValueString(const MIDI::LiveStreamTuple& tuple) {
    // The two parts are joined by one newline, with no newline at the end.
    return ToValueString(tuple.activeNotes) + "\n" + ToValueString(tuple.filteredStream);
}

std::string ToValueString(const MIDI::AllMessageTuple& tuple) {
    // Each part, the last included, is followed by a newline.
    return ToValueString(tuple.liveStream) + "\n" + ToValueString(tuple.systemCommon) + "\n" +
           ToValueString(tuple.realtime) + "\n" + ToValueString(tuple.rawSysEx) + "\n";
}

std::string ToValueString(const MIDI::NonChannelMessageTuple& tuple) {
    // Same layout as the all-message form, without the live stream.
    return ToValueString(tuple.systemCommon) + "\n" + ToValueString(tuple.realtime) + "\n" +
           ToValueString(tuple.rawSysEx) + "\n";
}

} // namespace sp
