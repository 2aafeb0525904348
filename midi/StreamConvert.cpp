#include "midi/StreamConvert.h"

#include "midi/DiscreteElementMapper.h"
#include "midi/MessageFilters.h"
#include "midi/TimeConversions.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>

namespace sp {

using namespace MIDI;

namespace {

/// For any variant that can hold a note-on.
template <typename Variant>
bool isSoundingNoteOn(const Variant& message) {
    return message.template holds<NoteOn>() && message.template get<NoteOn>().velocity > 0;
}

MixedElement mixedNoteOn(const NoteOn& noteOn, const TimeValueSampleIndex& time, std::uint32_t port) {
    MixedElement element;
    element.message.set(noteOn);
    element.time = time;
    element.length = -1;
    element.port = port;
    return element;
}

MixedElement mixedWholeNote(const ContinuousElement& note) {
    MixedElement element;
    ConvertMessage(element.message, note.message);
    element.time = note.time;
    element.length = note.length;
    element.port = note.port;
    return element;
}

/// The note-off a discrete message stands for, if any.
bool asNoteOff(const DiscreteElement& element, NoteOffElement& noteOff) {
    if (element.message.holds<NoteOff>())
        noteOff.message = element.message.get<NoteOff>();
    else if (element.message.holds<NoteOn>() && element.message.get<NoteOn>().velocity == 0) {
        const NoteOn on = element.message.get<NoteOn>();
        noteOff.message = NoteOff(on.channel, on.pitch);
    } else
        return false;
    noteOff.time = element.time;
    noteOff.port = element.port;
    return true;
}

AnyElement anyElement(const MixedElement& element) {
    AnyElement any;
    any.message = element.message;
    any.time.set(element.time);
    any.length.set(TimeValueSampleIndex{element.length});
    any.port = element.port;
    return any;
}

template <typename Stream, typename AnyStream>
Stream fromAny(const AnyStream& any, const TimeSetup& timeSetup) {
    Stream stream;
    stream.reserve(any.size());
    for (const AnyElement& element : any) {
        MixedElement mixed;
        mixed.message = element.message;
        mixed.time = ToSampleIndex(element.time, timeSetup);
        mixed.length = ToSampleIndex(element.length, timeSetup).sampleIndex;
        mixed.port = element.port;
        stream.push_back(mixed);
    }
    return stream;
}

} // namespace

// Split ----------------------------------------------------------------------------------------

void StreamConvert::SplitLive(const LiveStream& live, OtherMessages& other, NoteOns& noteOns,
                              WholeNotes& wholeNotes) {
    other.clear();
    noteOns.clear();
    wholeNotes.clear();
    for (const MixedElement& element : live) {
        if (isSoundingNoteOn(element.message)) {
            noteOns.push_back({element.message.get<NoteOn>(), element.time, element.port});
        } else if (element.message.holds<FullNote>()) {
            ContinuousElement note;
            ConvertElement(note, element);
            wholeNotes.push_back(note);
        } else {
            DiscreteMessageVariant message;
            ConvertMessage(message, element.message);
            other.push_back({message, element.time, element.port});
        }
    }
}

void StreamConvert::SplitDiscrete(const DiscreteStream& discrete, OtherMessages& other, NoteOns& noteOns,
                                  NoteOffs& noteOffs) {
    other.clear();
    noteOns.clear();
    noteOffs.clear();
    for (const DiscreteElement& element : discrete) {
        NoteOffElement noteOff;
        if (isSoundingNoteOn(element.message))
            noteOns.push_back({element.message.get<NoteOn>(), element.time, element.port});
        else if (asNoteOff(element, noteOff))
            noteOffs.push_back(noteOff);
        else
            other.push_back({element.message, element.time, element.port});
    }
}

void StreamConvert::SplitContinuous(const WholeNotes& wholeNotes, NoteOns& noteOns, NoteOffs& noteOffs) {
    noteOns.clear();
    noteOffs.clear();
    for (const ContinuousElement& element : wholeNotes) {
        if (!element.message.holds<FullNote>())
            continue;
        const FullNote note = element.message.get<FullNote>();
        NoteOnElement on;
        ConvertNoteMessage(on.message, note);
        on.time = element.time;
        on.port = element.port;
        noteOns.push_back(on);

        NoteOffElement off;
        ConvertNoteMessage(off.message, note);
        off.time = element.length < 0 ? element.time : element.time + TimeValueSampleIndex{element.length};
        off.port = element.port;
        noteOffs.push_back(off);
    }
}

// Merge ----------------------------------------------------------------------------------------

namespace {

/// Whether each element is at or after the one before it.
template <typename Vector>
bool inTimeOrder(const Vector& v) {
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i].time < v[i - 1].time)
            return false;
    return true;
}

/// In time order, the last no more than 2^31 - 1 samples after the first: then of any two
/// elements the later in the input is also the later (or equal) on the wrapping clock.
template <typename Vector>
bool inTimeOrderWithinHalfTheClock(const Vector& v) {
    if (v.empty())
        return true;
    const std::int64_t span = std::int64_t{v.back().time.sampleIndex} - v.front().time.sampleIndex;
    return span <= std::numeric_limits<std::int32_t>::max() && inTimeOrder(v);
}

/// From this many entries on, a time order is sorted by radix: a capture's read-out sorts a
/// hundred thousand note-offs, which comparing sorts take several times as long for.
constexpr std::size_t radixSortFrom = 4096;

