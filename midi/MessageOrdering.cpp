/*
 * Defines orderings for notes and for elements that hold them. The note types compare their fields
 * in sequence with std::tie. The variant operators dispatch on a's tag to the matching note
 * comparison. MixedElement ordering chains port, time, message and length, using helpers that put
 * -1 before every other value.
 */
#include "midi/MessageOrdering.h"

#include <tuple>
#include <type_traits>

namespace sp {

bool operator<(const NoteOn& a, const NoteOn& b) {
    return std::tie(a.channel, a.pitch, a.velocity) < std::tie(b.channel, b.pitch, b.velocity);
}

bool operator<(const NoteOff& a, const NoteOff& b) {
    return std::tie(a.channel, a.pitch, a.velocity) < std::tie(b.channel, b.pitch, b.velocity);
}

bool operator<(const FullNote& a, const FullNote& b) {
    return std::tie(a.channel, a.pitch, a.velocity, a.releaseVelocity) <
           std::tie(b.channel, b.pitch, b.velocity, b.releaseVelocity);
}

namespace {

bool differs(const FullNote& a, const FullNote& b) {
    // Tests the same four fields, in the same order, that FullNote's operator< compares.
    return std::tie(a.channel, a.pitch, a.velocity, a.releaseVelocity) !=
           std::tie(b.channel, b.pitch, b.velocity, b.releaseVelocity);
}

/// Applies compare to the notes both variants hold; false when a holds no note. b's
/// get throws when it holds another kind.
template <typename Compare>
bool compareNotes(const AnyMessageVariant& a, const AnyMessageVariant& b, Compare compare) {
    // Only a's tag is checked; b is read as the same kind.
    switch (a.tag) {
    case MIDITypeIDOf<NoteOn>:
        return compare(a.get<NoteOn>(), b.get<NoteOn>());
    case MIDITypeIDOf<NoteOff>:
        return compare(a.get<NoteOff>(), b.get<NoteOff>());
    case MIDITypeIDOf<FullNote>:
        return compare(a.get<FullNote>(), b.get<FullNote>());
    default:
        return false;
    }
}

/// Sample times with -1 (none) before every other time.
bool timeBefore(const TimeValueSampleIndex& a, const TimeValueSampleIndex& b) {
    // If both times are none, the result is false, so they count as equal.
    if (a.isNone() || b.isNone())
        return a.isNone() && !b.isNone();
    return a < b;
}

bool lengthBefore(std::int32_t a, std::int32_t b) {
    // For example, (-1, 3) gives true, while (3, -1) and (-1, -1) give false.
    if (a == -1 || b == -1)
        return a == -1 && b != -1;
    return a < b;
}

} // namespace

bool operator<(const AnyMessageVariant& a, const AnyMessageVariant& b) {
    return compareNotes(a, b, [](const auto& x, const auto& y) { return x < y; });
}

bool operator!=(const AnyMessageVariant& a, const AnyMessageVariant& b) {
    return compareNotes(a, b, [](const auto& x, const auto& y) {
        // FullNote goes through differs; the other note kinds use their own !=.
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, FullNote>)
            return differs(x, y);
        else
            return x != y;
    });
}

bool operator<(const MIDI::MixedElement& a, const MIDI::MixedElement& b) {
    if (a.port != b.port)
        return a.port < b.port;
    if (a.time != b.time)
        return timeBefore(a.time, b.time);
    // Messages that are not notes never count as different here, so such elements at the same port
    // and time are ordered by length alone.
    if (a.message != b.message)
        return a.message < b.message;
    return lengthBefore(a.length, b.length);
}

} // namespace sp
