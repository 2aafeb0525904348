/*
 * Tests the pairing of note-ons with their releases in DiscreteElementMapper, the splitting,
 * merging and ordering done by StreamConvert, and the comparison operators of messages and
 * elements. Test-support helpers such as discrete, mixed, noteOnElement and wholeNoteElement build
 * the input. describe and describeAll turn each output into short text lines that the tests
 * compare to expected strings. A mapper keeps state between calls: note-ons wait in it until a
 * note-off, a whole note or a flush ends them, and extraction then yields whole notes.
 * PlainPairing restates the rules over one plain list, and a long random test checks the mapper
 * against it after every step.
 */
#include "MIDIBytesTestSupport.h"

#include "midi/DiscreteElementMapper.h"
#include "midi/MessageOrdering.h"
#include "midi/StreamConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace midibytes;
using Lines = std::vector<std::string>;

// Runs one discrete input through the given mapper and renders the result. Tests pass the same
// mapper to several calls so that a note-on left waiting by one call can be ended by a later one.
Lines fromDiscrete(DiscreteElementMapper& mapper, const std::vector<DiscreteElement>& input) {
    return describeAll(StreamConvert::FromDiscrete(input, mapper));
}

TEST(NotePairing, PairsWithinOneInput) {
    DiscreteElementMapper mapper;
    // The note-on goes out at its own time and the paired whole note follows it at the same start,
    // 0, with length 10 − 0 = 10, so both come before the controller at 5.
    EXPECT_EQ(fromDiscrete(mapper, {discrete(NoteOn(1, 60, 100), 0), discrete(ControlChange(1, 7, 1), 5),
                                    discrete(NoteOff(1, 60, 64), 10)}),
              (Lines{"on 1 60 100 @0", "note 1 60 100/64 @0+10", "cc 1 7 1 @5"}));
    // Every note-on found its release, so nothing is left waiting.
    EXPECT_FALSE(mapper.hasActiveNotes());
}

TEST(NotePairing, PairsAcrossInputs) {
    DiscreteElementMapper mapper;
    // The "/2" suffix is the port. The note-on passes out and also stays waiting, because this
    // input holds no release for it.
    EXPECT_EQ(fromDiscrete(mapper, {discrete(NoteOn(1, 60, 100), 100, 2)}), (Lines{"on 1 60 100 @100/2"}));
    EXPECT_EQ(mapper.getActiveNotes().size(), 1u);
    // An input without note messages leaves the waiting note alone.
    EXPECT_EQ(fromDiscrete(mapper, {discrete(PitchBend(1, 0), 150)}), (Lines{"bend 1 0 @150"}));
    // The release arrives two calls later and still pairs: length 300 − 100 = 200 and port 2 kept.
    // A release without velocity shows as 255.
    EXPECT_EQ(fromDiscrete(mapper, {discrete(NoteOn(1, 60, 0), 300, 2)}),
              (Lines{"note 1 60 100/255 @100+200/2"}))
        << "a note-on with velocity 0 ends the note without a release velocity";
    EXPECT_FALSE(mapper.hasActiveNotes());
}

TEST(NotePairing, FirstInFirstOut) {
    DiscreteElementMapper mapper;
    // Two note-ons of one key are ended in arrival order: the note-off at 10 ends the note from 0,
    // and the one at 20 ends the note from 5, giving length 20 − 5 = 15.
    EXPECT_EQ(fromDiscrete(mapper, {discrete(NoteOn(1, 60, 100), 0), discrete(NoteOn(1, 60, 90), 5),
                                    discrete(NoteOff(1, 60, 0), 10), discrete(NoteOff(1, 60, 1), 20)}),
              (Lines{"on 1 60 100 @0", "note 1 60 100/0 @0+10", "on 1 60 90 @5", "note 1 60 90/1 @5+15"}));
}

// A note's length is its end minus its start: a note that ends on the sample it starts
// has length 0, so that its note-off is sent on that sample too.
TEST(NotePairing, ANoteEndingWhereItStartsHasLengthZero) {
    DiscreteElementMapper mapper;
    // At one start the note-ons come out before the whole notes. Note 61 gets length 8 − 7 = 1.
    EXPECT_EQ(fromDiscrete(mapper, {discrete(NoteOn(1, 60, 100), 7), discrete(NoteOff(1, 60, 0), 7),
                                    discrete(NoteOn(1, 61, 100), 7), discrete(NoteOff(1, 61, 0), 8)}),
              (Lines{"on 1 60 100 @7", "on 1 61 100 @7", "note 1 60 100/0 @7+0", "note 1 61 100/0 @7+1"}));
}

// A note-off that ends no note passes on as a note-off, its velocity and flag kept.
TEST(NotePairing, UnpairedNoteOffsPassThrough) {
    DiscreteElementMapper mapper;
    // The velocity-0 note-on on channel 2 comes out as a note-off flagged "nv", with no velocity.
    EXPECT_EQ(fromDiscrete(mapper, {discrete(ControlChange(1, 64, 0), 3), discrete(NoteOff(1, 60, 64), 3),
                                    discrete(NoteOn(2, 61, 0), 4), discrete(ControlChange(1, 64, 1), 4)}),
              (Lines{"cc 1 64 0 @3", "off 1 60 64 @3", "off 2 61 0 nv @4", "cc 1 64 1 @4"}))
        << "in their input order among the other messages";
    EXPECT_FALSE(mapper.hasActiveNotes());
}

// Pairing is by port, channel and pitch: a note-off of another channel or port never
// ends a note.
TEST(NotePairing, KeyedByPortChannelAndPitch) {
    DiscreteElementMapper mapper;
    // Each of the three note-offs differs from the waiting note in exactly one key part: channel
    // 2, port 1 and pitch 61. None of them ends it.
    EXPECT_EQ(fromDiscrete(mapper, {discrete(NoteOn(1, 60, 100), 0), discrete(NoteOff(2, 60, 64), 5),
                                    discrete(NoteOff(1, 60, 64), 6, 1), discrete(NoteOff(1, 61, 64), 7)}),
              (Lines{"on 1 60 100 @0", "off 2 60 64 @5", "off 1 60 64 @6/1", "off 1 61 64 @7"}));
    ASSERT_EQ(mapper.getActiveNotes().size(), 1u) << "the channel-1 note still sounds";
    // The waiting note from 0 is ended at 9, so its length is 9.
    EXPECT_EQ(fromDiscrete(mapper, {discrete(NoteOff(1, 60, 64), 9)}), (Lines{"note 1 60 100/64 @0+9"}));
}