/// Sorts entries of timeOrder, all of them distinct, as std::sort would. Their positions
/// are in order already and each pass is stable, so sorting by the time alone (the high
/// 32 bits) orders equal times by position too. Three passes of 11 bits, a pass skipped
/// where every entry has the same digit; the second half of order holds the entries
/// between passes and is dropped at the end, its storage kept for the next sort.
void radixSortByTime(std::vector<std::uint64_t>& order) {
    constexpr unsigned bits = 11;
    constexpr std::size_t buckets = std::size_t{1} << bits;
    const std::size_t n = order.size();
    order.resize(2 * n);
    std::uint64_t* from = order.data();
    std::uint64_t* to = order.data() + n;
    std::uint32_t counts[3 * buckets] = {};
    const auto digit = [](std::uint64_t entry, unsigned pass) {
        return static_cast<std::size_t>(entry >> (32 + pass * bits)) & (buckets - 1);
    };
    for (std::size_t i = 0; i < n; ++i)
        for (unsigned pass = 0; pass < 3; ++pass)
            ++counts[pass * buckets + digit(from[i], pass)];
    for (unsigned pass = 0; pass < 3; ++pass) {
        std::uint32_t* count = counts + pass * buckets;
        if (count[digit(from[0], pass)] == n)
            continue;
        std::uint32_t start = 0;
        for (std::size_t b = 0; b < buckets; ++b)
            start += std::exchange(count[b], start);
        for (std::size_t i = 0; i < n; ++i)
            to[count[digit(from[i], pass)]++] = from[i];
        std::swap(from, to);
    }
    if (from != order.data())
        std::copy(from, from + n, order.data());
    order.resize(n);
}

/// The positions of v as a stable sort by time puts them, each in the low 32 bits of an entry
/// whose high bits hold its time; left empty when v is in time order already, which stands
/// for the positions as they are. Sorting plain numbers keeps the sort in the cache.
template <typename Vector>
void timeOrder(const Vector& v, std::vector<std::uint64_t>& order) {
    order.clear();
    if (inTimeOrder(v))
        return;
    const std::size_t n = v.size();
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto time = static_cast<std::uint32_t>(v[i].time.sampleIndex) ^ 0x80000000u;
        order[i] = std::uint64_t{time} << 32 | i;
    }
    if (n < radixSortFrom)
        std::sort(order.begin(), order.end());
    else
        radixSortByTime(order);
}

/// The position the i-th entry of a time order stands for.
std::size_t positionAt(const std::vector<std::uint64_t>& order, std::size_t i) {
    return order.empty() ? i : static_cast<std::size_t>(order[i] & 0xFFFFFFFFu);
}

/// Merges groups into out as inserting them one element at a time, group after group,
/// after every element at or before it would: by time, and at equal times group by group
/// in the order given, each group's own elements in their order. Inserting into a stream
/// that stays in time order amounts to a stable sort of the groups one after the other, so
/// a group out of order is walked in its time order and everything is one merge pass, where
/// inserting moved the rest of the output for every element. Each group is {size, time of
/// its i-th element in time order, append that element}.
template <typename Out, typename... Groups>
void mergeInTimeOrder(Out& out, const Groups&... groups) {
    constexpr std::size_t none = sizeof...(Groups);
    std::size_t next[] = {(static_cast<void>(groups), std::size_t{0})...};
    for (;;) {
        std::size_t pick = none;
        TimeValueSampleIndex earliest;
        std::size_t g = 0;
        const auto consider = [&](const auto& group) {
            if (next[g] < group.size() && (pick == none || group.timeAt(next[g]) < earliest)) {
                pick = g;
                earliest = group.timeAt(next[g]);
            }
            ++g;
        };
        (consider(groups), ...);
        if (pick == none)
            return;
        g = 0;
        const auto take = [&](const auto& group) {
            if (g++ == pick)
                group.appendTo(out, next[pick]++);
        };
        (take(groups), ...);
    }
}

/// A vector as a group of mergeInTimeOrder, walked in the given order (as it is when that
/// is empty), each element made into the output's kind.
template <typename Vector, typename Convert>
struct Group {
    const Vector& elements;
    Convert convert;
    const std::vector<std::uint64_t>& order;

    std::size_t at(std::size_t i) const { return positionAt(order, i); }
    std::size_t size() const { return elements.size(); }
    TimeValueSampleIndex timeAt(std::size_t i) const { return elements[at(i)].time; }
    template <typename Out>
    void appendTo(Out& out, std::size_t i) const {
        out.push_back(convert(elements[at(i)]));
    }
};

template <typename Vector, typename Convert>
Group<Vector, Convert> group(const Vector& elements, Convert convert, std::vector<std::uint64_t>& order) {
    timeOrder(elements, order);
    return {elements, convert, order};
}

/// An object rather than a function, so that a merge that takes it sees its body.
struct MixedOther {
    MixedElement operator()(const FilteredDiscreteElement& element) const {
        // ConvertElement, seen whole here, as it runs for every message of a block.
        MixedElement mixed;
        ConvertMessage(mixed.message, element.message);
        mixed.time = element.time;
        mixed.length = -1;
        mixed.port = element.port;
        return mixed;
    }
};
constexpr MixedOther mixedOther{};

MixedElement mixedFromNoteOn(const NoteOnElement& noteOn) {
    return mixedNoteOn(noteOn.message, noteOn.time, noteOn.port);
}

} // namespace

