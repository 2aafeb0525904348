#pragma once

#include "midi/TimeValues.h"
#include "midi/VectorLib.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

// Arithmetic on the capture circle and the storage step shared by the buffer and its
// recorder. Positions are worked out in 64 bits, so no sum of a position, a time and
// a length overflows.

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

/// The index of the first element at or after time t in a vector ordered by time.
template <typename Vector>
std::size_t FirstAtOrAfter(const Vector& elements, std::int64_t t) {
    return static_cast<std::size_t>(
        std::partition_point(elements.begin(), elements.end(),
                             [t](const auto& element) { return element.time.sampleIndex < t; }) -
        elements.begin());
}

/// Removes from stored, a vector ordered by time, every element whose time lies in the
/// span, then merges batch in: each of its elements, in batch's order, after every
/// element at or before it (atOrBefore(x, time)). The result is what removing them and
/// inserting the batch one element at a time gives, ties included, but the elements
/// behind the span and the batch's place move only once.
template <typename Vector, typename AtOrBefore>
void ReplaceSpan(Vector& stored, const Span& span, const Vector& batch, AtOrBefore atOrBefore) {
    const auto at = [&stored](std::size_t i) { return stored.begin() + static_cast<std::ptrdiff_t>(i); };

    // The run [first, last) to remove. A span across the end of the circle also takes
    // the elements at the end, which goes without moving any.
    std::size_t first = stored.size();
    std::size_t last = first;
    if (span.count > 0 && !stored.empty()) {
        if (span.count >= span.length) {
            stored.clear();
            first = last = 0;
        } else if (stored.front().time.sampleIndex < 0 || stored.back().time.sampleIndex >= span.length) {
            // Times outside the circle (a state loaded for another length): each is tested.
            stored.erase(std::remove_if(stored.begin(), stored.end(),
                                        [&](const auto& element) {
                                            return Wrap(element.time.sampleIndex - span.start, span.length) <
                                                   span.count;
                                        }),
                         stored.end());
            first = last = stored.size();
        } else {
            const std::int64_t begin = Wrap(span.start, span.length);
            const std::int64_t end = begin + span.count;
            if (end > span.length) {
                stored.erase(at(FirstAtOrAfter(stored, begin)), stored.end());
                first = 0;
                last = FirstAtOrAfter(stored, end - span.length);
            } else {
                first = FirstAtOrAfter(stored, begin);
                last = FirstAtOrAfter(stored, end);
            }
        }
    }

    // A batch out of time order (a block mapped across the end of the circle lists its
    // late part first) is inserted one element at a time.
    if (!std::is_sorted(batch.begin(), batch.end(),
                        [](const auto& a, const auto& b) { return a.time < b.time; })) {
        stored.erase(at(first), at(last));
        for (const auto& element : batch)
            Lib::AppendElementSorted(stored, element, element.time, atOrBefore);
        return;
    }

    const std::size_t size = stored.size();
    const std::size_t removed = last - first;
    const std::size_t added = batch.size();
    // From tail on, the stored elements lie behind both the run and every place the
    // batch takes: they only shift, by one block.
    std::size_t tail = last;
    if (added > 0) {
        const auto& latest = batch.back().time;
        tail = std::max(tail, static_cast<std::size_t>(
                                  std::partition_point(stored.begin(), stored.end(),
                                                       [&](const auto& x) { return atOrBefore(x, latest); }) -
                                  stored.begin()));
    }
    // Those between the run and the tail close up; the tail goes straight to its end
    // place, leaving room for the batch in front of it.
    std::move(at(last), at(tail), at(first));
    const std::size_t kept = tail - removed;
    if (added > removed) {
        stored.resize(size + added - removed);
        std::move_backward(at(tail), at(size), at(size + added - removed));
    } else if (added < removed) {
        std::move(at(tail), at(size), at(kept + added));
        stored.resize(size + added - removed);
    }

    // The batch goes in from the back, so each element before the tail moves at most
    // once more, by block.
    std::size_t i = kept;
    for (std::size_t j = added; j > 0; --j) {
        const auto& element = batch[j - 1];
        const auto insertAt =
            std::partition_point(at(0), at(i), [&](const auto& x) { return atOrBefore(x, element.time); });
        std::move_backward(insertAt, at(i), at(i + j));
        i = static_cast<std::size_t>(insertAt - stored.begin());
        stored[i + j - 1] = element;
    }
}

} // namespace sp::CaptureCircle