// A note-off ends only a note that started at or before it, and a note-off that ends
// nothing is not kept to cut a later note short.
TEST(NotePairing, NoteOffsNeverEndLaterNotes) {
    DiscreteElementMapper mapper;
    // The note-off at 0 comes before the note-on at 5, so it passes on and the note keeps waiting.
    EXPECT_EQ(fromDiscrete(mapper, {discrete(NoteOff(1, 60, 10), 0), discrete(NoteOn(1, 60, 100), 5)}),
              (Lines{"off 1 60 10 @0", "on 1 60 100 @5"}));
    EXPECT_EQ(mapper.getActiveNotes().size(), 1u);

    // Two note-offs for one note: the second passes on and is not kept.
    DiscreteElementMapper surplus;
    // The first note-off ends the note with length 10. The second, at 11, finds nothing to end and
    // passes out as a plain note-off.
    EXPECT_EQ(fromDiscrete(surplus, {discrete(NoteOn(1, 62, 100), 0), discrete(NoteOff(1, 62, 1), 10),
                                     discrete(NoteOff(1, 62, 2), 11)}),
              (Lines{"on 1 62 100 @0", "note 1 62 100/1 @0+10", "off 1 62 2 @11"}));
    // The spare note-off at 11 is not kept, so this later note-on waits.
    EXPECT_EQ(fromDiscrete(surplus, {discrete(NoteOn(1, 62, 90), 20)}), (Lines{"on 1 62 90 @20"}));
    EXPECT_EQ(surplus.getActiveNotes().size(), 1u) << "the next note keeps sounding";
    // 50 − 20 = 30, with the release velocity 3 taken from this note-off.
    EXPECT_EQ(fromDiscrete(surplus, {discrete(NoteOff(1, 62, 3), 50)}), (Lines{"note 1 62 90/3 @20+30"}));

    // At one time the input order decides: a note-off ahead of the note-on ends nothing.
    DiscreteElementMapper sameTime;
    // Same time 50: the note-off is first in the input, finds no note-on and passes on, and the
    // note-on then waits.
    EXPECT_EQ(fromDiscrete(sameTime, {discrete(NoteOff(1, 60, 1), 50), discrete(NoteOn(1, 60, 100), 50)}),
              (Lines{"off 1 60 1 @50", "on 1 60 100 @50"}));
    EXPECT_EQ(sameTime.getActiveNotes().size(), 1u);
    // The note-on of 100 left by the previous call counts as ahead of this note-off, so it ends
    // with length 0. The new note-on of 90 comes after the note-off in this input and keeps
    // waiting.
    EXPECT_EQ(fromDiscrete(sameTime, {discrete(NoteOff(1, 60, 2), 50), discrete(NoteOn(1, 60, 90), 50)}),
              (Lines{"on 1 60 90 @50", "note 1 60 100/2 @50+0"}))
        << "a note-on of an earlier input is ahead of it";
    // The velocity-0 note-on at 60 ends the note of 90 from 50 (length 10). The note-off of 61 at
    // 80 still ends the note-on at 70, because that note-on is earlier on the clock although later
    // in the input. The output is sorted by time.
    EXPECT_EQ(fromDiscrete(sameTime, {discrete(NoteOn(1, 60, 0), 60), discrete(NoteOff(1, 61, 3), 80),
                                      discrete(NoteOn(1, 61, 80), 70)}),
              (Lines{"note 1 60 90/255 @50+10", "on 1 61 80 @70", "note 1 61 80/3 @70+10"}))
        << "out of time order, an earlier note-on later in the input is still ended";
    // The pitch-200 note-on is passed on but never waits. The note-off of 61 precedes the note-on
    // of 61 at the same time, so it ends nothing.
    EXPECT_EQ(fromDiscrete(sameTime, {discrete(NoteOn(1, 200, 1), 90), discrete(NoteOff(1, 61, 4), 90),
                                      discrete(NoteOn(1, 61, 5), 90)}),
              (Lines{"on 1 200 1 @90", "off 1 61 4 @90", "on 1 61 5 @90"}))
        << "a note-on the mapper ignores still counts in the input order";
    DiscreteElementMapper outOfOrder;
    // The note-off at 50 ends neither note: the note-on at 60 starts after it, and the note-on at
    // 50 has its time but comes later in the input. Both keep waiting.
    EXPECT_EQ(fromDiscrete(outOfOrder, {discrete(NoteOn(1, 61, 6), 60), discrete(NoteOff(1, 61, 4), 50),
                                        discrete(NoteOn(1, 61, 5), 50)}),
              (Lines{"off 1 61 4 @50", "on 1 61 5 @50", "on 1 61 6 @60"}))
        << "out of time order as well, a note-on of the release's time after it in the input is not ended";
    EXPECT_EQ(outOfOrder.getActiveNotes().size(), 2u);

    // The appending interface follows the same rule.
    DiscreteElementMapper direct;
    // Appending directly: this note-off comes first and finds no note-on, so the note-on appended
    // next at 10 waits and nothing is extracted.
    direct.append(std::vector<NoteOffElement>{noteOffElement(NoteOff(1, 64, 0), 0)});
    direct.append(std::vector<NoteOnElement>{noteOnElement(NoteOn(1, 64, 100), 10)});
    EXPECT_TRUE(direct.extractContinuousStream().empty());
    // appendNoteOff reports whether it ended a note. At 9 it is before the note-on at 10 and
    // fails. At 10 it matches, because the note-on arrived earlier.
    EXPECT_FALSE(direct.appendNoteOff(noteOffElement(NoteOff(1, 64, 0), 9)));
    EXPECT_TRUE(direct.appendNoteOff(noteOffElement(NoteOff(1, 64, 0), 10)));
    EXPECT_EQ(direct.extractContinuousStream().size(), 1u);
}