namespace {

using Orders = StreamConvert::MergeOrders;

void mergeFiltered(FilteredStream& filtered, const StreamConvert::OtherMessages& other,
                   const StreamConvert::WholeNotes& wholeNotes, Orders& orders) {
    filtered.clear();
    filtered.reserve(other.size() + wholeNotes.size());
    mergeInTimeOrder(filtered, group(other, mixedOther, orders[0]),
                     group(wholeNotes, mixedWholeNote, orders[1]));
}

void mergeLive(LiveStream& live, const StreamConvert::OtherMessages& other,
               const StreamConvert::NoteOns& noteOns, const StreamConvert::WholeNotes& wholeNotes,
               Orders& orders) {
    live.clear();
    live.reserve(other.size() + noteOns.size() + wholeNotes.size());
    // Other messages hold no whole note, so no element met while inserting a note-on is
    // one, and the live stream's tie rule reduces to the plain one of the merge.
    mergeInTimeOrder(live, group(other, mixedOther, orders[0]), group(noteOns, mixedFromNoteOn, orders[1]),
                     group(wholeNotes, mixedWholeNote, orders[2]));
}

/// Merges base, walked in time order, and whole notes in start order (each run of one start
/// taken by slot, ties in their order): a note of time t with slot s goes right before the
/// s-th (from 0) element of time t that counts, after everything of t ahead of it; at the end
/// of t when t has fewer. So a whole note stands where its note-on came among the other
/// messages of its sample. At carriedTime the slots also count the carried messages that came
/// there before base: a note whose slot reaches no further goes ahead of all of base's.
template <typename Out, typename Base, typename Counts>
void mergeAtSlots(Out& out, const Base& base, Counts counts, const StreamConvert::WholeNotes& notes,
                  const std::vector<std::uint32_t>& slots, std::vector<std::uint64_t>& order,
                  TimeValueSampleIndex carriedTime = {0}, std::uint32_t carried = 0) {
    order.resize(notes.size());
    for (std::size_t j = 0; j < notes.size(); ++j)
        order[j] = std::uint64_t{slots[j]} << 32 | j;
    for (std::size_t first = 0; first < notes.size();) {
        std::size_t last = first + 1;
        while (last < notes.size() && notes[last].time == notes[first].time)
            ++last;
        const auto at = [&](std::size_t k) { return order.begin() + static_cast<std::ptrdiff_t>(k); };
        if (last - first > 1)
            std::sort(at(first), at(last));
        first = last;
    }
    const auto note = [&](std::size_t j) -> const ContinuousElement& {
        return notes[static_cast<std::size_t>(order[j] & 0xFFFFFFFFu)];
    };

    // Run by run of one time in base: first the notes before that time, then before each
    // element that counts the notes of the time whose slot it reaches.
    const std::size_t m = notes.size();
    std::size_t j = 0;
    for (std::size_t i = 0; i < base.size();) {
        const TimeValueSampleIndex t = base.timeAt(i);
        for (; j < m && note(j).time < t; ++j)
            out.push_back(mixedWholeNote(note(j)));
        std::uint64_t counted = t == carriedTime ? carried : 0;
        for (; i < base.size() && base.timeAt(i) == t; ++i) {
            if (counts(i)) {
                for (; j < m && note(j).time == t && (order[j] >> 32) <= counted; ++j)
                    out.push_back(mixedWholeNote(note(j)));
                ++counted;
            }
            base.appendTo(out, i);
        }
    }
    for (; j < m; ++j)
        out.push_back(mixedWholeNote(note(j)));
}

/// The whole notes where their slots put them among the other messages.
void mergeFilteredAtSlots(FilteredStream& filtered, const StreamConvert::OtherMessages& other,
                          const StreamConvert::WholeNotes& wholeNotes,
                          const std::vector<std::uint32_t>& slots, Orders& orders) {
    filtered.clear();
    filtered.reserve(other.size() + wholeNotes.size());
    mergeAtSlots(
        filtered, group(other, mixedOther, orders[0]), [](std::size_t) { return true; }, wholeNotes, slots,
        orders[1]);
}

} // namespace

void StreamConvert::MergeFiltered(FilteredStream& filtered, const OtherMessages& other,
                                  const WholeNotes& wholeNotes) {
    MergeOrders orders;
    mergeFiltered(filtered, other, wholeNotes, orders);
}

void StreamConvert::MergeLive(LiveStream& live, const OtherMessages& other, const NoteOns& noteOns,
                              const WholeNotes& wholeNotes) {
    MergeOrders orders;
    mergeLive(live, other, noteOns, wholeNotes, orders);
}

namespace {

constexpr std::size_t noEnd = std::numeric_limits<std::size_t>::max();

DiscreteElement discreteNoteOff(const NoteOffElement& noteOff) {
    return {DiscreteMessageVariant::Of(noteOff.message), noteOff.time, noteOff.port};
}

DiscreteElement discreteNoteOn(const NoteOnElement& noteOn) {
    return {DiscreteMessageVariant::Of(noteOn.message), noteOn.time, noteOn.port};
}

DiscreteElement discreteOther(const FilteredDiscreteElement& element) {
    return {element.message, element.time, element.port};
}

/// The note-ons as a group of mergeInTimeOrder, walked in the given order, each followed
/// at once by the note-off instant[ends[i]] when ends has an entry other than noEnd for it.
struct NoteOnsWithInstantEnds {
    const StreamConvert::NoteOns& noteOns;
    const StreamConvert::NoteOffs& instant;
    const std::vector<std::size_t>& ends;
    const std::vector<std::uint64_t>& order;

