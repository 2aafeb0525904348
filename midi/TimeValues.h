#pragma once

#include "midi/MIDIClassVariant.h"

#include <cstdint>
#include <limits>
#include <string>

namespace sp {

enum class SMPTEFrameRateEnum : std::uint8_t {
    None = 0,
    FPS24 = 1,
    FPS25 = 2,
    FPS29_97 = 3,
    FPS30 = 4,
};

/// Relates the time kinds to each other.
struct TimeSetup {
    std::uint64_t sampleRate = 44100;
    float bpm = 120.0f;
    /// Beats in one unit of TimeValueMusicFloat.
    float beatsPerFraction = 4.0f;
    std::uint16_t defaultBeatsPerMeasure = 4;
    std::uint16_t defaultTicksPerBeat = 960;
    SMPTEFrameRateEnum defaultSMPTERate = SMPTEFrameRateEnum::FPS24;
};

/// Seconds; minus infinity is none, and so is anything not above it.
struct TimeValueSeconds {
    float seconds = 0.0f;

    static constexpr TimeValueSeconds None() { return {-std::numeric_limits<float>::infinity()}; }
    constexpr bool isNone() const { return !(seconds > -std::numeric_limits<float>::infinity()); }
};

/// A sample position; -1 is none.
struct TimeValueSampleIndex {
    std::int32_t sampleIndex = 0;

    static constexpr TimeValueSampleIndex None() { return {-1}; }
    constexpr bool isNone() const { return sampleIndex == -1; }
};

/// whole + fraction units of TimeSetup::beatsPerFraction beats; whole all ones is none.
struct TimeValueMusicFloat {
    std::uint32_t whole = 0;
    float fraction = 0.0f;

    static constexpr TimeValueMusicFloat None() { return {0xFFFFFFFFu, 0.0f}; }
    constexpr bool isNone() const { return whole == 0xFFFFFFFFu; }
};

/// Bar, beat and pulse, counted from 0, with the meter they were counted in; bar all
/// ones is none.
struct TimeValueMusicPulse {
    std::uint32_t bar = 0;
    std::uint16_t beat = 0;
    std::uint16_t pulse = 0;
    std::uint16_t beatsPerMeasure = 4;
    std::uint16_t ticksPerBeat = 960;

    static constexpr TimeValueMusicPulse None() { return {0xFFFFFFFFu, 0, 0, 4, 960}; }
    constexpr bool isNone() const { return bar == 0xFFFFFFFFu; }
};

/// SMPTE time packed in one 32-bit word, from the lowest byte: hours, minutes, seconds,
/// then frames (5 bits) and the frame rate (3 bits). Frame rate None is none, and so is
/// a rate code without frames per second.
struct TimeValueSMPTE {
    std::uint32_t hours : 8;
    std::uint32_t minutes : 8;
    std::uint32_t seconds : 8;
    std::uint32_t frames : 5;
    std::uint32_t frameRate : 3;

    constexpr TimeValueSMPTE() : hours(0), minutes(0), seconds(0), frames(0), frameRate(0) {}
    constexpr TimeValueSMPTE(std::uint8_t hours_, std::uint8_t minutes_, std::uint8_t seconds_,
                             std::uint8_t frames_, SMPTEFrameRateEnum frameRate_)
        : hours(hours_),
          minutes(minutes_),
          seconds(seconds_),
          frames(frames_ & 0x1Fu),
          frameRate(static_cast<std::uint8_t>(frameRate_) & 0x7u) {}

