/*
 * Converts between five time representations: seconds, sample index, music float (whole units plus
 * a fraction), music pulse (bar, beat and pulse) and SMPTE timecode, all according to a TimeSetup.
 * Seconds is the hub: every conversion that is not an identity goes to seconds first with
 * ToSeconds and then from seconds to the target, so each path has two steps at most. A None input
 * stays None through these steps, and variant overloads dispatch through VisitTimeValue with fixed
 * fallbacks. Floating results become integers through saturating floor helpers. The range
 * functions turn a sample position or length into a fraction of a sample range, clipped to 0..1.
 */
#include "midi/TimeConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace sp {

namespace {

// The rate used by the overloads that take no TimeSetup.
constexpr std::uint32_t fixedSampleRate = 44100;

/// floor(x) as a 64-bit integer, saturating; NaN gives 0. Out-of-range times then wrap
/// into their fields instead of hitting an undefined float-to-integer conversion.
std::int64_t floorToInt64(double x) {
    if (std::isnan(x))
        return 0;
    const double f = std::floor(x);
    // Comparisons use <= and >= because the double nearest the int64 maximum is 2^63, one past the
    // range, so converting it would be undefined.
    if (f <= static_cast<double>(std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    if (f >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(f);
}

/// floor(x) as a 32-bit integer, saturating; NaN gives 0.
std::int32_t floorToInt32(double x) {
    // Saturates twice, first to 64 bits and then by clamping into the 32-bit range; for example,
    // 3e9 gives the int32 maximum.
    const std::int64_t f = floorToInt64(x);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(f, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

/// x rounded toward zero as a 32-bit integer, saturating; NaN gives 0.
std::int32_t truncateToInt32(double x) {
    // Mirrors the input so floor works on a non-negative number: -2.7 becomes -floor(2.7) = -2.
    return x < 0.0 ? -floorToInt32(-x) : floorToInt32(x);
}

float sampleRateOf(const TimeSetup& setup) {
    return static_cast<float>(setup.sampleRate);
}

SMPTEFrameRateEnum smpteRateOf(const TimeSetup& setup) {
    // Only the low three bits of the stored rate are kept, so any stored value maps to one of
    // eight enum values.
    return static_cast<SMPTEFrameRateEnum>(static_cast<std::uint8_t>(setup.defaultSMPTERate) & 0x7u);
}

// Keeps range fractions inside 0..1; NaN, for which clamp gives no meaningful result, becomes 0.
float clampFraction(float f) {
    if (std::isnan(f))
        return 0.0f;
    return std::clamp(f, 0.0f, 1.0f);
}

} // namespace

// To seconds ----------------------------------------------------------------------------------

TimeValueSeconds ToSeconds(const TimeValueSeconds& t, const TimeSetup&) {
    return t;
}

TimeValueSeconds ToSeconds(const TimeValueSampleIndex& t, const TimeSetup& setup) {
    if (t.isNone())
        return TimeValueSeconds::None();
    // Example: sample 44100 at a 44100 Hz setup is 1.0 s.
    return {static_cast<float>(t.sampleIndex) / sampleRateOf(setup)};
}

TimeValueSeconds ToSeconds(const TimeValueMusicFloat& t, const TimeSetup& setup) {
    if (t.isNone())
        return TimeValueSeconds::None();
    // Whole and fraction are summed into one count of units; each unit is beatsPerFraction beats.
    const float units = static_cast<float>(t.whole) + t.fraction;
    const double secondsPerBeat = 60.0 / static_cast<double>(setup.bpm);
    // Example: at 120 bpm with 4 beats per unit, 2 units and 0.5 give 2.5 units, which is 4 * 0.5
    // s * 2.5 = 5.0 s.
    return {static_cast<float>(static_cast<double>(setup.beatsPerFraction) * secondsPerBeat *
                               static_cast<double>(units))};
}

TimeValueSeconds ToSeconds(const TimeValueMusicPulse& t, const TimeSetup& setup) {
    if (t.isNone())
        return TimeValueSeconds::None();
    // A meter without pulses counts whole beats rather than dividing by zero.
    const float pulseBeats =
        t.ticksPerBeat == 0 ? 0.0f : static_cast<float>(t.pulse) / static_cast<float>(t.ticksPerBeat);
    // Bars count from 0: bar 1, beat 2 and pulse 480 of 960 in 4/4 is 4 + 2 + 0.5 = 6.5 beats,
    // which is 3.25 s at 120 bpm.
    const float beats = static_cast<float>(t.bar) * static_cast<float>(t.beatsPerMeasure) +
                        static_cast<float>(t.beat) + pulseBeats;
    return {static_cast<float>(static_cast<double>(beats) * 60.0 / static_cast<double>(setup.bpm))};
}

TimeValueSeconds ToSeconds(const TimeValueSMPTE& t, const TimeSetup&) {
    // An unknown rate has no frames per second, so the time means nothing.
    if (t.isNone())
        return TimeValueSeconds::None();
    // The rate comes from the value itself, not from the setup.
    const std::uint32_t fps = GetIntFrameRate(t.getFrameRate());
    const std::uint32_t wholeSeconds = t.hours * 3600u + t.minutes * 60u + t.seconds;
    // Example: 0:01:02 with frame 15 at 30 fps is 62 + 0.5 = 62.5 s.
    return {static_cast<float>(wholeSeconds) + static_cast<float>(t.frames) / static_cast<float>(fps)};
}

TimeValueSeconds ToSeconds(const TimeValueVariant& t, const TimeSetup& setup) {
    // When no held kind applies, both fallbacks give 0 seconds rather than None.
    return VisitTimeValue(
        t, [&](const auto& held) { return ToSeconds(held, setup); }, TimeValueSeconds{0.0f},
        TimeValueSeconds{0.0f});
}

TimeValueSeconds ToSeconds(const CommonTimeValueVariant& t, const TimeSetup& setup) {
    return VisitTimeValue(
        t, [&](const auto& held) { return ToSeconds(held, setup); }, TimeValueSeconds{0.0f},
        TimeValueSeconds{0.0f});
}

TimeValueSeconds ToSeconds(int sampleIndex) {
    // -1 is the no-position marker and maps to None.
    if (sampleIndex == -1)
        return TimeValueSeconds::None();
    return {static_cast<float>(sampleIndex) / static_cast<float>(fixedSampleRate)};
}

// To sample index -----------------------------------------------------------------------------

TimeValueSampleIndex ToSampleIndex(const TimeValueSeconds& t, const TimeSetup& setup) {
    if (t.isNone())
        return TimeValueSampleIndex::None();
    const float samples = t.seconds * sampleRateOf(setup);
    // Rounds down: 0.5 s at 48000 Hz is sample 24000, and values outside the int32 range saturate.
    return {floorToInt32(samples)};
}

TimeValueSampleIndex ToSampleIndex(const TimeValueSampleIndex& t, const TimeSetup&) {
    return t;
}

TimeValueSampleIndex ToSampleIndex(const TimeValueMusicFloat& t, const TimeSetup& setup) {
    return ToSampleIndex(ToSeconds(t, setup), setup);
}

TimeValueSampleIndex ToSampleIndex(const TimeValueMusicPulse& t, const TimeSetup& setup) {
    return ToSampleIndex(ToSeconds(t, setup), setup);
}

TimeValueSampleIndex ToSampleIndex(const TimeValueSMPTE& t, const TimeSetup& setup) {
    return ToSampleIndex(ToSeconds(t, setup), setup);
}

TimeValueSampleIndex ToSampleIndex(const TimeValueVariant& t, const TimeSetup& setup) {
    // The fallbacks here are None and sample index 0.
    return VisitTimeValue(
        t, [&](const auto& held) { return ToSampleIndex(held, setup); }, TimeValueSampleIndex::None(),
        TimeValueSampleIndex{0});
}

TimeValueSampleIndex ToSampleIndex(const CommonTimeValueVariant& t, const TimeSetup& setup) {
    return VisitTimeValue(
        t, [&](const auto& held) { return ToSampleIndex(held, setup); }, TimeValueSampleIndex::None(),
        TimeValueSampleIndex{0});
}

TimeValueSampleIndex ToSampleIndex(float seconds) {
    // Uses the seconds type's own None test to spot the marker, then converts at the fixed rate.
    if (TimeValueSeconds{seconds}.isNone())
        return TimeValueSampleIndex::None();
    const float samples = seconds * static_cast<float>(fixedSampleRate);
    return {floorToInt32(samples)};
}

// To music float ------------------------------------------------------------------------------

TimeValueMusicFloat ToMusicFloat(const TimeValueSeconds& t, const TimeSetup& setup) {
    if (t.isNone())
        return TimeValueMusicFloat::None();
    // The inverse of ToSeconds for music floats: 5 s at 120 bpm is 10 beats, and with 4 beats per
    // unit that is 2.5 units.
    const float units = static_cast<float>(static_cast<double>(setup.bpm) * static_cast<double>(t.seconds) /
                                           60.0 / static_cast<double>(setup.beatsPerFraction));
    const std::int64_t whole = floorToInt64(units);
    // Flooring splits the units, so for finite non-negative input the fraction lies in 0..1: 2.5
    // becomes whole 2 and fraction 0.5.
    return {static_cast<std::uint32_t>(whole), units - static_cast<float>(whole)};
}

TimeValueMusicFloat ToMusicFloat(const TimeValueSampleIndex& t, const TimeSetup& setup) {
    return ToMusicFloat(ToSeconds(t, setup), setup);
}

TimeValueMusicFloat ToMusicFloat(const TimeValueMusicFloat& t, const TimeSetup&) {
    return t;
}

TimeValueMusicFloat ToMusicFloat(const TimeValueMusicPulse& t, const TimeSetup& setup) {
    return ToMusicFloat(ToSeconds(t, setup), setup);
}

TimeValueMusicFloat ToMusicFloat(const TimeValueSMPTE& t, const TimeSetup& setup) {
    return ToMusicFloat(ToSeconds(t, setup), setup);
}

TimeValueMusicFloat ToMusicFloat(const TimeValueVariant& t, const TimeSetup& setup) {
    return VisitTimeValue(
        t, [&](const auto& held) { return ToMusicFloat(held, setup); }, TimeValueMusicFloat{0, 0.0f},
        TimeValueMusicFloat{0, 0.0f});
}

TimeValueMusicFloat ToMusicFloat(const CommonTimeValueVariant& t, const TimeSetup& setup) {
    return VisitTimeValue(
        t, [&](const auto& held) { return ToMusicFloat(held, setup); }, TimeValueMusicFloat{0, 0.0f},
        TimeValueMusicFloat{0, 0.0f});
}

// To music pulse ------------------------------------------------------------------------------

TimeValueMusicPulse ToMusicPulse(const TimeValueSeconds& t, const TimeSetup& setup) {
    if (t.isNone())
        return TimeValueMusicPulse::None();
    const std::int32_t beatsPerMeasure = setup.defaultBeatsPerMeasure;
    // A zero meter would divide by zero in the bar and beat split below, so it returns the start
    // of a 4/4 meter with 960 ticks per beat.
    if (beatsPerMeasure == 0)
        return TimeValueMusicPulse{0, 0, 0, 4, 960};

    const float beats =
        static_cast<float>(static_cast<double>(setup.bpm) * static_cast<double>(t.seconds) / 60.0);
    // Whole beats are split into bar and beat, and the fractional beat is scaled into pulses.
    const std::int32_t wholeBeats = floorToInt32(beats);
    // std::fmod keeps the sign of beats, and the pulse conversion truncates toward zero to match.
    const float pulses = static_cast<float>(setup.defaultTicksPerBeat) * std::fmod(beats, 1.0f);

    TimeValueMusicPulse result;
    // Example: 3.25 s at 120 bpm is 6.5 beats; in 4/4 that is bar 1, beat 2, and 960 * 0.5 = 480
    // pulses, which inverts the ToSeconds example.
    result.bar = static_cast<std::uint32_t>(wholeBeats / beatsPerMeasure);
    result.beat = static_cast<std::uint16_t>(wholeBeats % beatsPerMeasure);
    result.pulse = static_cast<std::uint16_t>(truncateToInt32(pulses));
    // The result carries the setup's meter, so a later ToSeconds uses the same division.
    result.beatsPerMeasure = setup.defaultBeatsPerMeasure;
    result.ticksPerBeat = setup.defaultTicksPerBeat;
    return result;
}

TimeValueMusicPulse ToMusicPulse(const TimeValueSampleIndex& t, const TimeSetup& setup) {
    return ToMusicPulse(ToSeconds(t, setup), setup);
}

TimeValueMusicPulse ToMusicPulse(const TimeValueMusicFloat& t, const TimeSetup& setup) {
    return ToMusicPulse(ToSeconds(t, setup), setup);
}

TimeValueMusicPulse ToMusicPulse(const TimeValueMusicPulse& t, const TimeSetup&) {
    return t;
}

TimeValueMusicPulse ToMusicPulse(const TimeValueSMPTE& t, const TimeSetup& setup) {
    return ToMusicPulse(ToSeconds(t, setup), setup);
}

TimeValueMusicPulse ToMusicPulse(const TimeValueVariant& t, const TimeSetup& setup) {
    return VisitTimeValue(
        t, [&](const auto& held) { return ToMusicPulse(held, setup); }, TimeValueMusicPulse{},
        TimeValueMusicPulse{});
}

TimeValueMusicPulse ToMusicPulse(const CommonTimeValueVariant& t, const TimeSetup& setup) {
    return VisitTimeValue(
        t, [&](const auto& held) { return ToMusicPulse(held, setup); }, TimeValueMusicPulse{},
        TimeValueMusicPulse{});
}

// To SMPTE ------------------------------------------------------------------------------------

TimeValueSMPTE ToSMPTE(const TimeValueSeconds& t, const TimeSetup& setup) {
    // The target frame rate comes from the setup's default; the integer rate cannot be 0 past this
    // check.
    const SMPTEFrameRateEnum rate = smpteRateOf(setup);
    const std::uint32_t fps = GetIntFrameRate(rate);
    if (t.isNone() || fps == 0)
        return TimeValueSMPTE::None();

    const double s = t.seconds;
    const double secondsInMinute = std::fmod(s, 60.0);
    TimeValueSMPTE result;
    // Each field is computed from the total seconds: 3725.5 s gives hours floor(1.03) = 1, minutes
    // floor(62.09) % 60 = 2, and seconds floor(5.5) = 5. Masks keep each value within its field.
    result.hours = static_cast<std::uint32_t>(floorToInt64(s / 3600.0) & 0xFF);
    result.minutes = static_cast<std::uint32_t>((floorToInt64(s / 60.0) % 60) & 0xFF);
    result.seconds = static_cast<std::uint32_t>(floorToInt64(secondsInMinute) & 0xFF);
    // The fractional second times fps gives the frame: 0.5 s at 30 fps is frame 15. The mask keeps
    // it within 0..31.
    result.frames = static_cast<std::uint32_t>(
        floorToInt64(static_cast<double>(fps) * std::fmod(secondsInMinute, 1.0)) & 0x1F);
    // The rate is stored with the time so the result can be read back by its own rate.
    result.frameRate = static_cast<std::uint32_t>(rate);
    return result;
}

TimeValueSMPTE ToSMPTE(const TimeValueSampleIndex& t, const TimeSetup& setup) {
    return ToSMPTE(ToSeconds(t, setup), setup);
}

TimeValueSMPTE ToSMPTE(const TimeValueMusicFloat& t, const TimeSetup& setup) {
    return ToSMPTE(ToSeconds(t, setup), setup);
}

TimeValueSMPTE ToSMPTE(const TimeValueMusicPulse& t, const TimeSetup& setup) {
    return ToSMPTE(ToSeconds(t, setup), setup);
}

TimeValueSMPTE ToSMPTE(const TimeValueSMPTE& t, const TimeSetup&) {
    return t;
}

TimeValueSMPTE ToSMPTE(const TimeValueVariant& t, const TimeSetup& setup) {
    return VisitTimeValue(
        t, [&](const auto& held) { return ToSMPTE(held, setup); }, TimeValueSMPTE{}, TimeValueSMPTE{});
}

TimeValueSMPTE ToSMPTE(const CommonTimeValueVariant& t, const TimeSetup& setup) {
    return VisitTimeValue(
        t, [&](const auto& held) { return ToSMPTE(held, setup); }, TimeValueSMPTE{}, TimeValueSMPTE{});
}

// Between variants ----------------------------------------------------------------------------

TimeValueVariant Convert(const TimeValueVariant& t, MIDITypeID kind, const TimeSetup& setup) {
    TimeValueVariant result;
    // The kind picks the target type; an unknown kind returns the variant as default-constructed.
    switch (kind) {
    case MIDITypeIDOf<TimeValueSeconds>:
        result.set(ToSeconds(t, setup));
        break;
    case MIDITypeIDOf<TimeValueMusicFloat>:
        result.set(ToMusicFloat(t, setup));
        break;
    case MIDITypeIDOf<TimeValueMusicPulse>:
        result.set(ToMusicPulse(t, setup));
        break;
    case MIDITypeIDOf<TimeValueSampleIndex>:
        result.set(ToSampleIndex(t, setup));
        break;
    case MIDITypeIDOf<TimeValueSMPTE>:
        result.set(ToSMPTE(t, setup));
        break;
    default:
        break;
    }
    return result;
}

// Range fractions -----------------------------------------------------------------------------

float TimeToFloatWithRangeClipped(const TimeValueSampleIndex& t, const TimeRangeSampleIndex& range,
                                  const TimeSetup&) {
    // The span is taken in float; a zero-length range returns 0 instead of dividing by zero.
    const float start = static_cast<float>(range.start);
    const float end = start + static_cast<float>(range.length);
    const float span = end - start;
    if (span == 0.0f)
        return 0.0f;
    const float offset = static_cast<float>(t.sampleIndex) - start;
    // Example: a range starting at 1000 with length 2000 puts sample 2000 at 0.5; positions before
    // or after the range clip to 0 or 1.
    return clampFraction(static_cast<float>(static_cast<double>(offset) / static_cast<double>(span)));
}

float LengthToFloatWithRangeClipped(const TimeValueSampleIndex& length, const TimeRangeSampleIndex& range,
                                    const TimeSetup&) {
    if (range.length == 0)
        return 0.0f;
    // Example: a length of 500 samples in a 2000-sample range is 0.25, and longer lengths clip to
    // 1.
    return clampFraction(
        static_cast<float>(static_cast<double>(length.sampleIndex) / static_cast<double>(range.length)));
}

float TimeToFloatWithRangeClipped(const TimeValueVariant& t, const TimeRangeSampleIndex& range,
                                  float defaultValue, const TimeSetup& setup) {
    if (t.empty())
        return defaultValue;
    // An empty variant yields the caller's default; any other is converted to samples first.
    return TimeToFloatWithRangeClipped(ToSampleIndex(t, setup), range, setup);
}

float LengthToFloatWithRangeClipped(const TimeValueVariant& length, const TimeRangeSampleIndex& range,
                                    float defaultValue, const TimeSetup& setup,
                                    const TimeSetup& lengthSetup) {
    if (length.empty())
        return defaultValue;
    // The length is converted with its own lengthSetup; the inner function ignores the setup it is
    // passed.
    return LengthToFloatWithRangeClipped(ToSampleIndex(length, lengthSetup), range, setup);
}

} // namespace sp