    std::size_t at(std::size_t i) const { return positionAt(order, i); }
    std::size_t endOf(std::size_t i) const { return i < ends.size() ? ends[i] : noEnd; }
    std::size_t size() const { return noteOns.size(); }
    TimeValueSampleIndex timeAt(std::size_t i) const { return noteOns[at(i)].time; }
    void appendTo(StreamConvert::DiscreteStream& out, std::size_t i) const {
        out.push_back(discreteNoteOn(noteOns[at(i)]));
        if (endOf(at(i)) != noEnd)
            out.push_back(discreteNoteOff(instant[endOf(at(i))]));
    }
};

/// MergeDiscrete, where each note-on is followed at once by its instant note-off, if any:
/// inserted one at a time, each note-on goes after everything of its time merged so far,
/// so its note-off, inserted next, lands right behind it, ahead of the note-ons that
/// follow; the pair moves as one.
void mergeDiscrete(StreamConvert::DiscreteStream& discrete, const StreamConvert::OtherMessages& other,
                   const StreamConvert::NoteOns& noteOns, const StreamConvert::NoteOffs& noteOffs,
                   const StreamConvert::NoteOffs& instant, const std::vector<std::size_t>& ends,
                   Orders& orders) {
    discrete.clear();
    discrete.reserve(other.size() + noteOns.size() + noteOffs.size() + instant.size());
    timeOrder(noteOns, orders[2]);
    const NoteOnsWithInstantEnds starts{noteOns, instant, ends, orders[2]};
    mergeInTimeOrder(discrete, group(other, discreteOther, orders[0]),
                     group(noteOffs, discreteNoteOff, orders[1]), starts);
}

/// Orders note-ons by what makes two of them one: time, port, channel, pitch, velocity.
bool startsBefore(const NoteOnElement& a, const NoteOnElement& b) {
    const auto key = [](const NoteOnElement& e) {
        return std::make_tuple(e.time.sampleIndex, e.port, e.message.channel, e.message.pitch,
                               e.message.velocity);
    };
    return key(a) < key(b);
}

/// For each instant note (instantStarts[k] its start), the note-on it goes behind: ends[i]
/// = k; the notes without one go to noteOffs.
///
/// Each takes the first untaken note-on like its start, in position order: the one walking
/// from the run of note-ons of its time finds in a stream in time order, and a walk over all
/// of them in a rotated read-out. Found by lookup: the note-ons grouped by start, each group
/// in position order and taken from its front.
void matchInstantNotes(const StreamConvert::NoteOns& noteOns, StreamConvert::Workspace& parts,
                       StreamConvert::NoteOffs& noteOffs) {
    const StreamConvert::NoteOffs& instant = parts.instantNoteOffs;
    const StreamConvert::NoteOns& instantStarts = parts.instantNoteOns;
    std::vector<std::size_t>& ends = parts.noteOnEnds;
    const std::size_t n = noteOns.size();
    ends.assign(instant.empty() ? 0 : n, noEnd);
    if (instant.empty())
        return;

    std::vector<std::size_t>& byStart = parts.noteOnsByStart;
    byStart.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        byStart[i] = i;
    std::sort(byStart.begin(), byStart.end(), [&](std::size_t a, std::size_t b) {
        return startsBefore(noteOns[a], noteOns[b]) || (!startsBefore(noteOns[b], noteOns[a]) && a < b);
    });
    // At each group's first place, how many of the group are taken.
    std::vector<std::size_t>& taken = parts.takenOfGroup;
    taken.assign(n, 0);

    for (std::size_t k = 0; k < instant.size(); ++k) {
        const NoteOnElement& start = instantStarts[k];
        const auto first = std::lower_bound(
            byStart.begin(), byStart.end(), start,
            [&](std::size_t i, const NoteOnElement& s) { return startsBefore(noteOns[i], s); });
        const auto group = static_cast<std::size_t>(first - byStart.begin());
        const std::size_t p = group < n ? group + taken[group] : n;
        if (p < n && !startsBefore(start, noteOns[byStart[p]])) {
            ends[byStart[p]] = k;
            ++taken[group];
        } else {
            noteOffs.push_back(instant[k]);
        }
    }
}

/// The discrete form of other messages, note-ons and the whole notes that SplitContinuous
/// split into starts and parts.noteOffs (one each, in the same order).
///
/// A note that ends where it starts sends its note-off right after the first note-on
/// element like its start (time, port, channel, pitch, velocity) that no other such note
/// took: the note sounds before it ends, and a note struck again at that time is not
/// ended by it. Such a note-off without its note-on element (a stage dropped it) goes
/// with the other note-offs.
void splitInstantNotes(const StreamConvert::NoteOns& noteOns, const StreamConvert::NoteOns& starts,
                       StreamConvert::Workspace& parts) {
    StreamConvert::NoteOffs& noteOffs = parts.noteOffs;
    StreamConvert::NoteOffs& instant = parts.instantNoteOffs;
    StreamConvert::NoteOns& instantStarts = parts.instantNoteOns;
    instant.clear();
    instantStarts.clear();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < noteOffs.size(); ++i) {
        if (noteOffs[i].time == starts[i].time) {
            instant.push_back(noteOffs[i]);
            instantStarts.push_back(starts[i]);
        } else {
            noteOffs[kept++] = noteOffs[i];
        }
    }
    noteOffs.resize(kept);

    matchInstantNotes(noteOns, parts, noteOffs);
}

void toDiscrete(StreamConvert::DiscreteStream& discrete, const StreamConvert::OtherMessages& other,
                const StreamConvert::NoteOns& noteOns, const StreamConvert::NoteOns& starts,
                StreamConvert::Workspace& parts) {
    splitInstantNotes(noteOns, starts, parts);
    mergeDiscrete(discrete, other, noteOns, parts.noteOffs, parts.instantNoteOffs, parts.noteOnEnds,
                  parts.mergeOrders);
}