// The host's sample clock is 32 bits and goes on from the most negative time past 2^31: in
// a block across that point, a note-off whose note-on is unknown ends nothing struck after
// it, and a note held across the point is paired with its length.
TEST(NotePairing, ANoteOffAcrossTheWrapOfTheSampleClockEndsNoLaterNote) {
    // Extreme int32 values put the times on both sides of the wrap.
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
    DiscreteElementMapper mapper;
    // The merge orders by the times as they are: the later note-on comes first.
    EXPECT_EQ(
        fromDiscrete(mapper,
                     {discrete(NoteOff(1, 60, 64), top - 9), discrete(NoteOn(1, 60, 100), bottom + 10)}),
        (Lines{"on 1 60 100 @" + std::to_string(bottom + 10), "off 1 60 64 @" + std::to_string(top - 9)}));
    // The later release pairs across calls, with length (bottom + 30) − (bottom + 10) = 20.
    EXPECT_EQ(fromDiscrete(mapper, {discrete(NoteOff(1, 60, 1), bottom + 30)}),
              (Lines{"note 1 60 100/1 @" + std::to_string(bottom + 10) + "+20"}));

    // The note is held across the wrap: (bottom + 5) − (top − 4) wraps to +10, so the note is
    // paired with length 10.
    EXPECT_EQ(fromDiscrete(mapper,
                           {discrete(NoteOn(1, 61, 100), top - 4), discrete(NoteOff(1, 61, 2), bottom + 5)}),
              (Lines{"on 1 61 100 @" + std::to_string(top - 4),
                     "note 1 61 100/2 @" + std::to_string(top - 4) + "+10"}));

    // In order as the times stand, yet the release comes after the note-on on the clock: the
    // note-on later in the input is still ended.
    EXPECT_EQ(fromDiscrete(mapper,
                           {discrete(NoteOff(1, 62, 3), bottom + 12), discrete(NoteOn(1, 62, 90), top - 7)}),
              (Lines{"on 1 62 90 @" + std::to_string(top - 7),
                     "note 1 62 90/3 @" + std::to_string(top - 7) + "+20"}));
}

// In a live stream a whole note ends only a note-on met before it: one struck after it,
// whatever its time, is another note.
TEST(NotePairing, AWholeNoteEndsNoNoteOnThatFollowsIt) {
    DiscreteElementMapper mapper;
    // The whole note spans 100 to 160, but the only note-on it could end comes after it in the
    // stream. It ends nothing and yields nothing, while the note-on passes out and waits.
    const LiveStream live{mixed(FullNote(1, 60, 90, 64), 100, 60), mixed(NoteOn(1, 60, 100), 120)};
    EXPECT_EQ(describeAll(mapper.inputLiveStream(live)), (Lines{"on 1 60 100 @120"}));
    EXPECT_EQ(mapper.getActiveNotes().size(), 1u);

    DiscreteElementMapper capture;
    // A fresh mapper given the same stream keeps the note-on as an active note and leaves no
    // filtered element.
    const LiveStreamTuple tuple = StreamConvert::ToLiveStreamTuple(live, capture);
    EXPECT_TRUE(tuple.filteredStream.empty());
    EXPECT_EQ(tuple.activeNotes.size(), 1u);
}

TEST(NotePairing, IgnoresPitchesAbove127) {
    DiscreteElementMapper mapper;
    // A pitch above 127 is never stored, so a note-off of that pitch finds nothing to end.
    mapper.append(std::vector<NoteOnElement>{noteOnElement(NoteOn(1, 200, 100), 0)});
    EXPECT_FALSE(mapper.hasActiveNotes());
    EXPECT_FALSE(mapper.appendNoteOff(noteOffElement(NoteOff(1, 200, 0), 1)));
}

TEST(NotePairing, WholeNotesEndWaitingNotes) {
    DiscreteElementMapper mapper;
    // The waiting note-on is at 10 on port 4, and the whole notes use the same start and port.
    mapper.append(std::vector<NoteOnElement>{noteOnElement(NoteOn(3, 60, 100), 10, 4)});
    mapper.append(std::vector<ContinuousElement>{
        wholeNoteElement(FullNote(3, 61, 100, 0), 10, 5, 4), // no waiting note of its pitch
        wholeNoteElement(FullNote(3, 60, 1, 255), 10, 20, 4),
    });
    // Only the pitch-60 whole note matched a waiting note-on. The pitch-61 one is dropped.
    const auto notes = mapper.extractContinuousStream();
    ASSERT_EQ(notes.size(), 1u);
    const FullNote note = notes[0].message.get<FullNote>();
    // The start velocity comes from the waiting note-on (100), not from the whole note (1). The
    // release velocity, 255, and the length, 20, come from the whole note.
    EXPECT_EQ(note.velocity, 100) << "rebuilt from the waiting note-on";
    EXPECT_EQ(note.releaseVelocity, 255);
    EXPECT_EQ(notes[0].time.sampleIndex, 10);
    EXPECT_EQ(notes[0].length, 20);
    EXPECT_EQ(notes[0].port, 4u);
}

// Extraction gives the notes ended by start, ties in pitch order and then arrival: checked
// against a stable sort of the notes gathered pitch by pitch, for the few notes of a block
// and for bursts of thousands, with many equal starts.
TEST(NotePairing, NotesEndedComeOutByStartTiesByPitchThenArrival) {
    // A fixed seed makes every run draw the same notes.
    std::mt19937 rng(99);
    DiscreteElementMapper mapper;
    // One mapper serves every round. Each round flushes and extracts all its notes, so nothing
    // carries into the next.
    for (const int count : {3, 17, 40, 1000, 9000}) {
        std::vector<NoteOnElement> noteOns;
        for (int i = 0; i < count; ++i)
            noteOns.push_back(noteOnElement(
                NoteOn(1, static_cast<std::uint8_t>(rng() % 128), static_cast<std::uint8_t>(1 + i % 127)),
                static_cast<std::int32_t>(rng() % (count / 2 + 1))));
        mapper.append(noteOns);
        std::vector<ContinuousElement> gathered;
        // The expected list is gathered pitch by pitch, each in arrival order, so a stable sort by
        // start alone leaves ties ordered by pitch and then arrival.
        for (int pitch = 0; pitch < 128; ++pitch)
            for (const NoteOnElement& on : noteOns)
                if (on.message.pitch == pitch)
                    gathered.push_back(
                        wholeNoteElement(FullNote(1, on.message.pitch, on.message.velocity, 255),
                                         on.time.sampleIndex, count - on.time.sampleIndex));
        std::stable_sort(gathered.begin(), gathered.end(),
                         [](const auto& a, const auto& b) { return a.time < b.time; });
        // Ends every waiting note at count with no release velocity, which the expected notes give
        // as 255.
        mapper._flush(TimeValueSampleIndex{count}, 0, true);
        const auto lines = [](const std::vector<ContinuousElement>& notes) {
            Lines result;
            for (const ContinuousElement& e : notes)
                result.push_back(describe(mixed(e.message.get<FullNote>(), e.time.sampleIndex, e.length)));
            return result;
        };
        EXPECT_EQ(lines(mapper.extractContinuousStream()), lines(gathered)) << count << " notes";
    }
}

