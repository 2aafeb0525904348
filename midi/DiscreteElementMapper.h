#pragma once

#include "midi/Elements.h"
#include "midi/Streams.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sp {

/// Pairs note-ons with note-offs into whole notes (a start and a length), keeping the
/// notes still sounding from one call to the next, so a note that starts in one block
/// and ends in a later one is paired.
///
/// A note-off ends the earliest waiting note-on of the same port, channel and pitch
/// that started before it: at an earlier time, or at the same time and ahead of it in
/// the input. Times wrap at 32 bits, so of two times the earlier is the one the other
/// follows by less than 2^31 samples. A note-off that ends nothing is not kept, so it can
/// never cut a later note short.
///
/// No lock: one thread at a time. Once its buckets have grown, pairing allocates
/// nothing but the vectors it returns (the overloads that fill a caller's vector not
/// even those, once that vector has grown).
class DiscreteElementMapper {
public:
    static constexpr std::size_t pitchCount = 128;

    DiscreteElementMapper() = default;

    /// Each note-on waits in the bucket of its pitch. A pitch above 127 is ignored.
    void append(const std::vector<MIDI::NoteOnElement>& noteOns);
    /// Each note-off ends the note it may end (see above); the others are dropped.
    void append(const std::vector<MIDI::NoteOffElement>& noteOffs);
    /// Each whole note ends a waiting note with its end (start + length, or its start
    /// when the length is negative) and its release velocity; 255 means none.
    void append(const std::vector<MIDI::ContinuousElement>& wholeNotes);
    /// A whole note of a live stream ends the earliest waiting note of its port, channel and
    /// pitch that starts where it starts: every note appended so far was met before the whole
    /// note, and one struck at another time is another note, even a later one of the key whose
    /// own note-on the mapper forgot (a reset while the key was held). False when it ends none;
    /// it is then not kept.
    bool appendNoteEnd(const MIDI::ContinuousElement& wholeNote);
    /// The note-ons above velocity 0 and the whole notes of a live stream in the stream's
    /// order, so that a whole note ends only a note-on met before it: a release whose note-on
    /// the mapper does not know ends nothing struck after it, even where times wrap (in a
    /// capture's circle) and a later note-on has an earlier time.
    /// A note-on's slot counts the other messages of its time ahead of it in the stream, and,
    /// when ahead is given, ahead[i] more for the element i: those stored before the stream.
    /// notesAhead[i], when given, counts the notes stored behind the last of those, which a
    /// note-on of the element's time with no other message ahead of it in the stream follows.
    void appendInStreamOrder(const MIDI::LiveStream& live, const std::vector<std::uint32_t>* ahead = nullptr,
                             const std::vector<std::uint32_t>* notesAhead = nullptr);

    /// A slot after every other message of its time.
    static constexpr std::uint32_t AfterAll = MIDI::NoteOnElement::AfterAll;
    /// slot: how many other messages of its time came before it (StreamConvert keeps a whole
    /// note there among the other messages of its start, and a sounding note-on too); the
    /// note-on's own slot when not given. Note-ons of one time and slot appended one after
    /// another, in one call or in several, are counted after notesAhead notes stored there
    /// before the first of them, so that their notes keep the order they came in.
    void appendNoteOn(const MIDI::NoteOnElement& noteOn, std::uint32_t slot, std::uint32_t notesAhead = 0);
    void appendNoteOn(const MIDI::NoteOnElement& noteOn) { appendNoteOn(noteOn, noteOn.slot); }
    /// False when the note-off ends no waiting note; it is then not kept. Every note-on
    /// appended so far counts as ahead of it.
    bool appendNoteOff(const MIDI::NoteOffElement& noteOff);