/// The discrete form of a live stream: the other messages and note-ons in the stream's order within a time,
/// each note-on followed by its instant note-off, and the note-offs of a time right ahead of
/// its first note-on (after all of it when it has none).
void toDiscreteInStreamOrder(const LiveStream& live, StreamConvert::DiscreteStream& discrete,
                             StreamConvert::Workspace& parts) {
    StreamConvert::OtherMessages& ordered = parts.ordered;
    std::vector<std::size_t>& noteOnOf = parts.noteOnOf;
    parts.noteOns.clear();
    parts.wholeNotes.clear();
    ordered.clear();
    noteOnOf.clear();
    for (const MixedElement& element : live) {
        if (element.message.holds<FullNote>()) {
            parts.wholeNotes.emplace_back();
            ConvertElement(parts.wholeNotes.back(), element);
            continue;
        }
        DiscreteMessageVariant message;
        ConvertMessage(message, element.message);
        ordered.push_back({message, element.time, element.port});
        const bool noteOn = isSoundingNoteOn(element.message);
        noteOnOf.push_back(noteOn ? parts.noteOns.size() : noEnd);
        if (noteOn)
            parts.noteOns.push_back({element.message.get<NoteOn>(), element.time, element.port});
    }
    StreamConvert::SplitContinuous(parts.wholeNotes, parts.derivedNoteOns, parts.noteOffs);
    splitInstantNotes(parts.noteOns, parts.derivedNoteOns, parts);

    const StreamConvert::NoteOffs& noteOffs = parts.noteOffs;
    const StreamConvert::NoteOffs& instant = parts.instantNoteOffs;
    const std::vector<std::size_t>& ends = parts.noteOnEnds;
    const auto stream = group(ordered, discreteOther, parts.mergeOrders[0]);
    const auto offs = group(noteOffs, discreteNoteOff, parts.mergeOrders[1]);
    discrete.clear();
    discrete.reserve(ordered.size() + noteOffs.size() + instant.size());
    std::size_t i = 0;
    std::size_t k = 0;
    while (i < stream.size() || k < offs.size()) {
        const bool takeOff =
            k < offs.size() && (i == stream.size() || offs.timeAt(k) < stream.timeAt(i) ||
                                (offs.timeAt(k) == stream.timeAt(i) && noteOnOf[stream.at(i)] != noEnd));
        if (takeOff) {
            offs.appendTo(discrete, k++);
            continue;
        }
        stream.appendTo(discrete, i);
        const std::size_t on = noteOnOf[stream.at(i++)];
        if (on != noEnd && on < ends.size() && ends[on] != noEnd)
            discrete.push_back(discreteNoteOff(instant[ends[on]]));
    }
}

} // namespace

void StreamConvert::MergeDiscrete(DiscreteStream& discrete, const OtherMessages& other,
                                  const NoteOns& noteOns, const NoteOffs& noteOffs) {
    MergeOrders orders;
    mergeDiscrete(discrete, other, noteOns, noteOffs, {}, {}, orders);
}

// Composite conversions ------------------------------------------------------------------------

FilteredStream StreamConvert::ToFiltered(const LiveStream& live) {
    FilteredStream filtered;
    filtered.reserve(live.size());
    for (const MixedElement& element : live)
        if (!isSoundingNoteOn(element.message))
            filtered.push_back(element);
    for (MixedElement& element : filtered)
        if (!element.message.holds<FullNote>())
            element.length = -1;
    if (!inTimeOrder(filtered))
        std::stable_sort(filtered.begin(), filtered.end(),
                         [](const MixedElement& a, const MixedElement& b) { return a.time < b.time; });
    return filtered;
}

namespace {

/// The filtered stream with a note-on put back right ahead of every whole note, and the
/// sounding note-ons, each right before the other message of its time its slot names (after
/// the whole notes ahead of that one), or after all of its time.
///
/// A stream in time order (what pairing and recording leave) is walked time by time in one
/// pass; only one out of time order (a state loaded for another length) gets its note-ons
/// inserted one at a time, each after every element of its time but the whole notes.
void withNoteOns(const FilteredStream& filtered, const std::vector<NoteOnElement>& sounding,
                 LiveStream& live) {
    if (!inTimeOrder(filtered)) {
        // Out of time order the insertion's bisection steps depend on the whole stream's layout.
        live.assign(filtered.begin(), filtered.end());
        for (const MixedElement& note : filtered) {
            if (!note.message.holds<FullNote>())
                continue;
            NoteOn noteOn;
            ConvertNoteMessage(noteOn, note.message.get<FullNote>());
            AppendElementSorted(live, mixedNoteOn(noteOn, note.time, note.port));
        }
        for (const NoteOnElement& noteOn : sounding)
            AppendElementSorted(live, mixedNoteOn(noteOn.message, noteOn.time, noteOn.port));
        return;
    }

    // Sounding note-ons of one time and slot keep their order.
    std::vector<const NoteOnElement*> byTime;
    byTime.reserve(sounding.size());
    for (const NoteOnElement& noteOn : sounding)
        byTime.push_back(&noteOn);
    std::stable_sort(byTime.begin(), byTime.end(), [](const NoteOnElement* a, const NoteOnElement* b) {
        return a->time < b->time || (a->time == b->time && a->slot < b->slot);
    });

    std::size_t wholeNotes = 0;
    for (const MixedElement& element : filtered)
        wholeNotes += element.message.holds<FullNote>() ? 1 : 0;
    live.clear();
    live.reserve(filtered.size() + wholeNotes + byTime.size());

    std::size_t i = 0;
    std::size_t a = 0;
    while (i < filtered.size() || a < byTime.size()) {
        TimeValueSampleIndex time = i < filtered.size() ? filtered[i].time : byTime[a]->time;
        if (a < byTime.size() && byTime[a]->time < time)
            time = byTime[a]->time;
        const auto soundingUpTo = [&](std::uint32_t slot) {
            for (; a < byTime.size() && byTime[a]->time == time && byTime[a]->slot <= slot; ++a)
                live.push_back(mixedNoteOn(byTime[a]->message, time, byTime[a]->port));
        };
        std::uint32_t others = 0;
        for (; i < filtered.size() && filtered[i].time == time; ++i) {
            const MixedElement& element = filtered[i];
            if (!element.message.holds<FullNote>())
                soundingUpTo(others++);
            if (element.message.holds<FullNote>()) {
                NoteOn noteOn;
                ConvertNoteMessage(noteOn, element.message.get<FullNote>());
                live.push_back(mixedNoteOn(noteOn, time, element.port));
            }
            live.push_back(element);
        }
        soundingUpTo(NoteOnElement::AfterAll);
    }
}

/// The sink as an output of Group::appendTo.
struct SinkOutput {
    StreamConvert::DiscreteSink& sink;