TEST(NotePairing, FlushEndsEverySoundingNote) {
    DiscreteElementMapper mapper;
    // A flush with nothing waiting returns nothing.
    EXPECT_TRUE(mapper.flushToLiveStream(TimeValueSampleIndex{10}, 0, true).empty());

    mapper.append(std::vector<NoteOnElement>{noteOnElement(NoteOn(1, 127, 90), 40),
                                             noteOnElement(NoteOn(2, 0, 80), 20),
                                             noteOnElement(NoteOn(1, 127, 70), 100)});
    // Every note is ended at 100 and listed by start: 100 − 20 = 80, 100 − 40 = 60, and the note
    // struck at 100 gets length 0.
    EXPECT_EQ(describeAll(mapper.flushToLiveStream(TimeValueSampleIndex{100}, 0, true)),
              (Lines{"note 2 0 80/255 @20+80", "note 1 127 90/255 @40+60", "note 1 127 70/255 @100+0"}));
    EXPECT_FALSE(mapper.hasActiveNotes());

    mapper.append(std::vector<NoteOnElement>{noteOnElement(NoteOn(1, 5, 90), 0)});
    // With noVelocity false, the release velocity passed in, 33, is used.
    const auto ended = mapper.flushToContinuousStream(TimeValueSampleIndex{8}, 33, false);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].message.get<FullNote>().releaseVelocity, 33);
}

// A flush of the notes struck before a time, such as the start of the block that clears the
// capture: those struck at the time or after keep sounding and pair with their own release, also
// where the sample clock wraps between them; a note already ended keeps its own end.
TEST(NotePairing, AFlushOfTheNotesStruckBeforeATimeLeavesTheLaterOnesSounding) {
    constexpr std::int32_t Top = std::numeric_limits<std::int32_t>::max();
    // The block starts at an ordinary time and at a time 50 samples below the int32 maximum.
    for (const std::int32_t start : {1000, Top - 50}) {
        SCOPED_TRACE("block at " + std::to_string(start));
        // Adds the offset in unsigned arithmetic, so an offset taking the time past the 32-bit
        // range wraps instead of overflowing.
        const auto at = [&](std::int32_t offset) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(start) +
                                             static_cast<std::uint32_t>(offset));
        };
        DiscreteElementMapper mapper;
        mapper.append(std::vector<NoteOnElement>{
            noteOnElement(NoteOn(1, 60, 90), at(-100)), noteOnElement(NoteOn(1, 60, 80), at(0)),
            noteOnElement(NoteOn(1, 62, 70), at(30)), noteOnElement(NoteOn(1, 64, 60), at(-5)),
            noteOnElement(NoteOn(1, 66, 50), at(5))});
        // This note-off at +8 ends the note struck at +5 before the flush.
        mapper.append(std::vector<NoteOffElement>{noteOffElement(NoteOff(1, 66, 9), at(8))});
        // Only notes struck before at(0) are ended: pitch 60 from −100 (length 100) and pitch 64
        // from −5 (length 5). The pitch-66 note struck at +5 comes out with its own release,
        // velocity 9 and length 3. The notes at 0 and +30 keep waiting.
        const auto closed = mapper.flushStruckBeforeToLiveStream(TimeValueSampleIndex{at(0)}, 0, true);
        EXPECT_EQ(describeAll(closed), (Lines{describe(mixed(FullNote(1, 60, 90, 255), at(-100), 100)),
                                              describe(mixed(FullNote(1, 64, 60, 255), at(-5), 5)),
                                              describe(mixed(FullNote(1, 66, 50, 9), at(5), 3))}));
        EXPECT_EQ(mapper.getActiveNotes().size(), 2u);

        // The later releases pair with the notes left waiting: 40 − 0 = 40 and 50 − 30 = 20.
        mapper.append(std::vector<NoteOffElement>{noteOffElement(NoteOff(1, 60, 1), at(40)),
                                                  noteOffElement(NoteOff(1, 62, 2), at(50))});
        Lines ended;
        for (const ContinuousElement& e : mapper.extractContinuousStream())
            ended.push_back(describe(mixed(e.message.get<FullNote>(), e.time.sampleIndex, e.length)));
        EXPECT_EQ(ended, (Lines{describe(mixed(FullNote(1, 60, 80, 1), at(0), 40)),
                                describe(mixed(FullNote(1, 62, 70, 2), at(30), 20))}));
        EXPECT_FALSE(mapper.hasActiveNotes());
    }
}

TEST(NotePairing, ActiveNotesInPitchOrderThenArrival) {
    DiscreteElementMapper mapper;
    // Velocities tag the notes. Active notes come by pitch and then arrival, whatever their
    // channel or start, so pitch 60 (2) comes first, then the two pitch-72 notes in arrival order
    // (1, then 3).
    mapper.append(std::vector<NoteOnElement>{noteOnElement(NoteOn(1, 72, 1), 0),
                                             noteOnElement(NoteOn(1, 60, 2), 5),
                                             noteOnElement(NoteOn(2, 72, 3), 1)});
    std::vector<int> velocities;
    for (const NoteOnElement& e : mapper.getActiveNotes())
        velocities.push_back(e.message.velocity);
    EXPECT_EQ(velocities, (std::vector<int>{2, 1, 3}));

    // Resetting the original leaves the copy's waiting notes untouched.
    DiscreteElementMapper copy(mapper);
    mapper.reset();
    EXPECT_FALSE(mapper.hasActiveNotes());
    EXPECT_EQ(copy.getActiveNotes().size(), 3u) << "a copy has buckets of its own";
}