    /// The notes ended since the last extraction, by start time (pitches in ascending
    /// order at equal starts). A note that ends where it starts has length 0, as does
    /// one flushed at a time before its start.
    std::vector<MIDI::ContinuousElement> extractContinuousStream();
    /// The same into a vector whose storage is reused.
    void extractContinuousStream(std::vector<MIDI::ContinuousElement>& wholeNotes);
    /// The same with each note's slot (see appendNoteOn), in the same order.
    void extractContinuousStream(std::vector<MIDI::ContinuousElement>& wholeNotes,
                                 std::vector<std::uint32_t>& slots);
    /// The same for a store that keeps the notes of one time in the order their note-ons came:
    /// ties of start in arrival order, and with each note how many of the notes of its time and
    /// slot stored before this extraction go ahead of it (those whose note-ons came first; the
    /// notes of the extraction itself not counted, as they come in order).
    void extractContinuousStream(std::vector<MIDI::ContinuousElement>& wholeNotes,
                                 std::vector<std::uint32_t>& slots, std::vector<std::uint32_t>& notesAhead);

    /// Ends every waiting note at the given time (an end it already had is replaced). With
    /// struckBefore, only the notes struck before that time; the others keep sounding.
    void _flush(const TimeValueSampleIndex& time, const std::uint8_t& velocity, const bool& noVelocity,
                const TimeValueSampleIndex* struckBefore = nullptr);
    /// _flush, then the extraction: the notes ended.
    std::vector<MIDI::ContinuousElement> flushToContinuousStream(const TimeValueSampleIndex& time,
                                                                 const std::uint8_t& velocity,
                                                                 const bool& noVelocity);
    /// The same as a live stream holding only whole notes.
    MIDI::LiveStream flushToLiveStream(const TimeValueSampleIndex& time, const std::uint8_t& velocity,
                                       const bool& noVelocity);
    /// flushToLiveStream for the notes struck before the time: a note struck at it or later
    /// keeps sounding, to be paired with its own release.
    MIDI::LiveStream flushStruckBeforeToLiveStream(const TimeValueSampleIndex& time,
                                                   const std::uint8_t& velocity, const bool& noVelocity);

    /// Every waiting note-on with its slot: pitches in ascending order, each in arrival order.
    std::vector<MIDI::NoteOnElement> getActiveNotes() const;
    /// The same into a vector whose storage is reused.
    void getActiveNotes(std::vector<MIDI::NoteOnElement>& active) const;
    bool hasActiveNotes() const;

    /// The other messages, the note-ons waiting before this pairing and the notes
    /// paired now, merged by time.
    MIDI::LiveStream extractLiveStream(const std::vector<MIDI::FilteredDiscreteElement>& otherMessages);
    /// StreamConvert::FromDiscrete with this mapper.
    MIDI::LiveStream inputDiscreteStream(const std::vector<MIDI::DiscreteElement>& discrete);
    /// Pairs the note-ons and whole notes of the stream; the result merges its other
    /// messages, its note-ons and the notes paired now.
    MIDI::LiveStream inputLiveStream(const MIDI::LiveStream& live);

    /// Moves every waiting note-on that starts where moved says to the given time, after
    /// everything there; the others keep their time and slot.
    template <typename Moved>
    bool moveWaiting(Moved moved, const TimeValueSampleIndex& time) {
        bool any = false;
        _forEachPitch(_occupied, [&](std::size_t pitch) {
            for (Note& note : _notes[pitch])
                if (!note.ended && moved(note.noteOn.time)) {
                    note.noteOn.time = time;
                    note.slot = AfterAll;
                    any = true;
                }
        });
        return any;
    }

    /// Forgets every waiting note.
    void reset();
    /// Room for this many waiting notes on every pitch, so that pairing a batch of blocks
    /// that holds as many allocates nothing.
    void reserve(std::size_t notesPerPitch);

private:
    friend class StreamConvert;

    struct Note {
        MIDI::NoteOnElement noteOn;
        /// Valid once ended.
        MIDI::NoteOffElement noteOff;
        /// Order of appending, which decides between a note-on and a note-off of the
        /// same time.
        std::uint64_t arrival = 0;
        std::uint32_t slot = 0;
        /// How many note-ons of its time and slot came before it.
        std::uint32_t rank = 0;
        bool ended = false;
    };