    void push_back(const DiscreteElement& element) { sink.take(element); }
};

/// ToDiscrete of the cut of FromLiveStreamTuple, for a filtered stream in time order, without
/// the live stream in between: it is walked as withNoteOns walks it, and each time's elements
/// that the cut keeps are put out as toDiscreteInStreamOrder would. The note-offs that end
/// later than they start are collected and ordered first; everything else of a time is met
/// with it. Returns false before it puts anything out where a note ends before it starts (its
/// length wraps the time round).
bool toDiscreteOfCutInOrder(const LiveStreamTuple& tuple, TimeValueSampleIndex from, TimeValueSampleIndex to,
                            const FilterData& filter, StreamConvert::DiscreteSink& sink,
                            std::size_t& liveCount, StreamConvert::Workspace& parts) {
    const FilteredStream& filtered = tuple.filteredStream;
    const auto byStart = [](const MixedElement& e, TimeValueSampleIndex t) { return e.time < t; };
    const std::size_t first = static_cast<std::size_t>(
        std::lower_bound(filtered.begin(), filtered.end(), from, byStart) - filtered.begin());
    const std::size_t last = std::max(
        first, static_cast<std::size_t>(std::lower_bound(filtered.begin(), filtered.end(), to, byStart) -
                                        filtered.begin()));
    const auto inCut = [&](TimeValueSampleIndex t) { return from <= t && t < to; };

    // The note-offs that come after their starts, in time order.
    StreamConvert::NoteOffs& noteOffs = parts.noteOffs;
    noteOffs.clear();
    for (std::size_t i = first; i < last; ++i) {
        const MixedElement& element = filtered[i];
        if (!element.message.holds<FullNote>() || element.length <= 0 ||
            !PassesFilter(filter, element.message))
            continue;
        NoteOffElement off;
        ConvertNoteMessage(off.message, element.message.get<FullNote>());
        off.time = element.time + TimeValueSampleIndex{element.length};
        off.port = element.port;
        if (off.time < element.time)
            return false;
        noteOffs.push_back(off);
    }
    const auto offs = group(noteOffs, discreteNoteOff, parts.mergeOrders[1]);

    // Sounding note-ons of one time and slot keep their order.
    const std::vector<NoteOnElement>& sounding = tuple.activeNotes;
    std::vector<std::uint32_t>& byTime = parts.soundingByTime;
    byTime.clear();
    for (std::size_t a = 0; a < sounding.size(); ++a)
        if (inCut(sounding[a].time))
            byTime.push_back(static_cast<std::uint32_t>(a));
    std::sort(byTime.begin(), byTime.end(), [&](std::uint32_t a, std::uint32_t b) {
        const NoteOnElement& x = sounding[a];
        const NoteOnElement& y = sounding[b];
        return x.time < y.time || (x.time == y.time && (x.slot < y.slot || (x.slot == y.slot && a < b)));
    });

    SinkOutput out{sink};
    liveCount = 0;
    LiveStream& atTime = parts.atOneTime;
    StreamConvert::NoteOns& noteOns = parts.noteOns;
    std::vector<std::size_t>& noteOnOf = parts.noteOnOf;
    StreamConvert::NoteOffs& unmatched = parts.unmatchedNoteOffs;
    unmatched.clear();
    std::size_t k = 0;
    std::size_t i = first;
    std::size_t a = 0;
    while (i < last || a < byTime.size()) {
        TimeValueSampleIndex time = i < last ? filtered[i].time : sounding[byTime[a]].time;
        if (a < byTime.size() && sounding[byTime[a]].time < time)
            time = sounding[byTime[a]].time;
        for (; k < offs.size() && offs.timeAt(k) < time; ++k)
            offs.appendTo(out, k);

        // The note-offs of this time go right ahead of its first note-on, or after all of it.
        bool offsOut = false;
        const auto offsOfTime = [&] {
            for (; k < offs.size() && offs.timeAt(k) == time; ++k)
                offs.appendTo(out, k);
            for (const NoteOffElement& off : unmatched)
                out.push_back(discreteNoteOff(off));
            offsOut = true;
        };
        const auto put = [&](const MixedElement& element) {
            const bool noteOn = isSoundingNoteOn(element.message);
            if (noteOn && !offsOut)
                offsOfTime();
            DiscreteElement discrete;
            ConvertMessage(discrete.message, element.message);
            discrete.time = element.time;
            discrete.port = element.port;
            out.push_back(discrete);
            return noteOn;
        };

        // The live stream's elements of this time, as withNoteOns puts them, that the cut keeps.
        const auto walk = [&](const auto& keep) {
            const auto kept = [&](const MixedElement& element) {
                if (PassesFilter(filter, element.message)) {
                    ++liveCount;
                    keep(element);
                }
            };
            const auto soundingUpTo = [&](std::uint32_t slot) {
                for (; a < byTime.size() && sounding[byTime[a]].time == time &&
                       sounding[byTime[a]].slot <= slot;
                     ++a)
                    kept(mixedNoteOn(sounding[byTime[a]].message, time, sounding[byTime[a]].port));
            };
            std::uint32_t others = 0;
            for (; i < last && filtered[i].time == time; ++i) {
                const MixedElement& element = filtered[i];
                if (!element.message.holds<FullNote>()) {
                    soundingUpTo(others++);
                } else {
                    NoteOn noteOn;
                    ConvertNoteMessage(noteOn, element.message.get<FullNote>());
                    kept(mixedNoteOn(noteOn, time, element.port));
                }
                kept(element);
            }
            soundingUpTo(NoteOnElement::AfterAll);
        };

        bool instants = false;
        for (std::size_t j = i; j < last && filtered[j].time == time && !instants; ++j)
            instants = filtered[j].message.holds<FullNote>() && filtered[j].length <= 0;
        if (!instants) {
            // Whole notes put out nothing here: their note-offs are among the collected.
            walk([&](const MixedElement& element) {
                if (!element.message.holds<FullNote>())
                    put(element);
            });
            if (!offsOut)
                offsOfTime();
            continue;
        }

        // Notes that end where they start, each behind the first untaken note-on like its start.
        atTime.clear();
        walk([&](const MixedElement& element) { atTime.push_back(element); });
        noteOns.clear();
        noteOnOf.clear();
        parts.instantNoteOffs.clear();
        parts.instantNoteOns.clear();
        for (const MixedElement& element : atTime) {
            const bool noteOn = isSoundingNoteOn(element.message);
            noteOnOf.push_back(noteOn ? noteOns.size() : noEnd);
            if (noteOn)
                noteOns.push_back({element.message.get<NoteOn>(), element.time, element.port});
            if (element.message.holds<FullNote>() && element.length <= 0) {
                const FullNote note = element.message.get<FullNote>();
                NoteOnElement start;
                ConvertNoteMessage(start.message, note);
                start.time = time;
                start.port = element.port;
                parts.instantNoteOns.push_back(start);
                NoteOffElement off;
                ConvertNoteMessage(off.message, note);
                off.time = time;
                off.port = element.port;
                parts.instantNoteOffs.push_back(off);
            }
        }
        matchInstantNotes(noteOns, parts, unmatched);
        const std::vector<std::size_t>& ends = parts.noteOnEnds;
        for (std::size_t e = 0; e < atTime.size(); ++e) {
            if (atTime[e].message.holds<FullNote>() || !put(atTime[e]))
                continue;
            const std::size_t on = noteOnOf[e];
            if (on < ends.size() && ends[on] != noEnd)
                out.push_back(discreteNoteOff(parts.instantNoteOffs[ends[on]]));
        }
        if (!offsOut)
            offsOfTime();
        unmatched.clear();
    }
    for (; k < offs.size(); ++k)
        offs.appendTo(out, k);
    return true;
}

/// Keeps a conversion's elements in a vector.
class VectorSink final : public StreamConvert::DiscreteSink {
public:
    explicit VectorSink(StreamConvert::DiscreteStream& discrete) : _discrete(discrete) {}
    void take(const DiscreteElement& element) override { _discrete.push_back(element); }

private:
    StreamConvert::DiscreteStream& _discrete;
};

} // namespace

