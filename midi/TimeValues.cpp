/*
 * Gives the time kinds their comparisons, sums, frame-rate lookups and text forms. Sample indices
 * add and subtract with 32-bit wrap-around. The music float, music pulse and SMPTE sums carry
 * lower fields into higher ones in the first operand's units. SMPTE equality compares the packed
 * word. Variant addition works only for two seconds values, and TimePlus always throws.
 */
#include "midi/TimeValues.h"

#include <cstring>

namespace sp {

std::uint32_t TimeValueSMPTE::word() const {
    std::uint32_t w;
    // Copying the bytes, rather than casting the pointer, reads the four bitfield bytes as one
    // word without breaking aliasing rules; the header's static_assert holds the type to four
    // bytes.
    std::memcpy(&w, this, sizeof(w));
    return w;
}

float GetFrameRate(SMPTEFrameRateEnum rate) {
    switch (rate) {
    case SMPTEFrameRateEnum::FPS24:
        return 24.0f;
    case SMPTEFrameRateEnum::FPS25:
        return 25.0f;
    case SMPTEFrameRateEnum::FPS29_97:
        return 29.97f;
    case SMPTEFrameRateEnum::FPS30:
        return 30.0f;
    default:
        return 0.0f;
    }
}

std::uint32_t GetIntFrameRate(SMPTEFrameRateEnum rate) {
    switch (rate) {
    case SMPTEFrameRateEnum::FPS24:
        return 24;
    case SMPTEFrameRateEnum::FPS25:
        return 25;
    case SMPTEFrameRateEnum::FPS29_97:
        // 29.97 counts as 29 whole frames here, so operator+ carries frames into seconds at 29.
        return 29;
    case SMPTEFrameRateEnum::FPS30:
        return 30;
    default:
        return 0;
    }
}

// Sample index ------------------------------------------------------------------------------

TimeValueSampleIndex operator+(const TimeValueSampleIndex& a, const TimeValueSampleIndex& b) {
    // Unsigned arithmetic wraps where signed overflow would be undefined.
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(a.sampleIndex) +
                                      static_cast<std::uint32_t>(b.sampleIndex))};
}

TimeValueSampleIndex operator-(const TimeValueSampleIndex& a, const TimeValueSampleIndex& b) {
    // Same wrap as operator+: for example, 0 - 1 gives 0xFFFFFFFF, which reads back as -1, the
    // none value.
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(a.sampleIndex) -
                                      static_cast<std::uint32_t>(b.sampleIndex))};
}

// Seconds ---------------------------------------------------------------------------------

bool operator==(const TimeValueSeconds& a, const TimeValueSeconds& b) {
    // Plain float comparison, so two none values (minus infinity) compare equal, while NaN
    // compares equal to nothing, itself included.
    return a.seconds == b.seconds;
}
bool operator!=(const TimeValueSeconds& a, const TimeValueSeconds& b) {
    return a.seconds != b.seconds;
}
bool operator<(const TimeValueSeconds& a, const TimeValueSeconds& b) {
    return a.seconds < b.seconds;
}
bool operator<=(const TimeValueSeconds& a, const TimeValueSeconds& b) {
    return a.seconds <= b.seconds;
}
bool operator>(const TimeValueSeconds& a, const TimeValueSeconds& b) {
    return a.seconds > b.seconds;
}
bool operator>=(const TimeValueSeconds& a, const TimeValueSeconds& b) {
    return a.seconds >= b.seconds;
}
TimeValueSeconds operator+(const TimeValueSeconds& a, const TimeValueSeconds& b) {
    return {a.seconds + b.seconds};
}
TimeValueSeconds operator-(const TimeValueSeconds& a, const TimeValueSeconds& b) {
    return {a.seconds - b.seconds};
}

// Music float -----------------------------------------------------------------------------

bool operator==(const TimeValueMusicFloat& a, const TimeValueMusicFloat& b) {
    return a.whole == b.whole && a.fraction == b.fraction;
}
bool operator!=(const TimeValueMusicFloat& a, const TimeValueMusicFloat& b) {
    return !(a == b);
}

TimeValueMusicFloat operator+(const TimeValueMusicFloat& a, const TimeValueMusicFloat& b) {
    // Fractions lie below 1, so their sum carries at most one whole.
    TimeValueMusicFloat sum{a.whole + b.whole, a.fraction + b.fraction};
    // Example: fractions 0.75 + 0.5 give 1.25, which becomes one more whole and a fraction of
    // 0.25.
    if (sum.fraction >= 1.0f) {
        sum.whole += 1;
        sum.fraction -= 1.0f;
    }
    return sum;
}

// Music pulse -----------------------------------------------------------------------------

