#pragma once

#include "midi/TimeValues.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Arithmetic on the capture circle shared by the buffer, its storage and its recorder.
// Positions are worked out in 64 bits, so no sum of a position, a time and a length
// overflows.

namespace sp::CaptureCircle {

/// The circle length in samples for a length and a time setup (floor of seconds times
/// the sample rate), or 0 when that is no positive count below 2^31.
std::int32_t LengthInSamples(const TimeValueSeconds& length, const TimeSetup& setup);

/// x modulo length, in 0..length-1 for every x; length is positive.
inline std::int64_t Wrap(std::int64_t x, std::int64_t length) {
    const std::int64_t r = x % length;
    return r < 0 ? r + length : r;
}

/// Moves the time t of every element to (t + offset) modulo length.
template <typename Vector>
void MoveTimes(Vector& elements, std::int64_t offset, std::int64_t length) {
    for (auto& element : elements)
        element.time.sampleIndex = static_cast<std::int32_t>(Wrap(element.time.sampleIndex + offset, length));
}

/// How far t lies after start on a sample clock that wraps past 2^31: the difference
/// taken modulo 2^32, from -2^31 to 2^31 - 1.
inline std::int64_t SinceStart(std::int32_t t, std::int32_t start) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(t) - static_cast<std::uint32_t>(start));
}

/// Moves the time t of every element of a block that starts at start to
/// (position + t - start) modulo length, t - start as SinceStart gives it.
template <typename Vector>
void MoveBlockTimes(Vector& elements, std::int32_t start, std::int64_t position, std::int64_t length) {
    for (auto& element : elements)
        element.time.sampleIndex =
            static_cast<std::int32_t>(Wrap(position + SinceStart(element.time.sampleIndex, start), length));
}

/// Removes the elements of a block that starts at start whose time, counted from start as
/// SinceStart gives it, lies before t; the others keep their order.
template <typename Vector>
void RemoveBefore(Vector& elements, std::int32_t start, std::int64_t t) {
    elements.erase(
        std::remove_if(elements.begin(), elements.end(),
                       [&](const auto& element) { return SinceStart(element.time.sampleIndex, start) < t; }),
        elements.end());
}

/// count samples from start on, around a circle of length samples; a count of 0 (or
/// less) holds nothing.
struct Span {
    std::int64_t start = 0;
    std::int64_t count = 0;
    std::int64_t length = 0;
};

} // namespace sp::CaptureCircle
