#include "midi/StreamConvert.h"

#include "midi/DiscreteElementMapper.h"
#include "midi/TimeConversions.h"
#include "midi/TimeRun.h"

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

MixedElement mixedOther(const FilteredDiscreteElement& element) {
    MixedElement mixed;
    ConvertElement(mixed, element);
    return mixed;
}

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
/// = k; the notes without one go to the note-offs.
///
/// Each takes the first untaken note-on like its start, in position order: the one walking
/// from the run of note-ons of its time finds in a stream in time order, and a walk over all
/// of them in a rotated read-out. Found by lookup: the note-ons grouped by start, each group
/// in position order and taken from its front.
void matchInstantNotes(const StreamConvert::NoteOns& noteOns, StreamConvert::Workspace& parts) {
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

    StreamConvert::NoteOffs& noteOffs = parts.noteOffs;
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
void toDiscrete(StreamConvert::DiscreteStream& discrete, const StreamConvert::OtherMessages& other,
                const StreamConvert::NoteOns& noteOns, const StreamConvert::NoteOns& starts,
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

    matchInstantNotes(noteOns, parts);
    mergeDiscrete(discrete, other, noteOns, noteOffs, instant, parts.noteOnEnds, parts.mergeOrders);
}

} // namespace

void StreamConvert::MergeDiscrete(DiscreteStream& discrete, const OtherMessages& other,
                                  const NoteOns& noteOns, const NoteOffs& noteOffs) {
    MergeOrders orders;
    mergeDiscrete(discrete, other, noteOns, noteOffs, {}, {}, orders);
}

// Composite conversions ------------------------------------------------------------------------

FilteredStream StreamConvert::ToFiltered(const LiveStream& live) {
    Workspace parts;
    SplitLive(live, parts.other, parts.noteOns, parts.wholeNotes);
    FilteredStream filtered;
    mergeFiltered(filtered, parts.other, parts.wholeNotes, parts.mergeOrders);
    return filtered;
}

namespace {

/// The note-ons of withNoteOns inserted into a filtered stream in time order where other
/// messages may follow a whole note of their own time. Inserting bisects the stream with
/// "at or before", which inside such a time is not monotone (a note-on goes past other
/// messages but not past whole notes), then steps on over what it may go past. The same
/// steps run here on a model of the stream: positions before and after the time's run
/// answer by time alone, the run itself is a TimeRun. n log^2 n instead of moving the stream
/// for every note-on.
void insertIntoTimeOrdered(const FilteredStream& filtered, const std::vector<MixedElement>& noteOns,
                           LiveStream& live) {
    std::vector<std::int32_t> times;
    for (const MixedElement& noteOn : noteOns)
        times.push_back(noteOn.time.sampleIndex);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    // Per time of a note-on: how many note-ons went in so far (a Fenwick tree), and its run.
    std::vector<std::size_t> insertedAt(times.size() + 1, 0);
    const auto insertedBefore = [&](std::size_t c) {
        std::size_t sum = 0;
        for (std::size_t i = c; i > 0; i -= i & (~i + 1))
            sum += insertedAt[i];
        return sum;
    };
    const auto countInserted = [&](std::size_t c) {
        for (std::size_t i = c + 1; i < insertedAt.size(); i += i & (~i + 1))
            ++insertedAt[i];
    };
    const auto firstAt = [&](std::int32_t t) {
        return static_cast<std::size_t>(
            std::partition_point(filtered.begin(), filtered.end(),
                                 [&](const MixedElement& e) { return e.time.sampleIndex < t; }) -
            filtered.begin());
    };
    std::vector<TimeRun> runs(times.size());
    std::vector<bool> built(times.size(), false);

    const std::size_t original = filtered.size();
    for (std::size_t j = 0; j < noteOns.size(); ++j) {
        const std::int32_t t = noteOns[j].time.sampleIndex;
        const auto c =
            static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), t) - times.begin());
        const std::size_t first = firstAt(t);
        TimeRun& run = runs[c];
        if (!built[c]) {
            for (std::size_t i = first; i < original && filtered[i].time.sampleIndex == t; ++i)
                run.insert(run.size(), filtered[i].message.holds<FullNote>(), i);
            built[c] = true;
        }
        const std::size_t n = original + j;
        const std::size_t runStart = first + insertedBefore(c);
        const std::size_t runEnd = runStart + run.size();
        const auto atOrBefore = [&](std::size_t at) {
            return at < runStart || (at < runEnd && !run.wholeNoteAt(at - runStart));
        };
        std::size_t lo = 0;
        std::size_t hi = n;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (atOrBefore(mid))
                lo = mid + 1;
            else
                hi = mid;
        }
        std::size_t at = lo;
        if (n > 0 && lo < n - 1) {
            const std::size_t notBefore = lo < runEnd ? runStart + run.nextWholeNote(lo - runStart) : lo + 1;
            at = std::min(notBefore, n) - 1;
        }
        run.insert(at - runStart, false, original + j);
        countInserted(c);
    }

    live.clear();
    live.reserve(original + noteOns.size());
    const auto emit = [&](std::size_t payload) {
        live.push_back(payload < original ? filtered[payload] : noteOns[payload - original]);
    };
    std::size_t i = 0;
    for (std::size_t c = 0; c <= times.size(); ++c) {
        const std::size_t end = c < times.size() ? firstAt(times[c]) : original;
        for (; i < end; ++i)
            live.push_back(filtered[i]);
        if (c == times.size())
            break;
        runs[c].forEach(emit);
        while (i < original && filtered[i].time.sampleIndex == times[c])
            ++i;
    }
}

