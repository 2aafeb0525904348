#include "MIDIBytesTestSupport.h"

#include "midi/MessageFilters.h"
#include "midi/StreamConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

// The merges build in one pass what inserting the groups one element at a time gives;
// checked here against that insertion on random groups with many equal times, in time
// order and out of it.

namespace {

using namespace midibytes;
using Lines = std::vector<std::string>;

struct Groups {
    StreamConvert::OtherMessages other;
    StreamConvert::NoteOns noteOns;
    StreamConvert::NoteOffs noteOffs;
    StreamConvert::WholeNotes wholeNotes;
};

/// Few distinct times, so that many elements share one; each element told apart by its
/// values. Out of order: one group of the four is shuffled.
Groups randomGroups(std::mt19937& rng, bool ordered) {
    Groups g;
    const auto count = [&] { return static_cast<int>(rng() % 12); };
    const auto time = [&] { return static_cast<std::int32_t>(rng() % 6); };
    const auto value = [&] { return static_cast<std::uint8_t>(rng() % 128); };
    for (int i = 0, n = count(); i < n; ++i) {
        const DiscreteMessageVariant message = rng() % 2 == 0
                                                   ? DiscreteMessageVariant::Of(ControlChange(1, 7, value()))
                                                   : DiscreteMessageVariant::Of(NoteOn(2, value(), 0));
        g.other.push_back({message, {time()}, 0});
    }
    for (int i = 0, n = count(); i < n; ++i)
        g.noteOns.push_back(noteOnElement(NoteOn(1, value(), 100), time()));
    for (int i = 0, n = count(); i < n; ++i)
        g.noteOffs.push_back(noteOffElement(NoteOff(1, value(), 0), time()));
    for (int i = 0, n = count(); i < n; ++i)
        g.wholeNotes.push_back(wholeNoteElement(FullNote(1, value(), 90, 64), time(), 1 + time()));

    const auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
    std::stable_sort(g.other.begin(), g.other.end(), byTime);
    std::stable_sort(g.noteOns.begin(), g.noteOns.end(), byTime);
    std::stable_sort(g.noteOffs.begin(), g.noteOffs.end(), byTime);
    std::stable_sort(g.wholeNotes.begin(), g.wholeNotes.end(), byTime);
    if (!ordered) {
        switch (rng() % 4) {
        case 0:
            std::shuffle(g.other.begin(), g.other.end(), rng);
            break;
        case 1:
            std::shuffle(g.noteOns.begin(), g.noteOns.end(), rng);
            break;
        case 2:
            std::shuffle(g.noteOffs.begin(), g.noteOffs.end(), rng);
            break;
        default:
            std::shuffle(g.wholeNotes.begin(), g.wholeNotes.end(), rng);
            break;
        }
    }
    return g;
}

MixedElement asMixed(const FilteredDiscreteElement& element) {
    MixedElement result;
    ConvertElement(result, element);
    return result;
}

MixedElement asMixed(const NoteOnElement& element) {
    MixedElement result;
    ConvertElement(result, element);
    return result;
}

MixedElement asMixed(const ContinuousElement& note) {
    return {AnyMessageVariant::Of(note.message.get<FullNote>()), note.time, note.length, note.port};
}

Lines insertedLive(const Groups& g) {
    LiveStream live;
    for (const auto& e : g.other)
        AppendElementSorted(live, asMixed(e));
    for (const auto& e : g.noteOns)
        AppendElementSorted(live, asMixed(e));
    for (const auto& e : g.wholeNotes)
        AppendElementSorted(live, asMixed(e));
    return describeAll(live);
}

Lines insertedFiltered(const Groups& g) {
    FilteredStream filtered;
    for (const auto& e : g.other)
        AppendElementSorted(filtered, asMixed(e));
    for (const auto& e : g.wholeNotes)
        AppendElementSorted(filtered, asMixed(e));
    return describeAll(filtered);
}

Lines insertedDiscrete(const Groups& g) {
    std::vector<DiscreteElement> discrete;
    for (const auto& e : g.other)
        AppendElementSorted(discrete, DiscreteElement{e.message, e.time, e.port});
    for (const auto& e : g.noteOffs)
        AppendElementSorted(discrete, DiscreteElement{DiscreteMessageVariant::Of(e.message), e.time, e.port});
    for (const auto& e : g.noteOns)
        AppendElementSorted(discrete, DiscreteElement{DiscreteMessageVariant::Of(e.message), e.time, e.port});
    return describeAll(discrete);
}

TEST(StreamMerge, SameAsInsertingOneAtATime) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 2000; ++round) {
        const bool ordered = round % 4 != 0;
        const Groups g = randomGroups(rng, ordered);
        const std::string where = "round " + std::to_string(round) + (ordered ? "" : " (out of order)");

        LiveStream live;
        StreamConvert::MergeLive(live, g.other, g.noteOns, g.wholeNotes);
        ASSERT_EQ(describeAll(live), insertedLive(g)) << where;

        FilteredStream filtered;
        StreamConvert::MergeFiltered(filtered, g.other, g.wholeNotes);
        ASSERT_EQ(describeAll(filtered), insertedFiltered(g)) << where;

        std::vector<DiscreteElement> discrete;
        StreamConvert::MergeDiscrete(discrete, g.other, g.noteOns, g.noteOffs);
        ASSERT_EQ(describeAll(discrete), insertedDiscrete(g)) << where;
    }
}