bool operator==(const TimeValueMusicPulse& a, const TimeValueMusicPulse& b) {
    return a.bar == b.bar && a.beat == b.beat && a.pulse == b.pulse &&
           a.beatsPerMeasure == b.beatsPerMeasure && a.ticksPerBeat == b.ticksPerBeat;
}
bool operator!=(const TimeValueMusicPulse& a, const TimeValueMusicPulse& b) {
    return !(a == b);
}

TimeValueMusicPulse operator+(const TimeValueMusicPulse& a, const TimeValueMusicPulse& b) {
    std::uint32_t bar = a.bar + b.bar;
    // Beat and pulse are widened to 32 bits so that the carry is taken before the result is cut
    // back to 16 bits. Example in 4/960: pulses 900 + 100 = 1000 give one more beat and pulse 40.
    // Beats 3 + 1 = 4 then give one more bar and beat 0.
    std::uint32_t beat = std::uint32_t{a.beat} + b.beat;
    std::uint32_t pulse = std::uint32_t{a.pulse} + b.pulse;
    if (a.ticksPerBeat != 0) {
        beat += pulse / a.ticksPerBeat;
        pulse %= a.ticksPerBeat;
    }
    if (a.beatsPerMeasure != 0) {
        bar += beat / a.beatsPerMeasure;
        beat %= a.beatsPerMeasure;
    }
    // Only a's beatsPerMeasure and ticksPerBeat are kept; b's meter fields take no part in the
    // sum.
    return {bar, static_cast<std::uint16_t>(beat), static_cast<std::uint16_t>(pulse), a.beatsPerMeasure,
            a.ticksPerBeat};
}

// SMPTE -----------------------------------------------------------------------------------

bool operator==(const TimeValueSMPTE& a, const TimeValueSMPTE& b) {
    return a.word() == b.word();
}
bool operator!=(const TimeValueSMPTE& a, const TimeValueSMPTE& b) {
    return a.word() != b.word();
}

TimeValueSMPTE operator+(const TimeValueSMPTE& a, const TimeValueSMPTE& b) {
    // Example at FPS25: frames 20 + 10 = 30 carry one second and leave frame 5. Seconds and
    // minutes then carry at 60 in the lines below.
    const std::uint32_t fps = GetIntFrameRate(a.getFrameRate());
    std::uint32_t frames = a.frames + b.frames;
    std::uint32_t seconds = a.seconds + b.seconds;
    if (fps != 0) {
        seconds += frames / fps;
        frames %= fps;
    }
    std::uint32_t minutes = a.minutes + b.minutes + seconds / 60;
    seconds %= 60;
    const std::uint32_t hours = a.hours + b.hours + minutes / 60;
    minutes %= 60;

    TimeValueSMPTE sum;
    // Hours beyond 255 wrap through the mask. Minutes and seconds are already below 60 after the
    // modulo, so they fit their 8 bits. Frames stay below the rate whenever fps is not 0, so the
    // 5-bit mask changes them only when fps is 0.
    sum.hours = hours & 0xFFu;
    sum.minutes = minutes;
    sum.seconds = seconds;
    sum.frames = frames & 0x1Fu;
    // The result always takes a's rate code; b's rate is ignored even when it differs.
    sum.frameRate = a.frameRate;
    return sum;
}

// Variants --------------------------------------------------------------------------------

TimeValueVariant operator+(const TimeValueVariant& a, const TimeValueVariant& b) {
    TimeValueVariant sum;
    // Any other pairing, including an empty operand or a mix of kinds, leaves the sum as the
    // default empty variant.
    if (a.holds<TimeValueSeconds>() && b.holds<TimeValueSeconds>())
        sum.set(a.get<TimeValueSeconds>() + b.get<TimeValueSeconds>());
    return sum;
}

TimeValueVariant TimePlus(const TimeValueVariant&, const TimeValueVariant&, const TimeSetup&) {
    throw "not available";
}

// Text forms ------------------------------------------------------------------------------

std::string ToStdString(const TimeValueSeconds& t) {
    // std::to_string formats a float like "%f", with six decimals: 1.5 gives "1.500000", and none
    // gives "-inf".
    return std::to_string(t.seconds);
}

std::string ToStdString(const TimeValueSampleIndex& t) {
    return std::to_string(t.sampleIndex);
}

std::string ToStdString(const TimeValueMusicFloat& t) {
    return std::to_string(t.whole) + ":" + std::to_string(t.fraction);
}

std::string ToStdString(const TimeValueMusicPulse& t) {
    // Example: bar 2, beat 3, pulse 480 gives "2.3.480". The meter is not shown.
    return std::to_string(t.bar) + "." + std::to_string(t.beat) + "." + std::to_string(t.pulse);
}

std::string ToStdString(const TimeValueSMPTE& t) {
    return std::to_string(t.hours) + ":" + std::to_string(t.minutes) + ":" + std::to_string(t.seconds) + "." +
           std::to_string(t.frames);
}

} // namespace sp
