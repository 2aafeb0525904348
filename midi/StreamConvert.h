#pragma once

#include "midi/Elements.h"
#include "midi/Streams.h"
#include "midi/TimeValues.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sp {

class DiscreteElementMapper;
struct FilterData;

/// Conversions between the stream forms: split a stream into its parts, merge parts
/// back into a time-ordered stream, and the chains of both that the rest of the
/// system uses. No state of its own; a mapper is passed in where notes are paired.
///
/// Split and merge outputs are emptied first and keep their storage, so callers that
/// reuse them (see Workspace) allocate nothing once warm.
class StreamConvert {
public:
    /// Channel messages that are neither sounding note-ons nor whole notes.
    using OtherMessages = std::vector<MIDI::FilteredDiscreteElement>;
    using NoteOns = std::vector<MIDI::NoteOnElement>;
    using NoteOffs = std::vector<MIDI::NoteOffElement>;
    using WholeNotes = std::vector<MIDI::ContinuousElement>;
    using DiscreteStream = std::vector<MIDI::DiscreteElement>;

    /// Where a merge walks a part that is out of time order in its time order.
    using MergeOrders = std::array<std::vector<std::uint64_t>, 3>;

    /// The intermediate parts of one conversion, kept by callers that convert often.
    struct Workspace {
        OtherMessages other;
        NoteOns noteOns;
        NoteOffs noteOffs;
        WholeNotes wholeNotes;
        NoteOns derivedNoteOns;
        /// The notes that end where they start: note-offs and starts; and for each
        /// note-on the one of them that follows it.
        NoteOffs instantNoteOffs;
        NoteOns instantNoteOns;
        std::vector<std::size_t> noteOnEnds;
        MergeOrders mergeOrders;
        /// Note-on positions grouped by what an instant note matches, and how many of
        /// each group instant notes took.
        std::vector<std::size_t> noteOnsByStart;
        std::vector<std::size_t> takenOfGroup;
        /// For each whole note paired, how many other messages of its start came before its
        /// note-on: where it goes among them.
        std::vector<std::uint32_t> slots;
        /// For a stream paired as a capture pairs it, each note's count of notes stored ahead.
        std::vector<std::uint32_t> notesAhead;
        /// Other messages and note-ons in the stream's order, and for each the note-on's index
        /// among the note-ons (or none).
        OtherMessages ordered;
        std::vector<std::size_t> noteOnOf;
        /// For a cut of a tuple: its sounding note-ons by time, the live stream's elements of
        /// one time, the notes of that time that end where they start and match no note-on,
        /// and the live stream where it is made whole.
        std::vector<std::uint32_t> soundingByTime;
        MIDI::LiveStream atOneTime;
        NoteOffs unmatchedNoteOffs;
        MIDI::LiveStream live;
        DiscreteStream discrete;
    };

    /// Takes the elements of a conversion one at a time, in order.
    class DiscreteSink {
    public:
        virtual void take(const MIDI::DiscreteElement& element) = 0;

    protected:
        ~DiscreteSink() = default;
    };

    /// Note-ons above velocity 0, whole notes, and everything else (a note-on with
    /// velocity 0 and a note-off included) as other messages.
    static void SplitLive(const MIDI::LiveStream& live, OtherMessages& other, NoteOns& noteOns,
                          WholeNotes& wholeNotes);
    /// Note-ons above velocity 0; note-offs, and note-ons with velocity 0 as note-offs
    /// without velocity; everything else as other messages.
    static void SplitDiscrete(const DiscreteStream& discrete, OtherMessages& other, NoteOns& noteOns,
                              NoteOffs& noteOffs);
    /// A note-on at each start and a note-off at each end (at the start for a negative
    /// length).
    static void SplitContinuous(const WholeNotes& wholeNotes, NoteOns& noteOns, NoteOffs& noteOffs);

    static void MergeFiltered(MIDI::FilteredStream& filtered, const OtherMessages& other,
                              const WholeNotes& wholeNotes);
    static void MergeLive(MIDI::LiveStream& live, const OtherMessages& other, const NoteOns& noteOns,
                          const WholeNotes& wholeNotes);
    /// At equal times: other messages, then note-offs, then note-ons, so a note that
    /// ends where the next one of its pitch starts does not end the new one.
    static void MergeDiscrete(DiscreteStream& discrete, const OtherMessages& other, const NoteOns& noteOns,
                              const NoteOffs& noteOffs);