// A live stream as pairing leaves it, with notes that end where they start among notes
// struck again at that time: the discrete form sends every instant note-off right behind
// its own note-on, in time order or not.
TEST(StreamMerge, InstantNotesStayBehindTheirNoteOnsInBothPaths) {
    LiveStream live;
    for (const MixedElement& e : {mixed(NoteOn(1, 60, 100), 5), mixed(FullNote(1, 60, 100, 0), 5, 0),
                                  mixed(NoteOn(1, 60, 90), 5), mixed(FullNote(1, 60, 90, 0), 5, 3)})
        live.push_back(e);
    const Lines expected{"on 1 60 100 @5", "off 1 60 0 @5", "on 1 60 90 @5", "off 1 60 0 @8"};
    EXPECT_EQ(describeAll(StreamConvert::ToDiscrete(live)), expected);

    // A rotated read-out can hold an earlier time after a later one.
    LiveStream rotated = live;
    rotated.insert(rotated.begin(), mixed(ControlChange(1, 7, 1), 9));
    Lines withController = expected;
    withController.push_back("cc 1 7 1 @9");
    EXPECT_EQ(describeAll(StreamConvert::ToDiscrete(rotated)), withController);
}

} // namespace

namespace {

/// The discrete form built plainly: each instant note's note-on looked for by walking the
/// note-ons; the other messages and note-ons inserted one element at a time in the stream's
/// order, so that a time keeps that order; each note-off then right ahead of the first note-on
/// of its time (after all of its time when it has none). What ToDiscrete must give.
Lines insertedToDiscrete(const LiveStream& live) {
    StreamConvert::OtherMessages other;
    StreamConvert::NoteOns noteOns;
    StreamConvert::WholeNotes wholeNotes;
    StreamConvert::SplitLive(live, other, noteOns, wholeNotes);
    StreamConvert::NoteOns starts;
    StreamConvert::NoteOffs noteOffs;
    StreamConvert::SplitContinuous(wholeNotes, starts, noteOffs);

    StreamConvert::NoteOffs instant;
    StreamConvert::NoteOns instantStarts;
    StreamConvert::NoteOffs later;
    for (std::size_t i = 0; i < noteOffs.size(); ++i) {
        if (noteOffs[i].time == starts[i].time) {
            instant.push_back(noteOffs[i]);
            instantStarts.push_back(starts[i]);
        } else {
            later.push_back(noteOffs[i]);
        }
    }
    const std::size_t none = noteOns.size() + instant.size() + 1;
    std::vector<std::size_t> ends(noteOns.size(), none);
    const auto untaken = [&](std::size_t i, const NoteOnElement& start) {
        const NoteOnElement& on = noteOns[i];
        return ends[i] == none && on.time == start.time && on.port == start.port &&
               on.message.channel == start.message.channel && on.message.pitch == start.message.pitch &&
               on.message.velocity == start.message.velocity;
    };
    std::size_t run = 0;
    for (std::size_t k = 0; k < instant.size(); ++k) {
        const NoteOnElement& start = instantStarts[k];
        while (run < noteOns.size() && noteOns[run].time < start.time)
            ++run;
        std::size_t i = run;
        while (i < noteOns.size() && noteOns[i].time == start.time && !untaken(i, start))
            ++i;
        if (i == noteOns.size() || noteOns[i].time != start.time) {
            i = 0;
            while (i < noteOns.size() && !untaken(i, start))
                ++i;
        }
        if (i < noteOns.size())
            ends[i] = k;
        else
            later.push_back(instant[k]);
    }

    std::vector<DiscreteElement> discrete;
    std::size_t i = 0;
    for (const MixedElement& e : live) {
        if (e.message.holds<FullNote>())
            continue;
        DiscreteElement element;
        ConvertElement(element, e);
        AppendElementSorted(discrete, element);
        if (!e.message.holds<NoteOn>() || e.message.get<NoteOn>().velocity == 0)
            continue;
        if (ends[i] != none) {
            const NoteOffElement& off = instant[ends[i]];
            AppendElementSorted(discrete,
                                DiscreteElement{DiscreteMessageVariant::Of(off.message), off.time, off.port});
        }
        ++i;
    }
    for (const auto& e : later) {
        const auto sameTime = [&](const DiscreteElement& d) { return d.time == e.time; };
        const auto first = std::find_if(discrete.begin(), discrete.end(), sameTime);
        auto at = first;
        while (at != discrete.end() && at->time == e.time &&
               !(at->message.holds<NoteOn>() && at->message.get<NoteOn>().velocity > 0))
            ++at;
        if (first == discrete.end())
            at = std::find_if(discrete.begin(), discrete.end(),
                              [&](const DiscreteElement& d) { return e.time < d.time; });
        discrete.insert(at, DiscreteElement{DiscreteMessageVariant::Of(e.message), e.time, e.port});
    }
    return describeAll(discrete);
}

/// A live stream as pairing leaves it, with few times, pitches and velocities so that
/// instant notes, repeated strikes and note-ons like another's abound; most whole notes
/// have their note-on element, some do not (a stage dropped it). Out of order it is
/// rotated (a read-out of the circle) or shuffled.
LiveStream randomLiveStream(std::mt19937& rng, int shape) {
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    LiveStream live;
    for (int i = 0, n = pick(40); i < n; ++i) {
        const auto time = static_cast<std::int32_t>(pick(6));
        const auto pitch = static_cast<std::uint8_t>(60 + pick(2));
        const auto velocity = static_cast<std::uint8_t>(90 + 10 * pick(2));
        const auto port = static_cast<std::uint32_t>(pick(2));
        switch (pick(5)) {
        case 0:
            live.push_back(mixed(ControlChange(1, 7, static_cast<std::uint8_t>(i)), time, -1, port));
            break;
        case 1:
            live.push_back(mixed(NoteOn(1, pitch, velocity), time, -1, port));
            break;
        default: {
            const std::int32_t lengths[] = {0, 0, -1, 2, 7};
            if (pick(4) != 0)
                live.push_back(mixed(NoteOn(1, pitch, velocity), time, -1, port));
            live.push_back(mixed(FullNote(1, pitch, velocity, static_cast<std::uint8_t>(i)), time,
                                 lengths[pick(5)], port));
            break;
        }
        }
    }
    std::stable_sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    if (shape == 1 && !live.empty())
        std::rotate(live.begin(), live.begin() + pick(static_cast<int>(live.size())), live.end());
    if (shape == 2)
        std::shuffle(live.begin(), live.end(), rng);
    return live;
}

// What the host's save, the drag-out file and the log convert: equal to the plain build in
// time order, rotated and shuffled.
TEST(StreamMerge, DiscreteFormSameAsInsertingOneAtATime) {
    std::mt19937 rng(4321);
    StreamConvert::Workspace reused;
    for (int round = 0; round < 3000; ++round) {
        const int shape = round % 3;
        const LiveStream live = randomLiveStream(rng, shape);
        const std::string where = "round " + std::to_string(round) + " shape " + std::to_string(shape);
        ASSERT_EQ(describeAll(StreamConvert::ToDiscrete(live)), insertedToDiscrete(live)) << where;
        std::vector<DiscreteElement> discrete;
        StreamConvert::ToDiscrete(live, discrete, reused);
        ASSERT_EQ(describeAll(discrete), insertedToDiscrete(live)) << where;
    }
}

} // namespace