/// The filtered stream with a note-on put back at the start of every whole note, then
/// the sounding note-ons: the stream that inserting them one at a time gives, each
/// after every element of its time but the whole notes.
///
/// In a stream ordered by time where no other message follows a whole note of its own
/// time (what pairing and recording leave), that place is after the time's other
/// messages and the note-ons already there, so one merge pass builds the same stream
/// without moving it once per note. A stream in time order with such other messages has
/// the insertion carried out on a model (insertIntoTimeOrdered); only a stream out of time
/// order gets its note-ons inserted one at a time.
void withNoteOns(const FilteredStream& filtered, const std::vector<NoteOnElement>& sounding,
                 LiveStream& live) {
    bool inOrder = true;
    bool otherAfterWholeNote = false;
    for (std::size_t i = 1; i < filtered.size(); ++i) {
        const MixedElement& before = filtered[i - 1];
        const MixedElement& element = filtered[i];
        inOrder = inOrder && !(element.time < before.time);
        otherAfterWholeNote =
            otherAfterWholeNote || (element.time == before.time && before.message.holds<FullNote>() &&
                                    !element.message.holds<FullNote>());
    }
    if (!inOrder || otherAfterWholeNote) {
        std::vector<MixedElement> noteOns;
        for (const MixedElement& note : filtered) {
            if (!note.message.holds<FullNote>())
                continue;
            NoteOn noteOn;
            ConvertNoteMessage(noteOn, note.message.get<FullNote>());
            noteOns.push_back(mixedNoteOn(noteOn, note.time, note.port));
        }
        for (const NoteOnElement& noteOn : sounding)
            noteOns.push_back(mixedNoteOn(noteOn.message, noteOn.time, noteOn.port));
        if (inOrder) {
            insertIntoTimeOrdered(filtered, noteOns, live);
            return;
        }
        // Out of time order the bisection's steps depend on the whole stream's layout.
        live.assign(filtered.begin(), filtered.end());
        for (const MixedElement& noteOn : noteOns)
            AppendElementSorted(live, noteOn);
        return;
    }

    // Inserted one at a time, sounding note-ons of one time keep their order.
    std::vector<const NoteOnElement*> byTime;
    byTime.reserve(sounding.size());
    for (const NoteOnElement& noteOn : sounding)
        byTime.push_back(&noteOn);
    std::stable_sort(byTime.begin(), byTime.end(),
                     [](const NoteOnElement* a, const NoteOnElement* b) { return a->time < b->time; });

    std::size_t wholeNotes = 0;
    for (const MixedElement& element : filtered)
        wholeNotes += element.message.holds<FullNote>() ? 1 : 0;
    live.clear();
    live.reserve(filtered.size() + wholeNotes + byTime.size());

    // Time by time: the other messages, a note-on for each whole note, the sounding
    // note-ons, the whole notes.
    std::size_t i = 0;
    std::size_t a = 0;
    while (i < filtered.size() || a < byTime.size()) {
        TimeValueSampleIndex time = i < filtered.size() ? filtered[i].time : byTime[a]->time;
        if (a < byTime.size() && byTime[a]->time < time)
            time = byTime[a]->time;
        std::size_t notes = i;
        while (notes < filtered.size() && filtered[notes].time == time &&
               !filtered[notes].message.holds<FullNote>())
            ++notes;
        std::size_t end = notes;
        while (end < filtered.size() && filtered[end].time == time)
            ++end;

        live.insert(live.end(), filtered.begin() + static_cast<std::ptrdiff_t>(i),
                    filtered.begin() + static_cast<std::ptrdiff_t>(notes));
        for (std::size_t k = notes; k < end; ++k) {
            NoteOn noteOn;
            ConvertNoteMessage(noteOn, filtered[k].message.get<FullNote>());
            live.push_back(mixedNoteOn(noteOn, time, filtered[k].port));
        }
        for (; a < byTime.size() && byTime[a]->time == time; ++a)
            live.push_back(mixedNoteOn(byTime[a]->message, time, byTime[a]->port));
        live.insert(live.end(), filtered.begin() + static_cast<std::ptrdiff_t>(notes),
                    filtered.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
}

} // namespace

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
    SplitLive(live, parts.other, parts.noteOns, parts.wholeNotes);
    // A whole note's start is already in the stream as a note-on element; only its end
    // is new.
    SplitContinuous(parts.wholeNotes, parts.derivedNoteOns, parts.noteOffs);
    toDiscrete(discrete, parts.other, parts.noteOns, parts.derivedNoteOns, parts);
}

