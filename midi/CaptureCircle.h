#pragma once

#include "midi/TimeValues.h"

#include <cstdint>

// Arithmetic on the capture circle, shared by the buffer and its recorder. Positions
// are worked out in 64 bits, so no sum of a position, a time and a length overflows.

namespace sp::CaptureCircle {

/// The circle length in samples for a length and a time setup (floor of seconds times
/// the sample rate), or 0 when that is no positive count below 2^31.
std::int32_t LengthInSamples(const TimeValueSeconds& length, const TimeSetup& setup);

/// x modulo length, in 0..length-1 for every x; length is positive.
inline std::int64_t Wrap(std::int64_t x, std::int64_t length)
{
    const std::int64_t r = x % length;
    return r < 0 ? r + length : r;
}

} // namespace sp::CaptureCircle