    /// An ended note on its way out, with its slot.
    struct Ended {
        MIDI::ContinuousElement note;
        std::uint32_t slot = 0;
        std::uint32_t rank = 0;
        std::uint64_t arrival = 0;
        /// The notes of its time and slot stored ahead of it, once worked out.
        std::uint32_t notesAhead = 0;
    };
    /// A note still in the pairing, ended now or waiting, by its place (time and slot) and
    /// arrival, for counting those of an ended note's place that came before it; ended is its
    /// index in _ended, or NotEnded.
    struct InGroup {
        std::int32_t time = 0;
        std::uint32_t slot = 0;
        std::uint64_t arrival = 0;
        std::size_t ended = 0;
    };
    static constexpr std::size_t NotEnded = ~std::size_t{0};

    /// Only note-ons that arrived before arrivedBefore count as ahead of a note-off of
    /// their own time; with anyTime every waiting note-on does, whatever its time. With start
    /// only a note-on at that time is ended.
    bool _endNote(const MIDI::NoteOffElement& noteOff, std::uint64_t arrivedBefore, bool anyTime = false,
                  const TimeValueSampleIndex* start = nullptr);
    /// appendNoteEnd of the whole note these make.
    bool _endWholeNote(const FullNote& note, const TimeValueSampleIndex& start, std::int32_t length,
                       std::uint32_t port);
    /// Sets the slot of the note-on of that pitch appended as the given arrival.
    void _setSlot(std::uint8_t pitch, std::uint64_t arrival, std::uint32_t slot);
    /// Takes the ended notes out of the buckets and hands each to put in start order, ties in
    /// pitch order, or, with inArrivalOrder, in the order their note-ons came, each with its
    /// notesAhead worked out.
    template <typename Put>
    void _extractEnded(Put put, bool inArrivalOrder = false);
    /// The notesAhead of the ended notes gathered in _ended; the waiting ones are in the buckets.
    void _countNotesAhead();
    std::uint64_t _arrivals() const { return _nextArrival; }

    /// One bit per pitch, so that a block walks only the pitches it touched.
    using PitchSet = std::array<std::uint64_t, pitchCount / 64>;
    static void _add(PitchSet& set, std::size_t pitch) {
        set[pitch / 64] |= std::uint64_t{1} << (pitch % 64);
    }
    /// Calls f with each pitch of the set in ascending order.
    template <typename F>
    static void _forEachPitch(const PitchSet& set, F f) {
        for (std::size_t word = 0; word < set.size(); ++word)
            for (std::uint64_t bits = set[word]; bits != 0; bits &= bits - 1)
                f(word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
    }

    /// Per pitch, the waiting notes in arrival order.
    std::array<std::vector<Note>, pitchCount> _notes;
    /// Per pitch, the index of the first note not ended: a note-off looks from there, so
    /// pairing a long stream in one go does not walk the notes it already ended.
    std::array<std::size_t, pitchCount> _firstWaiting{};
    /// The pitches whose bucket holds a note, and those that hold an ended one: a pitch
    /// outside the latter has its _firstWaiting at 0.
    PitchSet _occupied{};
    PitchSet _endedPitches{};
    /// Notes ended and not yet extracted.
    std::size_t _endedCount = 0;
    std::uint64_t _nextArrival = 0;
    /// Where the extraction gathers the notes ended, and sorts a burst of them.
    std::vector<Ended> _ended;
    std::vector<std::uint64_t> _order;
    std::vector<InGroup> _groups;
    /// The time and slot of the last note-on appended and how many notes that place holds with
    /// it, those stored before the run included; none after a reset.
    bool _inRun = false;
    TimeValueSampleIndex _runTime{0};
    std::uint32_t _runSlot = 0;
    std::uint32_t _runCount = 0;
    /// The time of the last message paired from a discrete stream and how many other messages
    /// came at it: a stream that goes on at that time (a call of no samples and the next block
    /// share a sample) counts them ahead of its own note-ons. None after a reset.
    bool _hasOthersAt = false;
    TimeValueSampleIndex _othersTime{0};
    std::uint32_t _othersThere = 0;
};

} // namespace sp