LiveStream StreamConvert::FromDiscrete(const DiscreteStream& discrete, DiscreteElementMapper& mapper) {
    Workspace parts;
    LiveStream live;
    FromDiscrete(discrete, mapper, live, parts);
    return live;
}

void StreamConvert::FromDiscrete(const DiscreteStream& discrete, DiscreteElementMapper& mapper,
                                 LiveStream& live, Workspace& parts) {
    // Every note-on goes in before any note-off, so a note that starts and ends in this
    // input is paired here even when the input is not in time order; at equal times the
    // input order decides.
    const std::uint64_t firstArrival = mapper._arrivals();
    parts.noteOns.clear();
    for (const DiscreteElement& element : discrete)
        if (isSoundingNoteOn(element.message))
            parts.noteOns.push_back({element.message.get<NoteOn>(), element.time, element.port});
    mapper.append(parts.noteOns);

    // A note-off that ends no note passes on as it came, among the other messages.
    parts.other.clear();
    std::uint64_t noteOnsAhead = 0;
    for (const DiscreteElement& element : discrete) {
        NoteOffElement noteOff;
        if (isSoundingNoteOn(element.message))
            ++noteOnsAhead;
        else if (!asNoteOff(element, noteOff))
            parts.other.push_back({element.message, element.time, element.port});
        else if (!mapper._endNote(noteOff, firstArrival + noteOnsAhead))
            parts.other.push_back({DiscreteMessageVariant::Of(noteOff.message), noteOff.time, noteOff.port});
    }

    mapper.extractContinuousStream(parts.wholeNotes);
    mergeLive(live, parts.other, parts.noteOns, parts.wholeNotes, parts.mergeOrders);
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
                                      LiveStreamTuple& tuple, Workspace& parts) {
    SplitLive(live, parts.other, parts.noteOns, parts.wholeNotes);
    mapper.appendInStreamOrder(live);
    mapper.extractContinuousStream(parts.wholeNotes);
    mergeFiltered(tuple.filteredStream, parts.other, parts.wholeNotes, parts.mergeOrders);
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