/// The pairing rules written out plainly, over one list of every note in arrival order.
class PlainPairing {
public:
    // Every call takes an arrival number, even for an ignored pitch. Notes are kept in call order,
    // which is the arrival order the later stable sorts rely on.
    void noteOn(const NoteOnElement& on, std::uint32_t slot) {
        const std::uint64_t arrival = _arrival++;
        if (on.message.pitch < 128)
            _notes.push_back({on, {}, arrival, slot, false});
    }
    /// anyTime and start as the mapper's whole note end; arrivedBefore as its note-off.
    bool noteOff(const NoteOffElement& off, bool wholeNoteEnd, TimeValueSampleIndex start) {
        // Scans in arrival order, so the earliest matching note that has not ended is chosen,
        // first in first out.
        for (Note& note : _notes) {
            // Computes the distance from the note-on to the release on the wrapping 32-bit clock.
            // With the release at bottom + 5 and the note-on at top − 4, the distance is +10.
            const auto since =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(off.time.sampleIndex) -
                                          static_cast<std::uint32_t>(note.on.time.sampleIndex));
            // A whole note ends only a note-on at exactly its start. A note-off ends any listed
            // note-on at or before it on the clock. A note-on appended later is not yet listed, so
            // a note-off never ends it.
            const bool before = wholeNoteEnd ? note.on.time == start : since >= 0;
            if (!note.ended && before && note.on.message.pitch == off.message.pitch &&
                note.on.message.channel == off.message.channel && note.on.port == off.port) {
                note.off = off;
                note.ended = true;
                return true;
            }
        }
        return false;
    }
    // Marks each listed note as ended, with a note-off at time carrying the given velocity and the
    // noVelocity flag as asked, on the note's own port.
    void flush(TimeValueSampleIndex time, std::uint8_t velocity, bool noVelocity) {
        for (Note& note : _notes) {
            note.off = noteOffElement(NoteOff(note.on.message.channel, note.on.message.pitch, velocity),
                                      time.sampleIndex, note.on.port);
            note.off.message.noVelocity = noVelocity ? 1 : 0;
            note.ended = true;
        }
    }
    // Moves each note still waiting at exactly from to the time to, and sets its slot to AfterAll,
    // as the mapper's moveWaiting is expected to do.
    void moveWaiting(TimeValueSampleIndex from, TimeValueSampleIndex to) {
        for (Note& note : _notes)
            if (!note.ended && note.on.time == from) {
                note.on.time = to;
                note.slot = DiscreteElementMapper::AfterAll;
            }
    }
    /// The notes ended, by start; ties by pitch, then arrival. Each line holds the slot too.
    Lines extract() {
        // Takes the ended notes out of the list, leaving only waiting ones.
        std::vector<Note> ended;
        for (const Note& note : _notes)
            if (note.ended)
                ended.push_back(note);
        _notes.erase(std::remove_if(_notes.begin(), _notes.end(), [](const Note& n) { return n.ended; }),
                     _notes.end());
        // The stable sort on start and then pitch leaves notes that tie on both in arrival order.
        std::stable_sort(ended.begin(), ended.end(), [](const Note& a, const Note& b) {
            return a.on.time < b.on.time ||
                   (a.on.time == b.on.time && a.on.message.pitch < b.on.message.pitch);
        });
        Lines lines;
        for (const Note& note : ended) {
            FullNote whole;
            ConvertNoteMessage(whole, note.off.message);
            ConvertNoteMessage(whole, note.on.message);
            // The wrapped length can be negative when a flush comes before a note's start, as the
            // random times allow: a note at 10 flushed at −5 gives −15, clamped to 0.
            const auto length =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(note.off.time.sampleIndex) -
                                          static_cast<std::uint32_t>(note.on.time.sampleIndex));
            lines.push_back(
                describe(mixed(whole, note.on.time.sampleIndex, std::max(length, 0), note.on.port)) +
                " slot " + std::to_string(note.slot));
        }
        return lines;
    }
    /// Every note not extracted, by pitch, then arrival.
    Lines active() const {
        std::vector<Note> sorted = _notes;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Note& a, const Note& b) {
            return a.on.message.pitch < b.on.message.pitch;
        });
        Lines lines;
        for (const Note& note : sorted)
            lines.push_back(describe(mixed(note.on.message, note.on.time.sampleIndex, -1, note.on.port)) +
                            " slot " + std::to_string(note.slot));
        return lines;
    }

private:
    // One note as it arrived. off holds a value only once ended is set. slot is the value given
    // with the note-on, or AfterAll after a move.
    struct Note {
        NoteOnElement on;
        NoteOffElement off;
        std::uint64_t arrival;
        std::uint32_t slot;
        bool ended;
    };
    std::vector<Note> _notes;
    std::uint64_t _arrival = 0;
};

// Long random runs of every way in, on pitches at the edges of the mapper's tables and a few
// keys, ports and channels, so that notes of one pitch come and go many times over: what comes
// out and what waits agree with the rules written out plainly after every step.
TEST(NotePairing, AgreesWithThePlainRulesOverLongRandomRuns) {
    // Pitches 128 and 200 are never stored, so they test the ignored case alongside the edge
    // pitches.
    const std::uint8_t pitches[] = {0, 1, 62, 63, 64, 65, 126, 127, 128, 200};
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        // Draws a number in [0, n).
        const auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
        DiscreteElementMapper mapper;
        PlainPairing plain;
        // Uses the extract overload that also returns each note's slot, in the same order as the
        // notes, so slots are compared too.
        const auto mapperLines = [&] {
            std::vector<ContinuousElement> notes;
            std::vector<std::uint32_t> slots;
            mapper.extractContinuousStream(notes, slots);
            Lines lines;
            for (std::size_t i = 0; i < notes.size(); ++i) {
                MixedElement element;
                ConvertMessage(element.message, notes[i].message);
                element.time = notes[i].time;
                element.length = notes[i].length;
                element.port = notes[i].port;
                lines.push_back(describe(element) + " slot " + std::to_string(slots[i]));
            }
            return lines;
        };
        const auto activeLines = [&] {
            Lines lines;
            for (const NoteOnElement& on : mapper.getActiveNotes())
                lines.push_back(describe(mixed(on.message, on.time.sampleIndex, -1, on.port)) + " slot " +
                                std::to_string(on.slot));
            return lines;
        };
        for (int step = 0; step < 4000; ++step) {
            // The array holds bytes, so sizeof gives its element count.
            const std::uint8_t pitch = pitches[pick(sizeof(pitches))];
            const auto channel = static_cast<std::uint8_t>(1 + pick(2));
            const std::uint32_t port = pick(2);
            // Times fall in −20 … 19, so releases land both before and after note-ons, and flushes
            // can come before a note's start.
            const auto time = static_cast<std::int32_t>(pick(40)) - 20;
            // Out of 100: 40 note-ons, 30 note-offs, 15 whole notes, 10 extractions, 2 moves, 2
            // flushes and 1 reset.
            const unsigned what = pick(100);
            if (what < 40) {
                // A third of the time the slot is AfterAll; otherwise it is 0 to 3.
                const std::uint32_t slot = pick(3) == 0 ? DiscreteElementMapper::AfterAll : pick(4);
                const NoteOnElement on = noteOnElement(NoteOn(channel, pitch, 90), time, port);
                mapper.appendNoteOn(on, slot);
                plain.noteOn(on, slot);
            } else if (what < 70) {
                const NoteOffElement off = noteOffElement(NoteOff(channel, pitch, 3), time, port);
                // The mapper's success flag must match whether the plain rules found a note to
                // end.
                EXPECT_EQ(mapper.appendNoteOff(off), plain.noteOff(off, false, {}));
            } else if (what < 85) {
                const ContinuousElement whole = wholeNoteElement(FullNote(channel, pitch, 90, 4), time,
                                                                 static_cast<std::int32_t>(pick(9)), port);
                // The whole note's release falls at its start plus its length, and the plain rules
                // match it only against a note-on at exactly that start.
                EXPECT_EQ(mapper.appendNoteEnd(whole),
                          plain.noteOff(noteOffElement(NoteOff(channel, pitch, 4), time + whole.length, port),
                                        true, whole.time));
            } else if (what < 95) {
                EXPECT_EQ(mapperLines(), plain.extract()) << "seed " << seed << " step " << step;
            } else if (what < 97) {
                const TimeValueSampleIndex from{time};
                const TimeValueSampleIndex to{time + 1};
                // The predicate picks the start times to move; here only from, which moves one
                // sample later.
                mapper.moveWaiting([&](const TimeValueSampleIndex& t) { return t == from; }, to);
                plain.moveWaiting(from, to);
            } else if (what < 99) {
                const bool noVelocity = pick(2) == 0;
                mapper._flush(TimeValueSampleIndex{time}, 7, noVelocity);
                plain.flush(TimeValueSampleIndex{time}, 7, noVelocity);
            } else {
                mapper.reset();
                // A reset is mirrored by starting a fresh plain list.
                plain = PlainPairing{};
            }
            // After every step, the waiting notes must agree in order, content and slot. ASSERT
            // stops a seed at its first difference.
            ASSERT_EQ(activeLines(), plain.active()) << "seed " << seed << " step " << step;
            ASSERT_EQ(mapper.hasActiveNotes(), !plain.active().empty());
        }
        // Whatever is still ended at the end of a run must also agree.
        EXPECT_EQ(mapperLines(), plain.extract());
    }
}