    static constexpr TimeValueSMPTE None() { return {}; }
    /// Rate None, or a rate code without frames per second.
    constexpr bool isNone() const { return frameRate == 0 || frameRate > 4; }
    constexpr SMPTEFrameRateEnum getFrameRate() const { return static_cast<SMPTEFrameRateEnum>(frameRate); }
    /// The packed word.
    std::uint32_t word() const;
};
static_assert(sizeof(TimeValueSMPTE) == 4, "SMPTE time is one 32-bit word");

/// A start and a length in samples.
struct TimeRangeSampleIndex {
    std::int32_t start = 0;
    std::int32_t length = 0;
};

// Frame rates ---------------------------------------------------------------------------

/// 24, 25, 29.97 or 30; 0 for None and any unknown rate.
float GetFrameRate(SMPTEFrameRateEnum rate);
/// 24, 25, 29 or 30; 0 for None and any unknown rate. Every SMPTE computation counts
/// with these.
std::uint32_t GetIntFrameRate(SMPTEFrameRateEnum rate);

// Operators -------------------------------------------------------------------------------

// Inline: every merge, sort and search of a stream compares times at each step.
inline bool operator==(const TimeValueSampleIndex& a, const TimeValueSampleIndex& b) {
    return a.sampleIndex == b.sampleIndex;
}
inline bool operator!=(const TimeValueSampleIndex& a, const TimeValueSampleIndex& b) {
    return a.sampleIndex != b.sampleIndex;
}
inline bool operator<(const TimeValueSampleIndex& a, const TimeValueSampleIndex& b) {
    return a.sampleIndex < b.sampleIndex;
}
inline bool operator<=(const TimeValueSampleIndex& a, const TimeValueSampleIndex& b) {
    return a.sampleIndex <= b.sampleIndex;
}
inline bool operator>(const TimeValueSampleIndex& a, const TimeValueSampleIndex& b) {
    return a.sampleIndex > b.sampleIndex;
}
inline bool operator>=(const TimeValueSampleIndex& a, const TimeValueSampleIndex& b) {
    return a.sampleIndex >= b.sampleIndex;
}
/// 32-bit wrap-around; -1 gets no special treatment.
TimeValueSampleIndex operator+(const TimeValueSampleIndex& a, const TimeValueSampleIndex& b);
TimeValueSampleIndex operator-(const TimeValueSampleIndex& a, const TimeValueSampleIndex& b);

bool operator==(const TimeValueSeconds& a, const TimeValueSeconds& b);
bool operator!=(const TimeValueSeconds& a, const TimeValueSeconds& b);
bool operator<(const TimeValueSeconds& a, const TimeValueSeconds& b);
bool operator<=(const TimeValueSeconds& a, const TimeValueSeconds& b);
bool operator>(const TimeValueSeconds& a, const TimeValueSeconds& b);
bool operator>=(const TimeValueSeconds& a, const TimeValueSeconds& b);
TimeValueSeconds operator+(const TimeValueSeconds& a, const TimeValueSeconds& b);
TimeValueSeconds operator-(const TimeValueSeconds& a, const TimeValueSeconds& b);

bool operator==(const TimeValueMusicFloat& a, const TimeValueMusicFloat& b);
bool operator!=(const TimeValueMusicFloat& a, const TimeValueMusicFloat& b);
/// Adds wholes and fractions; a fraction sum of 1 or more carries one whole.
TimeValueMusicFloat operator+(const TimeValueMusicFloat& a, const TimeValueMusicFloat& b);

bool operator==(const TimeValueMusicPulse& a, const TimeValueMusicPulse& b);
bool operator!=(const TimeValueMusicPulse& a, const TimeValueMusicPulse& b);
/// Field-wise sum in a's meter; pulses carry into beats at a.ticksPerBeat and beats
/// into bars at a.beatsPerMeasure, so both stay below their bound. A bound of 0 does
/// not carry.
TimeValueMusicPulse operator+(const TimeValueMusicPulse& a, const TimeValueMusicPulse& b);

bool operator==(const TimeValueSMPTE& a, const TimeValueSMPTE& b);
bool operator!=(const TimeValueSMPTE& a, const TimeValueSMPTE& b);
/// Field-wise sum at a's frame rate: frames carry at its integer rate, seconds and
/// minutes at 60; hours keep 8 bits. A rate without frames per second does not carry
/// frames, which keep 5 bits.
TimeValueSMPTE operator+(const TimeValueSMPTE& a, const TimeValueSMPTE& b);

/// The sum when both hold seconds; otherwise an empty variant.
TimeValueVariant operator+(const TimeValueVariant& a, const TimeValueVariant& b);

/// Not available: always throws the C string "not available".
TimeValueVariant TimePlus(const TimeValueVariant& a, const TimeValueVariant& b, const TimeSetup& setup);

// Dispatch on the held kind ------------------------------------------------------------------

/// Calls f with the time value that t holds and returns its result; onEmpty for an
/// empty variant, onOther for a tag that is none of the variant's kinds.
template <typename Result, typename F>
Result VisitTimeValue(const TimeValueVariant& t, F&& f, Result onEmpty, Result onOther) {
    switch (t.tag) {
    case 0:
        return onEmpty;
    case MIDITypeIDOf<TimeValueSeconds>:
        return f(t.get<TimeValueSeconds>());
    case MIDITypeIDOf<TimeValueMusicFloat>:
        return f(t.get<TimeValueMusicFloat>());
    case MIDITypeIDOf<TimeValueMusicPulse>:
        return f(t.get<TimeValueMusicPulse>());
    case MIDITypeIDOf<TimeValueSampleIndex>:
        return f(t.get<TimeValueSampleIndex>());
    case MIDITypeIDOf<TimeValueSMPTE>:
        return f(t.get<TimeValueSMPTE>());
    default:
        return onOther;
    }
}

template <typename Result, typename F>
Result VisitTimeValue(const CommonTimeValueVariant& t, F&& f, Result onEmpty, Result onOther) {
    switch (t.tag) {
    case 0:
        return onEmpty;
    case MIDITypeIDOf<TimeValueSeconds>:
        return f(t.get<TimeValueSeconds>());
    case MIDITypeIDOf<TimeValueSampleIndex>:
        return f(t.get<TimeValueSampleIndex>());
    case MIDITypeIDOf<TimeValueMusicFloat>:
        return f(t.get<TimeValueMusicFloat>());
    default:
        return onOther;
    }
}

// Text forms (diagnostic; the log's texts are ToValueString) --------------------------------

std::string ToStdString(const TimeValueSeconds& t);
std::string ToStdString(const TimeValueSampleIndex& t);
std::string ToStdString(const TimeValueMusicFloat& t);
std::string ToStdString(const TimeValueMusicPulse& t);
std::string ToStdString(const TimeValueSMPTE& t);

} // namespace sp