namespace {

/// Stable by time: elements of one time keep the order they are given in.
template <typename Element>
void sortByTime(std::vector<Element>& elements) {
    std::stable_sort(elements.begin(), elements.end(),
                     [](const Element& a, const Element& b) { return a.time < b.time; });
}

} // namespace

// Groups long enough for the merge to sort them by radix, shuffled, with many elements per
// time and times from a few samples to the whole range of a position, negative ones too. Each
// group has times of its own (no tie between groups), so every merge is the stable sort by
// time of its groups one after the other.
TEST(StreamMerge, LongShuffledGroupsComeOutSortedByTime) {
    std::mt19937 rng(99);
    for (const std::int32_t spread : {16, 5000, 1 << 20, std::numeric_limits<std::int32_t>::max() / 8}) {
        const std::string where = "times spread over " + std::to_string(spread);
        // Group g takes times 4k + g.
        const auto time = [&](std::int32_t group) {
            const auto k = static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(spread)) - spread / 2;
            return 4 * k + group;
        };
        const auto channel = [](int i) { return static_cast<std::uint8_t>(1 + i / 16384 % 16); };
        const auto low = [](int i) { return static_cast<std::uint8_t>(i % 128); };
        const auto high = [](int i) { return static_cast<std::uint8_t>(i / 128 % 128); };
        Groups g;
        constexpr int n = 9000;
        for (int i = 0; i < n; ++i) {
            g.other.push_back(
                {DiscreteMessageVariant::Of(ControlChange(channel(i), low(i), high(i))), {time(0)}, 0});
            g.noteOffs.push_back(noteOffElement(NoteOff(channel(i), low(i), high(i)), time(1)));
            g.noteOns.push_back(noteOnElement(NoteOn(channel(i), low(i), 1 + high(i) % 127), time(2)));
            g.wholeNotes.push_back(
                wholeNoteElement(FullNote(channel(i), low(i), 1 + high(i) % 127, 64), time(3), 1 + i % 7));
        }
        std::shuffle(g.other.begin(), g.other.end(), rng);
        std::shuffle(g.noteOffs.begin(), g.noteOffs.end(), rng);
        std::shuffle(g.noteOns.begin(), g.noteOns.end(), rng);
        std::shuffle(g.wholeNotes.begin(), g.wholeNotes.end(), rng);

        std::vector<DiscreteElement> expectedDiscrete;
        for (const auto& e : g.other)
            expectedDiscrete.push_back({e.message, e.time, e.port});
        for (const auto& e : g.noteOffs)
            expectedDiscrete.push_back({DiscreteMessageVariant::Of(e.message), e.time, e.port});
        for (const auto& e : g.noteOns)
            expectedDiscrete.push_back({DiscreteMessageVariant::Of(e.message), e.time, e.port});
        sortByTime(expectedDiscrete);
        std::vector<DiscreteElement> discrete;
        StreamConvert::MergeDiscrete(discrete, g.other, g.noteOns, g.noteOffs);
        EXPECT_EQ(describeAll(discrete), describeAll(expectedDiscrete)) << where;

        LiveStream expectedLive;
        for (const auto& e : g.other)
            expectedLive.push_back(asMixed(e));
        for (const auto& e : g.noteOns)
            expectedLive.push_back(asMixed(e));
        for (const auto& e : g.wholeNotes)
            expectedLive.push_back(asMixed(e));
        sortByTime(expectedLive);
        LiveStream live;
        StreamConvert::MergeLive(live, g.other, g.noteOns, g.wholeNotes);
        EXPECT_EQ(describeAll(live), describeAll(expectedLive)) << where;
    }
}