    // Within one sample the capture keeps the order things arrived in: the other messages and
    // note-ons in their order, and a whole note where its note-on was, right behind it in a live
    // stream. The forms below keep that order.

    /// Whole notes and other messages in the stream's order; sounding note-ons are dropped.
    static MIDI::FilteredStream ToFiltered(const MIDI::LiveStream& live);
    /// Gives every whole note its note-on back, right ahead of it.
    static MIDI::LiveStream FromFiltered(const MIDI::FilteredStream& filtered);

    /// MergeDiscrete of the other messages and the notes' starts and ends, except that a
    /// note that ends where it starts (length 0 or negative) sends its note-off right
    /// after its own note-on, ahead of any later note-on of its time.
    static DiscreteStream ToDiscrete(const WholeNotes& wholeNotes, const OtherMessages& other);
    static DiscreteStream ToDiscrete(const WholeNotes& wholeNotes);
    /// A note-on for each note-on element, a note-off at the end of each whole note
    /// (its start is already there as a note-on element) and the other messages; a note
    /// that ends where it starts, as above, right after the first note-on element like
    /// its start (time, port, channel, pitch, velocity) that no other took.
    static DiscreteStream ToDiscrete(const MIDI::LiveStream& live);
    static void ToDiscrete(const MIDI::LiveStream& live, DiscreteStream& discrete, Workspace& workspace);

    /// Pairs the notes through the mapper. The result holds the other messages and the
    /// note-ons of this input in the input's order within a time, each note ended now right
    /// behind its note-on (or, begun in an earlier input, after the messages of its start that
    /// came before it), and, as note-offs, the note-offs that ended no note.
    static MIDI::LiveStream FromDiscrete(const DiscreteStream& discrete, DiscreteElementMapper& mapper);
    static void FromDiscrete(const DiscreteStream& discrete, DiscreteElementMapper& mapper,
                             MIDI::LiveStream& live, Workspace& workspace);

    /// ToDiscrete of the elements of FromLiveStreamTuple at times from `from` up to `to` (not
    /// included) that the filter passes; returns how many elements that cut of the live stream
    /// holds. Reuses the workspace; allocates nothing once warm.
    static std::size_t ToDiscrete(const MIDI::LiveStreamTuple& tuple, TimeValueSampleIndex from,
                                  TimeValueSampleIndex to, const FilterData& filter, DiscreteStream& discrete,
                                  Workspace& workspace);
    /// The same, each element handed to the sink as it comes.
    static std::size_t ToDiscrete(const MIDI::LiveStreamTuple& tuple, TimeValueSampleIndex from,
                                  TimeValueSampleIndex to, const FilterData& filter, DiscreteSink& sink,
                                  Workspace& workspace);

    /// The filtered stream with the sounding note-ons put back.
    static MIDI::LiveStream FromLiveStreamTuple(const MIDI::LiveStreamTuple& tuple);
    /// The same into live, reusing its storage.
    static void FromLiveStreamTuple(const MIDI::LiveStreamTuple& tuple, MIDI::LiveStream& live);
    /// A whole note survives only when its pitch has a waiting note-on in the mapper met
    /// before it in the stream (DiscreteElementMapper::appendInStreamOrder), from which it is
    /// rebuilt, and stands where that note-on came among the other messages and the notes of
    /// its time; the sounding note-ons are those left in the mapper.
    static MIDI::LiveStreamTuple ToLiveStreamTuple(const MIDI::LiveStream& live,
                                                   DiscreteElementMapper& mapper);
    /// ahead: see DiscreteElementMapper::appendInStreamOrder.
    static void ToLiveStreamTuple(const MIDI::LiveStream& live, DiscreteElementMapper& mapper,
                                  MIDI::LiveStreamTuple& tuple, Workspace& workspace,
                                  const std::vector<std::uint32_t>* ahead = nullptr);

    static MIDI::LiveFilteredAnyStream ToLiveFilteredAny(const MIDI::LiveStream& live);
    static MIDI::FilteredAnyStream ToFilteredAny(const MIDI::FilteredStream& filtered);
    static MIDI::LiveStream FromLiveFilteredAny(const MIDI::LiveFilteredAnyStream& any,
                                                const TimeSetup& timeSetup);
    static MIDI::FilteredStream FromFilteredAny(const MIDI::FilteredAnyStream& any,
                                                const TimeSetup& timeSetup);
};

/// Keeps nothing; the filtering overload takes a FilterData.
MIDI::LiveStream FilterLiveStream(const MIDI::LiveStream& stream);

} // namespace sp