TEST(NotePairing, LiveStreamInputAndExtraction) {
    DiscreteElementMapper mapper;
    const LiveStream first{mixed(NoteOn(1, 60, 100), 0), mixed(ControlChange(1, 1, 1), 2)};
    // The note-on passes out and waits, and the controller passes through.
    EXPECT_EQ(describeAll(mapper.inputLiveStream(first)), (Lines{"on 1 60 100 @0", "cc 1 1 1 @2"}));
    const LiveStream second{mixed(FullNote(1, 60, 100, 64), 0, 30)};
    // The whole note in the next live input ends the note-on left by the first, with length 30.
    EXPECT_EQ(describeAll(mapper.inputLiveStream(second)), (Lines{"note 1 60 100/64 @0+30"}));
    EXPECT_FALSE(mapper.hasActiveNotes());

    mapper.append(std::vector<NoteOnElement>{noteOnElement(NoteOn(1, 50, 100), 0),
                                             noteOnElement(NoteOn(1, 51, 100), 1)});
    mapper.append(std::vector<NoteOffElement>{noteOffElement(NoteOff(1, 51, 9), 4)});
    // The output merges, by time, the waiting note-ons, the note just paired (length 4 − 1 = 3,
    // release 9) and the given other elements.
    EXPECT_EQ(describeAll(mapper.extractLiveStream({FilteredDiscreteElement{
                  DiscreteMessageVariant::Of(AfterTouch(1, 2)), TimeValueSampleIndex{3}, 0}})),
              (Lines{"on 1 50 100 @0", "on 1 51 100 @1", "note 1 51 100/9 @1+3", "at 1 2 @3"}))
        << "the note-ons waiting before this pairing, the note paired now and the other messages";
    // The note-on of pitch 50 is still waiting after the extraction.
    EXPECT_EQ(mapper.getActiveNotes().size(), 1u);

    // A discrete note-off ends it at 9 with release 0.
    EXPECT_EQ(describeAll(mapper.inputDiscreteStream({discrete(NoteOff(1, 50, 0), 9)})),
              (Lines{"note 1 50 100/0 @0+9"}));
}

TEST(StreamConvert, Splits) {
    const LiveStream live{mixed(NoteOn(1, 60, 100), 0), mixed(NoteOn(1, 61, 0), 1),
                          mixed(FullNote(1, 62, 3, 4), 2, 5), mixed(NoteOff(1, 63, 1), 3),
                          mixed(PitchBend(1, 5), 4)};
    // The preloaded element shows that SplitLive empties its outputs before filling them.
    StreamConvert::OtherMessages other{FilteredDiscreteElement{}};
    StreamConvert::NoteOns ons;
    StreamConvert::WholeNotes wholes;
    StreamConvert::SplitLive(live, other, ons, wholes);
    ASSERT_EQ(other.size(), 3u) << "the output is emptied first";
    // In a live stream a velocity-0 note-on is not turned into a note-off; it goes to the other
    // messages unchanged.
    EXPECT_EQ(describe(other[0].message), "on 1 61 0");
    EXPECT_EQ(describe(other[1].message), "off 1 63 1");
    EXPECT_EQ(describe(other[2].message), "bend 1 5");
    ASSERT_EQ(ons.size(), 1u);
    ASSERT_EQ(wholes.size(), 1u);
    EXPECT_EQ(wholes[0].length, 5);

    StreamConvert::NoteOffs offs;
    // This call empties the outputs again. Note-ons with velocity 0 and note-offs go to offs, the
    // note-on with velocity 1 goes to ons, and the aftertouch goes to other.
    StreamConvert::SplitDiscrete({discrete(NoteOn(2, 60, 0), 7, 3), discrete(NoteOn(2, 60, 1), 8),
                                  discrete(NoteOff(2, 60, 5), 9), discrete(AfterTouch(2, 1), 9)},
                                 other, ons, offs);
    ASSERT_EQ(offs.size(), 2u);
    // Message equality ignores the no-velocity flag (see the ordering test), so the port check
    // carries the rest.
    EXPECT_EQ(offs[0].message, NoteOff(2, 60)) << "velocity 0 becomes a note-off without velocity";
    EXPECT_EQ(offs[0].port, 3u);
    EXPECT_EQ(offs[1].message, NoteOff(2, 60, 5));
    EXPECT_EQ(ons.size(), 1u);
    EXPECT_EQ(other.size(), 1u);

    // Each whole note gives a note-on at its start and a note-off at start plus length. A negative
    // length ends at the start, and a release of 255 gives a note-off without velocity.
    StreamConvert::SplitContinuous({wholeNoteElement(FullNote(1, 60, 100, 255), 10, -1),
                                    wholeNoteElement(FullNote(1, 61, 100, 7), 10, 5)},
                                   ons, offs);
    ASSERT_EQ(offs.size(), 2u);
    EXPECT_EQ(offs[0].time.sampleIndex, 10) << "length -1 ends at the start";
    EXPECT_EQ(offs[0].message, NoteOff(1, 60));
    EXPECT_EQ(offs[1].time.sampleIndex, 15);
    EXPECT_EQ(offs[1].message, NoteOff(1, 61, 7));
    EXPECT_EQ(ons.size(), 2u);
}