namespace {

/// A capture's channel streams as a read-out gives them, over few times, pitches and
/// velocities so that instant notes, sounding note-ons like a whole note's start and
/// shared slots abound, on two channels and two ports. Shape 0 in time order, 1 rotated
/// (a read-out of the circle), 2 in time order near the end of the time range, where a
/// long note's end wraps round.
LiveStreamTuple randomTuple(std::mt19937& rng, int shape) {
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::int32_t base = shape == 2 ? std::numeric_limits<std::int32_t>::max() - 8 : 0;
    LiveStreamTuple tuple;
    FilteredStream& filtered = tuple.filteredStream;
    for (int i = 0, n = pick(40); i < n; ++i) {
        const std::int32_t time = base + pick(6);
        const auto channel = static_cast<std::uint8_t>(1 + pick(2));
        const auto pitch = static_cast<std::uint8_t>(60 + pick(2));
        const auto velocity = static_cast<std::uint8_t>(90 + 10 * pick(2));
        const auto port = static_cast<std::uint32_t>(pick(2));
        switch (pick(6)) {
        case 0:
            filtered.push_back(
                mixed(ControlChange(channel, 7, static_cast<std::uint8_t>(i)), time, -1, port));
            break;
        case 1:
            filtered.push_back(mixed(NoteOff(channel, pitch, 0), time, -1, port));
            break;
        case 2:
            filtered.push_back(mixed(NoteOn(channel, pitch, 0), time, -1, port));
            break;
        default: {
            const std::int32_t lengths[] = {0, 0, -1, 2, 7, 20};
            filtered.push_back(mixed(FullNote(channel, pitch, velocity, static_cast<std::uint8_t>(i)), time,
                                     lengths[pick(6)], port));
            break;
        }
        }
    }
    std::stable_sort(filtered.begin(), filtered.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    if (shape == 1 && !filtered.empty())
        std::rotate(filtered.begin(), filtered.begin() + pick(static_cast<int>(filtered.size())),
                    filtered.end());
    for (int i = 0, n = pick(8); i < n; ++i) {
        NoteOnElement on = noteOnElement(NoteOn(static_cast<std::uint8_t>(1 + pick(2)),
                                                static_cast<std::uint8_t>(60 + pick(2)),
                                                static_cast<std::uint8_t>(90 + 10 * pick(2))),
                                         base + pick(7), static_cast<std::uint32_t>(pick(2)));
        on.slot = pick(3) == 0 ? NoteOnElement::AfterAll : static_cast<std::uint32_t>(pick(4));
        tuple.activeNotes.push_back(on);
    }
    return tuple;
}

} // namespace

// The log's conversion of a selection: equal to making the live stream whole, cutting it to
// the times and the messages that pass, and converting that, for every range and filter.
TEST(StreamMerge, DiscreteFormOfACutSameAsCuttingTheWholeLiveStream) {
    std::mt19937 rng(2024);
    StreamConvert::Workspace reused;
    for (int round = 0; round < 6000; ++round) {
        const int shape = round % 3;
        const LiveStreamTuple tuple = randomTuple(rng, shape);
        const std::int32_t base = shape == 2 ? std::numeric_limits<std::int32_t>::max() - 8 : 0;
        const std::int32_t from = rng() % 4 == 0 ? std::numeric_limits<std::int32_t>::min()
                                                 : base - 1 + static_cast<std::int32_t>(rng() % 6);
        const std::int32_t to = rng() % 4 == 0 ? std::numeric_limits<std::int32_t>::max()
                                               : base + static_cast<std::int32_t>(rng() % 8);
        FilterData filter;
        filter.notes = rng() % 5 != 0;
        filter.controlChange = rng() % 3 != 0;
        filter.channel[1] = rng() % 3 != 0;

        LiveStream live = StreamConvert::FromLiveStreamTuple(tuple);
        live.erase(std::remove_if(live.begin(), live.end(),
                                  [&](const MixedElement& e) {
                                      return e.time.sampleIndex < from || e.time.sampleIndex >= to ||
                                             !PassesFilter(filter, e.message);
                                  }),
                   live.end());
        const Lines expected = describeAll(StreamConvert::ToDiscrete(live));

        const std::string where = "round " + std::to_string(round) + " shape " + std::to_string(shape) +
                                  " from " + std::to_string(from) + " to " + std::to_string(to);
        for (StreamConvert::Workspace* parts : {&reused, static_cast<StreamConvert::Workspace*>(nullptr)}) {
            StreamConvert::Workspace fresh;
            // Whatever the output held goes.
            std::vector<DiscreteElement> out{discrete(ControlChange(1, 1, 1), 99)};
            const std::size_t count =
                StreamConvert::ToDiscrete(tuple, TimeValueSampleIndex{from}, TimeValueSampleIndex{to}, filter,
                                          out, parts != nullptr ? *parts : fresh);
            ASSERT_EQ(describeAll(out), expected) << where;
            ASSERT_EQ(count, live.size()) << where;
        }
    }
}