std::size_t StreamConvert::ToDiscrete(const LiveStreamTuple& tuple, TimeValueSampleIndex from,
                                      TimeValueSampleIndex to, const FilterData& filter, DiscreteSink& sink,
                                      Workspace& parts) {
    std::size_t liveCount = 0;
    if (inTimeOrder(tuple.filteredStream) &&
        toDiscreteOfCutInOrder(tuple, from, to, filter, sink, liveCount, parts))
        return liveCount;
    LiveStream& live = parts.live;
    withNoteOns(tuple.filteredStream, tuple.activeNotes, live);
    live.erase(std::remove_if(live.begin(), live.end(),
                              [&](const MixedElement& e) {
                                  return !(from <= e.time && e.time < to) || !PassesFilter(filter, e.message);
                              }),
               live.end());
    toDiscreteInStreamOrder(live, parts.discrete, parts);
    for (const DiscreteElement& element : parts.discrete)
        sink.take(element);
    return live.size();
}

std::size_t StreamConvert::ToDiscrete(const LiveStreamTuple& tuple, TimeValueSampleIndex from,
                                      TimeValueSampleIndex to, const FilterData& filter,
                                      DiscreteStream& discrete, Workspace& parts) {
    discrete.clear();
    VectorSink sink(discrete);
    return ToDiscrete(tuple, from, to, filter, sink, parts);
}

LiveStream StreamConvert::FromFiltered(const FilteredStream& filtered) {
    LiveStream live;
    withNoteOns(filtered, {}, live);
    return live;
}

StreamConvert::DiscreteStream StreamConvert::ToDiscrete(const WholeNotes& wholeNotes,
                                                        const OtherMessages& other) {
    Workspace parts;
    SplitContinuous(wholeNotes, parts.noteOns, parts.noteOffs);
    DiscreteStream discrete;
    toDiscrete(discrete, other, parts.noteOns, parts.noteOns, parts);
    return discrete;
}

StreamConvert::DiscreteStream StreamConvert::ToDiscrete(const WholeNotes& wholeNotes) {
    return ToDiscrete(wholeNotes, OtherMessages{});
}

StreamConvert::DiscreteStream StreamConvert::ToDiscrete(const LiveStream& live) {
    Workspace parts;
    DiscreteStream discrete;
    ToDiscrete(live, discrete, parts);
    return discrete;
}

void StreamConvert::ToDiscrete(const LiveStream& live, DiscreteStream& discrete, Workspace& parts) {
    // A whole note's start is already in the stream as a note-on element; only its end
    // is new.
    toDiscreteInStreamOrder(live, discrete, parts);
}

LiveStream StreamConvert::FromDiscrete(const DiscreteStream& discrete, DiscreteElementMapper& mapper) {
    Workspace parts;
    LiveStream live;
    FromDiscrete(discrete, mapper, live, parts);
    return live;
}

