#include "MIDIBytesTestSupport.h"

#include "midi/StreamConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

// The merges build in one pass what inserting the groups one element at a time gives;
// checked here against that insertion on random groups with many equal times, in time
// order (the one-pass merge) and out of it (the insertion itself).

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