TEST(StreamConvert, FilteredForms) {
    // ToFiltered drops note-ons.
    EXPECT_TRUE(
        StreamConvert::ToFiltered(LiveStream{mixed(NoteOn(1, 60, 100), 0), mixed(NoteOn(1, 62, 100), 3)})
            .empty());

    const FilteredStream filtered{mixed(ControlChange(1, 1, 1), 0), mixed(FullNote(1, 60, 100, 64), 5, 10)};
    // FromFiltered puts back a note-on at each whole note's start, just ahead of it.
    const LiveStream live = StreamConvert::FromFiltered(filtered);
    EXPECT_EQ(describeAll(live), (Lines{"cc 1 1 1 @0", "on 1 60 100 @5", "note 1 60 100/64 @5+10"}));
    EXPECT_EQ(describeAll(StreamConvert::ToFiltered(live)), describeAll(filtered));

    LiveStreamTuple tuple;
    tuple.filteredStream = filtered;
    tuple.activeNotes = {noteOnElement(NoteOn(1, 70, 1), 2)};
    // The active note-ons are merged by time among the filtered elements, each whole note again
    // preceded by its note-on.
    EXPECT_EQ(describeAll(StreamConvert::FromLiveStreamTuple(tuple)),
              (Lines{"cc 1 1 1 @0", "on 1 70 1 @2", "on 1 60 100 @5", "note 1 60 100/64 @5+10"}));
}

TEST(StreamConvert, ToDiscrete) {
    // A note's start is its note-on element; the whole note adds only its end.
    const LiveStream live{mixed(NoteOn(1, 60, 100), 0), mixed(FullNote(1, 60, 100, 255), 0, 10),
                          mixed(ControlChange(1, 7, 1), 4)};
    // The whole note has its note-on in the stream, so it adds only its release at 0 + 10. A
    // release of 255 becomes a note-off of velocity 0 without velocity.
    EXPECT_EQ(describeAll(StreamConvert::ToDiscrete(live)),
              (Lines{"on 1 60 100 @0", "cc 1 7 1 @4", "off 1 60 0 nv @10"}));

    // A whole note alone gives both halves, ending at 3 + 4 = 7.
    EXPECT_EQ(describeAll(StreamConvert::ToDiscrete(
                  StreamConvert::WholeNotes{wholeNoteElement(FullNote(2, 1, 5, 6), 3, 4)})),
              (Lines{"on 2 1 5 @3", "off 2 1 6 @7"}));
}

// At equal times a note-off goes before a note-on, so a repeated note whose end and
// next start share a sample is not cut short by its own end; other messages keep their place
// in the stream around the note-on.
TEST(StreamConvert, NoteOffsGoBeforeNoteOnsAtTheSameTime) {
    const MixedElement noteOn = mixed(NoteOn(1, 60, 100), 10);
    const MixedElement note = mixed(FullNote(1, 60, 90, 64), 0, 10);
    const MixedElement pedal = mixed(ControlChange(1, 64, 0), 10);
    // The note's release at 10 goes just before the note-on at 10. The pedal keeps its place
    // relative to that note-on, before it in the first stream and after it in the second.
    EXPECT_EQ(describeAll(StreamConvert::ToDiscrete(LiveStream{note, pedal, noteOn})),
              (Lines{"cc 1 64 0 @10", "off 1 60 64 @10", "on 1 60 100 @10"}));
    EXPECT_EQ(describeAll(StreamConvert::ToDiscrete(LiveStream{note, noteOn, pedal})),
              (Lines{"off 1 60 64 @10", "on 1 60 100 @10", "cc 1 64 0 @10"}));
}

// A note that ends where it starts sends its note-off right after its own note-on: it
// sounds, and a note of its key struck again on that sample is not ended by it.
TEST(StreamConvert, NotesEndingWhereTheyStartEndRightAfterTheirNoteOn) {
    struct Case {
        const char* what;
        LiveStream live;
        Lines expected;
    };
    // Each case gives a live stream and the discrete stream expected from it. Note that the
    // note-on of a zero-length note is given in the stream, not rebuilt.
    const Case cases[] = {
        {"struck again",
         {mixed(NoteOn(1, 60, 100), 5), mixed(NoteOn(1, 60, 90), 5), mixed(FullNote(1, 60, 100, 64), 5, 0)},
         {"on 1 60 100 @5", "off 1 60 64 @5", "on 1 60 90 @5"}},
        {"two of one key",
         {mixed(NoteOn(1, 60, 100), 5), mixed(NoteOn(1, 60, 90), 5), mixed(FullNote(1, 60, 100, 1), 5, 0),
          mixed(FullNote(1, 60, 90, 2), 5, 0)},
         {"on 1 60 100 @5", "off 1 60 1 @5", "on 1 60 90 @5", "off 1 60 2 @5"}},
        {"after the note-off of a note that ends there",
         {mixed(NoteOn(1, 60, 100), 0), mixed(FullNote(1, 60, 100, 1), 0, 5),
          mixed(ControlChange(1, 7, 1), 5), mixed(NoteOn(1, 60, 90), 5), mixed(FullNote(1, 60, 90, 2), 5, 0)},
         {"on 1 60 100 @0", "cc 1 7 1 @5", "off 1 60 1 @5", "on 1 60 90 @5", "off 1 60 2 @5"}},
        {"only the note-on of its port, channel and pitch",
         {mixed(NoteOn(1, 60, 100), 5, -1, 1), mixed(NoteOn(2, 60, 100), 5), mixed(NoteOn(1, 61, 100), 5),
          mixed(NoteOn(1, 60, 100), 5), mixed(FullNote(1, 60, 100, 3), 5, 0)},
         {"on 1 60 100 @5/1", "on 2 60 100 @5", "on 1 61 100 @5", "on 1 60 100 @5", "off 1 60 3 @5"}},
        {"a negative length ends at the start",
         {mixed(NoteOn(1, 60, 100), 5), mixed(FullNote(1, 60, 100, 255), 5, -1), mixed(NoteOn(1, 62, 100), 9),
          mixed(FullNote(1, 62, 100, 4), 9, -7)},
         {"on 1 60 100 @5", "off 1 60 0 nv @5", "on 1 62 100 @9", "off 1 62 4 @9"}},
        {"in a stream out of time order, as a rotated read-out lists it",
         {mixed(NoteOn(1, 60, 100), 50), mixed(FullNote(1, 60, 100, 1), 50, 0), mixed(NoteOn(1, 61, 100), 5),
          mixed(NoteOn(1, 61, 90), 5), mixed(FullNote(1, 61, 100, 2), 5, 0)},
         {"on 1 61 100 @5", "off 1 61 2 @5", "on 1 61 90 @5", "on 1 60 100 @50", "off 1 60 1 @50"}},
        {"without its note-on, like any note-off",
         {mixed(NoteOn(1, 60, 90), 5), mixed(FullNote(1, 60, 100, 1), 5, 0)},
         {"off 1 60 1 @5", "on 1 60 90 @5"}},
    };
    // The case's description is printed on failure.
    for (const Case& c : cases)
        EXPECT_EQ(describeAll(StreamConvert::ToDiscrete(c.live)), c.expected) << c.what;

    // Whole notes without note-ons in the stream get both halves, each zero-length note closing
    // right after its own note-on.
    EXPECT_EQ(
        describeAll(StreamConvert::ToDiscrete(StreamConvert::WholeNotes{
            wholeNoteElement(FullNote(1, 60, 100, 1), 5, 0), wholeNoteElement(FullNote(1, 60, 90, 2), 5, 0),
            wholeNoteElement(FullNote(1, 61, 80, 3), 5, 0)})),
        (Lines{"on 1 60 100 @5", "off 1 60 1 @5", "on 1 60 90 @5", "off 1 60 2 @5", "on 1 61 80 @5",
               "off 1 61 3 @5"}))
        << "whole notes alone";
}