void StreamConvert::FromDiscrete(const DiscreteStream& discrete, DiscreteElementMapper& mapper,
                                 LiveStream& live, Workspace& parts) {
    // Every note-on goes in before any note-off, so a note that starts and ends in this input is
    // paired here even when the input is not in time order; at equal times the input order
    // decides. In time order (within half the clock) no note-on later in the input starts before
    // a note-off, so each goes in where it comes, which pairs the same.
    const bool inOrder = inTimeOrderWithinHalfTheClock(discrete);
    const std::uint64_t firstArrival = mapper._arrivals();
    if (!inOrder) {
        parts.noteOns.clear();
        for (const DiscreteElement& element : discrete)
            if (isSoundingNoteOn(element.message))
                parts.noteOns.push_back({element.message.get<NoteOn>(), element.time, element.port});
        mapper.append(parts.noteOns);
    }

    // The note-ons stay among the other messages in the input's order; a note-off that ends no
    // note passes on as it came, among them. Each note-on's slot counts the other messages of
    // its time ahead of it, those of an input before that went on at the time this one starts
    // at included: their note-ons came before this input's.
    const bool carries =
        !discrete.empty() && mapper._hasOthersAt && discrete.front().time == mapper._othersTime;
    const TimeValueSampleIndex carriedTime = mapper._othersTime;
    const std::uint32_t carried = carries ? mapper._othersThere : 0;
    parts.other.clear();
    std::uint64_t noteOnsAhead = 0;
    std::uint32_t others = carried;
    for (std::size_t i = 0; i < discrete.size(); ++i) {
        const DiscreteElement& element = discrete[i];
        if (i > 0 && discrete[i - 1].time != element.time)
            others = 0;
        NoteOffElement noteOff;
        if (isSoundingNoteOn(element.message)) {
            const NoteOn noteOn = element.message.get<NoteOn>();
            if (inOrder)
                mapper.appendNoteOn({noteOn, element.time, element.port}, others);
            else
                mapper._setSlot(noteOn.pitch, firstArrival + noteOnsAhead, others);
            ++noteOnsAhead;
            parts.other.push_back({element.message, element.time, element.port});
        } else if (!asNoteOff(element, noteOff)) {
            parts.other.push_back({element.message, element.time, element.port});
            ++others;
        } else if (!mapper._endNote(noteOff, firstArrival + noteOnsAhead)) {
            parts.other.push_back({DiscreteMessageVariant::Of(noteOff.message), noteOff.time, noteOff.port});
            ++others;
        }
    }

    if (!discrete.empty()) {
        mapper._hasOthersAt = true;
        mapper._othersTime = discrete.back().time;
        mapper._othersThere = others;
    }

    mapper.extractContinuousStream(parts.wholeNotes, parts.slots);
    live.clear();
    live.reserve(parts.other.size() + parts.wholeNotes.size());
    const std::vector<FilteredDiscreteElement>& ordered = parts.other;
    // Taken from an input in time order, the other messages are in time order too.
    std::vector<std::uint64_t>& otherOrder = parts.mergeOrders[0];
    if (inOrder)
        otherOrder.clear();
    else
        timeOrder(ordered, otherOrder);
    const Group<std::vector<FilteredDiscreteElement>, MixedOther> base{ordered, mixedOther, otherOrder};
    mergeAtSlots(
        live, base, [&](std::size_t i) { return !isSoundingNoteOn(ordered[base.at(i)].message); },
        parts.wholeNotes, parts.slots, parts.mergeOrders[1], carriedTime, carried);
}

LiveStream StreamConvert::FromLiveStreamTuple(const LiveStreamTuple& tuple) {
    LiveStream live;
    withNoteOns(tuple.filteredStream, tuple.activeNotes, live);
    return live;
}

void StreamConvert::FromLiveStreamTuple(const LiveStreamTuple& tuple, LiveStream& live) {
    withNoteOns(tuple.filteredStream, tuple.activeNotes, live);
}

LiveStreamTuple StreamConvert::ToLiveStreamTuple(const LiveStream& live, DiscreteElementMapper& mapper) {
    Workspace parts;
    LiveStreamTuple tuple;
    ToLiveStreamTuple(live, mapper, tuple, parts);
    return tuple;
}

void StreamConvert::ToLiveStreamTuple(const LiveStream& live, DiscreteElementMapper& mapper,
                                      LiveStreamTuple& tuple, Workspace& parts,
                                      const std::vector<std::uint32_t>* ahead) {
    SplitLive(live, parts.other, parts.noteOns, parts.wholeNotes);
    mapper.appendInStreamOrder(live, ahead);
    // Notes of one place in the order their note-ons came, as the capture keeps them.
    mapper.extractContinuousStream(parts.wholeNotes, parts.slots, parts.notesAhead);
    mergeFilteredAtSlots(tuple.filteredStream, parts.other, parts.wholeNotes, parts.slots, parts.mergeOrders);
    mapper.getActiveNotes(tuple.activeNotes);
}

LiveFilteredAnyStream StreamConvert::ToLiveFilteredAny(const LiveStream& live) {
    LiveFilteredAnyStream any;
    any.reserve(live.size());
    for (const MixedElement& element : live)
        any.push_back(anyElement(element));
    return any;
}

FilteredAnyStream StreamConvert::ToFilteredAny(const FilteredStream& filtered) {
    FilteredAnyStream any;
    any.reserve(filtered.size());
    for (const MixedElement& element : filtered)
        any.push_back(anyElement(element));
    return any;
}

LiveStream StreamConvert::FromLiveFilteredAny(const LiveFilteredAnyStream& any, const TimeSetup& timeSetup) {
    return fromAny<LiveStream>(any, timeSetup);
}

FilteredStream StreamConvert::FromFilteredAny(const FilteredAnyStream& any, const TimeSetup& timeSetup) {
    return fromAny<FilteredStream>(any, timeSetup);
}

LiveStream FilterLiveStream(const LiveStream& /*stream*/) {
    return {};
}

} // namespace sp