TEST(StreamConvert, ToLiveStreamTupleKeepsOnlyNotesItCanRebuild) {
    DiscreteElementMapper mapper;
    // The note-on becomes an active note, the controller stays, and the pitch-61 whole note with
    // no note-on to rebuild from is dropped.
    auto tuple = StreamConvert::ToLiveStreamTuple(LiveStream{mixed(NoteOn(1, 60, 100), 10),
                                                             mixed(ControlChange(1, 1, 1), 12),
                                                             mixed(FullNote(1, 61, 1, 1), 0, 20)},
                                                  mapper);
    EXPECT_EQ(describeAll(tuple.filteredStream), (Lines{"cc 1 1 1 @12"}));
    ASSERT_EQ(tuple.activeNotes.size(), 1u);

    // With the same mapper, this whole note ends the note-on waiting from the previous call. The
    // velocity 100 is rebuilt from that note-on, not taken from the whole note's 5.
    tuple = StreamConvert::ToLiveStreamTuple(LiveStream{mixed(FullNote(1, 60, 5, 64), 10, 30)}, mapper);
    EXPECT_EQ(describeAll(tuple.filteredStream), (Lines{"note 1 60 100/64 @10+30"}));
    EXPECT_TRUE(tuple.activeNotes.empty());
}

TEST(StreamConvert, AnyStreamsRoundTrip) {
    // The controller carries length −1 on port 2. The whole note is 441 samples long at 22050.
    const LiveStream live{mixed(ControlChange(1, 1, 1), 44100, -1, 2),
                          mixed(FullNote(1, 60, 100, 64), 22050, 441)};
    const LiveFilteredAnyStream any = StreamConvert::ToLiveFilteredAny(live);
    ASSERT_EQ(any.size(), 2u);
    // Time and length are stored as variants holding sample indices, −1 included.
    EXPECT_EQ(any[0].time.get<TimeValueSampleIndex>().sampleIndex, 44100);
    EXPECT_EQ(any[0].length.get<TimeValueSampleIndex>().sampleIndex, -1);
    // With a default TimeSetup the sample times come back unchanged.
    EXPECT_EQ(describeAll(StreamConvert::FromLiveFilteredAny(any, TimeSetup{})), describeAll(live));

    FilteredAnyStream seconds(1);
    seconds[0].message.set(FullNote(1, 2, 3, 4));
    seconds[0].time.set(TimeValueSeconds{0.5f});
    seconds[0].length.set(TimeValueSeconds{0.25f});
    TimeSetup setup;
    setup.sampleRate = 48000;
    // At 48000 samples per second, 0.5 s is sample 24000 and 0.25 s is 12000 samples.
    EXPECT_EQ(describeAll(StreamConvert::FromFilteredAny(seconds, setup)),
              (Lines{"note 1 2 3/4 @24000+12000"}));
    EXPECT_EQ(StreamConvert::ToFilteredAny(FilteredStream(live.begin(), live.end())).size(), 2u);

    EXPECT_TRUE(FilterLiveStream(live).empty());
}

TEST(MessageOrdering, NotesAndElements) {
    // Pitch is compared before velocity: pitch 60 sorts first despite velocity 100 against 0.
    EXPECT_TRUE(NoteOn(1, 60, 100) < NoteOn(1, 61, 0));
    EXPECT_FALSE(NoteOff(1, 60, 5) < NoteOff(1, 60)) << "the flag is not compared";
    EXPECT_TRUE(FullNote(1, 60, 5, 1) < FullNote(1, 60, 5, 2));

    // Comparing across message kinds depends on which side holds the note.
    const auto on = AnyMessageVariant::Of(NoteOn(1, 60, 100));
    const auto cc = AnyMessageVariant::Of(ControlChange(1, 60, 100));
    EXPECT_FALSE(cc < on);
    // With another kind on the left, neither less-than nor inequality holds.
    EXPECT_FALSE(cc != on) << "another kind on the left compares as equal";
    EXPECT_TRUE(AnyMessageVariant::Of(FullNote(1, 2, 3, 4)) != AnyMessageVariant::Of(FullNote(1, 2, 3, 5)));
    // With a note on the left against another kind, the comparison throws a C string.
    try {
        (void)(on < cc);
        ADD_FAILURE() << "a note against another kind throws";
    } catch (const char* text) {
        EXPECT_STREQ(text, "bad type requested");
    }

    // Elements compare by port first, so port 0 sorts first despite its later time.
    EXPECT_TRUE(mixed(NoteOn(1, 60, 1), 50, -1, 0) < mixed(NoteOn(1, 60, 1), 0, -1, 1)) << "port first";
    // Time −1 stands for no time and sorts before every other time, −5 included.
    EXPECT_TRUE(mixed(NoteOn(1, 60, 1), -1) < mixed(NoteOn(1, 60, 1), -5)) << "none before every other time";
    EXPECT_TRUE(mixed(NoteOn(1, 60, 1), 5) < mixed(NoteOn(1, 60, 2), 5));
    // At equal message and time, length −1 sorts before 3, and an element is never less than an
    // equal one.
    EXPECT_TRUE(mixed(FullNote(1, 60, 1, 1), 5, -1) < mixed(FullNote(1, 60, 1, 1), 5, 3));
    EXPECT_FALSE(mixed(FullNote(1, 60, 1, 1), 5, 3) < mixed(FullNote(1, 60, 1, 1), 5, 3));
}

} // namespace
