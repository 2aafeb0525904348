/*
 * Pairs note-ons with later note-offs into whole notes, each a ContinuousElement with start,
 * length and release, and hands them back ordered by start. Note-ons wait in one bucket per pitch
 * in arrival order. Bit sets mark the pitches that hold notes and the pitches that hold ended
 * ones, and a per-pitch index points at the first note still waiting. A note-off or whole-note end
 * marks the earliest matching waiting note as ended. Extraction moves ended notes out and leaves
 * waiting ones for later calls, and the flush and live-stream methods wrap these steps with
 * StreamConvert's split and merge.
 */
#include "midi/DiscreteElementMapper.h"

#include "midi/StreamConvert.h"

#include <algorithm>
#include <limits>

namespace sp {

namespace {

/// end - start in 32-bit wrap-around arithmetic. A note that ends where it starts
/// keeps its length of 0, so that its note-off is sent at its own time; one ended
/// before its start (a flush) ends there too.
std::int32_t noteLength(const TimeValueSampleIndex& start, const TimeValueSampleIndex& end) {
    // Example: start 0xFFFFFFF0 and end 0x10 give 0x20, a length of 32 across the wrap; end 5
    // against start 9 gives -4, returned as 0.
    const auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(end.sampleIndex) -
                                                      static_cast<std::uint32_t>(start.sampleIndex));
    return difference < 0 ? 0 : difference;
}

// Joins a matched pair: channel, pitch, velocity, start and port come from the note-on, and the
// length comes from the two times through noteLength.
MIDI::ContinuousElement wholeNote(const MIDI::NoteOnElement& on, const MIDI::NoteOffElement& off) {
    // The release as ConvertNoteMessage gives it, the rest from the note-on.
    const FullNote note(on.message.channel, on.message.pitch, on.message.velocity,
                        off.message.noVelocity != 0 ? FullNote::noReleaseVelocity : off.message.velocity);
    MIDI::ContinuousElement element;
    element.message.set(note);
    element.time = on.time;
    // An off at 120 for an on at 100 gives a length of 20.
    element.length = noteLength(on.time, off.time);
    element.port = on.port;
    return element;
}

} // namespace

// Stores a note-on as a waiting note of its pitch and gives it a rank, its place in the run of
// note-ons of one time and slot, counted on from notesAhead.
void DiscreteElementMapper::appendNoteOn(const MIDI::NoteOnElement& noteOn, std::uint32_t slot,
                                         std::uint32_t notesAhead) {
    // Counted even when ignored, so that callers can count the note-ons they append.
    const std::uint64_t arrival = _nextArrival++;
    // Pitches at pitchCount or above have no bucket and are dropped after taking their arrival.
    if (noteOn.message.pitch >= pitchCount)
        return;
    // A run of note-ons at one place goes on across calls: a block of no samples and the next
    // block share a sample.
    if (!_inRun || noteOn.time != _runTime || slot != _runSlot) {
        _inRun = true;
        _runTime = noteOn.time;
        _runSlot = slot;
        // Only the first note-on of a run takes notesAhead: with notesAhead 2, three note-ons of
        // one time and slot get ranks 2, 3 and 4, and a note-on at another slot starts again from
        // its own notesAhead.
        _runCount = notesAhead;
    }
    Note note;
    note.noteOn = noteOn;
    note.arrival = arrival;
    note.slot = slot;
    note.rank = _runCount++;
    // Arrivals only rise, so push_back keeps each bucket in arrival order, which _endNote and
    // _setSlot rely on.
    _notes[noteOn.message.pitch].push_back(note);
    _add(_occupied, noteOn.message.pitch);
}

// Finds the note of this arrival by binary search and moves it to another slot; an unknown arrival
// or out-of-range pitch changes nothing.
void DiscreteElementMapper::_setSlot(std::uint8_t pitch, std::uint64_t arrival, std::uint32_t slot) {
    if (pitch >= pitchCount)
        return;
    // A bucket is in arrival order.
    std::vector<Note>& bucket = _notes[pitch];
    const auto note = std::lower_bound(bucket.begin(), bucket.end(), arrival,
                                       [](const Note& n, std::uint64_t a) { return n.arrival < a; });
    if (note != bucket.end() && note->arrival == arrival)
        note->slot = slot;
}

bool DiscreteElementMapper::appendNoteOff(const MIDI::NoteOffElement& noteOff) {
    // The largest arrival lets a note-off end a note struck at its very time, whatever order the
    // two came in.
    return _endNote(noteOff, std::numeric_limits<std::uint64_t>::max());
}

// Ends the earliest still-waiting note of the pitch that shares port and channel with the
// note-off, and, when start is given, has exactly that start. Unless anyTime, the note must start
// no later than the note-off and, at the same time, have arrived before arrivedBefore. Returns
// false when no note matches, and the note-off is then dropped.
bool DiscreteElementMapper::_endNote(const MIDI::NoteOffElement& noteOff, std::uint64_t arrivedBefore,
                                     bool anyTime, const TimeValueSampleIndex* start) {
    const std::uint8_t pitch = noteOff.message.pitch;
    if (pitch >= pitchCount)
        return false;
    std::vector<Note>& bucket = _notes[pitch];
    std::size_t& first = _firstWaiting[pitch];
    Note* const begin = bucket.data();
    Note* const end = begin + bucket.size();
    for (Note* note = begin + first; note != end; ++note) {
        const MIDI::NoteOnElement& on = note->noteOn;
        if (note->ended || on.port != noteOff.port || on.message.channel != noteOff.message.channel ||
            (start != nullptr && on.time != *start))
            continue;
        // Times wrap at 32 bits, as lengths do: the earlier of two is the one the other follows
        // by less than half the clock.
        const auto since = static_cast<std::int32_t>(static_cast<std::uint32_t>(noteOff.time.sampleIndex) -
                                                     static_cast<std::uint32_t>(on.time.sampleIndex));
        if (!anyTime && since < 0)
            continue;
        if (!anyTime && since == 0 && note->arrival >= arrivedBefore)
            continue;
        // The note-off is kept whole; the release and length of the whole note are built from it
        // at extraction.
        note->noteOff = noteOff;
        note->ended = true;
        ++_endedCount;
        _add(_endedPitches, pitch);
        // Moves the first-waiting index past the ended notes at its front; ending a note further
        // on leaves it where it was, since the front note still waits.
        Note* waiting = begin + first;
        while (waiting != end && waiting->ended)
            ++waiting;
        first = static_cast<std::size_t>(waiting - begin);
        return true;
    }
    return false;
}

void DiscreteElementMapper::append(const std::vector<MIDI::NoteOnElement>& noteOns) {
    for (const MIDI::NoteOnElement& noteOn : noteOns)
        appendNoteOn(noteOn);
}

void DiscreteElementMapper::append(const std::vector<MIDI::NoteOffElement>& noteOffs) {
    // The return values are not kept, so unmatched note-offs vanish without trace.
    for (const MIDI::NoteOffElement& noteOff : noteOffs)
        appendNoteOff(noteOff);
}

namespace {

/// The note-off at a whole note's end (its start for a negative length).
MIDI::NoteOffElement endOf(const FullNote& note, const TimeValueSampleIndex& start, std::int32_t length,
                           std::uint32_t port) {
    MIDI::NoteOffElement noteOff;
    ConvertNoteMessage(noteOff.message, note);
    // A length of 20 from start 100 puts the note-off at 120; a negative length puts it at 100.
    noteOff.time = start + TimeValueSampleIndex{length < 0 ? 0 : length};
    noteOff.port = port;
    return noteOff;
}

MIDI::NoteOffElement endOf(const MIDI::ContinuousElement& element) {
    return endOf(element.message.get<FullNote>(), element.time, element.length, element.port);
}

} // namespace

// Ends notes from the whole notes' end times by the time rules of plain note-offs, not by their
// starts.
void DiscreteElementMapper::append(const std::vector<MIDI::ContinuousElement>& wholeNotes) {
    for (const MIDI::ContinuousElement& element : wholeNotes)
        if (element.message.holds<FullNote>())
            appendNoteOff(endOf(element));
}

bool DiscreteElementMapper::appendNoteEnd(const MIDI::ContinuousElement& wholeNote) {
    if (!wholeNote.message.holds<FullNote>())
        return false;
    // anyTime together with the start makes the match exact on start, port and channel, so the end
    // may lie anywhere, even before the start.
    return _endNote(endOf(wholeNote), _nextArrival, true, &wholeNote.time);
}

bool DiscreteElementMapper::_endWholeNote(const FullNote& note, const TimeValueSampleIndex& start,
                                          std::int32_t length, std::uint32_t port) {
    return _endNote(endOf(note, start, length, port), _nextArrival, true, &start);
}

// Feeds a live stream in order: note-ons with velocity above 0 wait as notes, whole notes end the
// waiting note of their start, and every other message, velocity-0 note-ons among them, counts
// toward the slot of later note-ons at the same time. ahead and notesAhead are indexed by stream
// position and read at the first element of each time; when absent or too short, the counts start
// at 0.
void DiscreteElementMapper::appendInStreamOrder(const MIDI::LiveStream& live,
                                                const std::vector<std::uint32_t>* ahead,
                                                const std::vector<std::uint32_t>* notesAhead) {
    // Other messages counted within each run of one time.
    std::uint32_t others = 0;
    std::uint32_t stored = 0;
    std::uint32_t storedNotes = 0;
    for (std::size_t i = 0; i < live.size(); ++i) {
        const MIDI::MixedElement& element = live[i];
        if (i == 0 || live[i - 1].time != element.time) {
            others = ahead != nullptr && i < ahead->size() ? (*ahead)[i] : 0;
            stored = others;
            storedNotes = notesAhead != nullptr && i < notesAhead->size() ? (*notesAhead)[i] : 0;
        }
        // Example: with ahead 1 and notesAhead 2, a note-on first at its time gets slot 1 and, if
        // its run is new, rank 2; after one other message it gets slot 2 and notesAhead 0.
        if (element.message.holds<NoteOn>() && element.message.get<NoteOn>().velocity > 0)
            appendNoteOn({element.message.get<NoteOn>(), element.time, element.port}, others,
                         others == stored ? storedNotes : 0);
        else if (element.message.holds<FullNote>())
            _endWholeNote(element.message.get<FullNote>(), element.time, element.length, element.port);
        else
            ++others;
    }
}

std::vector<MIDI::ContinuousElement> DiscreteElementMapper::extractContinuousStream() {
    std::vector<MIDI::ContinuousElement> wholeNotes;
    extractContinuousStream(wholeNotes);
    return wholeNotes;
}

// Moves every ended note out of its bucket into _ended and passes each to put in start order. Ties
// keep pitch order, or arrival order when inArrivalOrder, which also fills in notesAhead; waiting
// notes stay in their buckets in their order.
template <typename Put>
void DiscreteElementMapper::_extractEnded(Put put, bool inArrivalOrder) {
    _ended.clear();
    // With nothing ended, put is never called, so the callers' cleared outputs stay empty.
    if (_endedCount == 0)
        return;
    _ended.reserve(_endedCount);
    // Pitch by pitch in ascending order, which decides between notes of one start unless the
    // arrival order is asked for.
    _forEachPitch(_endedPitches, [&](std::size_t pitch) {
        std::vector<Note>& bucket = _notes[pitch];
        std::size_t kept = 0;
        for (std::size_t i = 0; i < bucket.size(); ++i) {
            const Note& note = bucket[i];
            if (note.ended)
                _ended.push_back(
                    {wholeNote(note.noteOn, note.noteOff), note.slot, note.rank, note.arrival, 0});
            else
                bucket[kept++] = note;
        }
        bucket.resize(kept);
        // A bucket left empty drops its pitch from the occupied set, which hasActiveNotes and the
        // flushes read.
        if (kept == 0)
            _occupied[pitch / 64] &= ~(std::uint64_t{1} << (pitch % 64));
        // Only waiting notes are left, so the first of them is at index 0.
        _firstWaiting[pitch] = 0;
    });
    _endedPitches = {};
    _endedCount = 0;
    if (inArrivalOrder) {
        // It reads the waiting notes left in the buckets, so it runs after they are compacted and
        // before _ended is put out.
        _countNotesAhead();
        // Arrivals are unique, so the order is whole without a stable sort.
        const auto before = [](const Ended& a, const Ended& b) {
            return a.note.time < b.note.time || (a.note.time == b.note.time && a.arrival < b.arrival);
        };
        if (!std::is_sorted(_ended.begin(), _ended.end(), before))
            std::sort(_ended.begin(), _ended.end(), before);
    }

    // By start, ties in gathered order: a sort of keys that hold the start and then the
    // position. A block's few notes sort on the stack, so that only a burst needs _order.
    const std::size_t n = _ended.size();
    // When the notes are already in start order, as in most blocks, they are put out as they stand
    // and no keys are built.
    if (std::is_sorted(_ended.begin(), _ended.end(),
                       [](const Ended& a, const Ended& b) { return a.note.time < b.note.time; })) {
        for (const Ended& ended : _ended)
            put(ended);
        return;
    }
    constexpr std::size_t onStack = 32;
    std::uint64_t stack[onStack];
    if (n > onStack)
        _order.resize(n);
    std::uint64_t* const keys = n > onStack ? _order.data() : stack;
    for (std::size_t i = 0; i < n; ++i) {
        // Flipping the top bit turns signed order into unsigned order: starts -3 and 5 become
        // 0x7FFFFFFD and 0x80000005, so -3 sorts first, while the low 32 bits keep position i for
        // ties.
        const auto start = static_cast<std::uint32_t>(_ended[i].note.time.sampleIndex) ^ 0x80000000u;
        keys[i] = std::uint64_t{start} << 32 | i;
    }
    std::sort(keys, keys + n);
    for (std::size_t k = 0; k < n; ++k)
        put(_ended[static_cast<std::size_t>(keys[k] & 0xFFFFFFFFu)]);
    // Emptied, its storage kept: a copy of the mapper copies none of it.
    _order.clear();
}

void DiscreteElementMapper::extractContinuousStream(std::vector<MIDI::ContinuousElement>& wholeNotes) {
    wholeNotes.clear();
    // Reserved from _endedCount before _extractEnded sets it to 0.
    wholeNotes.reserve(_endedCount);
    _extractEnded([&](const Ended& ended) { wholeNotes.push_back(ended.note); });
}

void DiscreteElementMapper::extractContinuousStream(std::vector<MIDI::ContinuousElement>& wholeNotes,
                                                    std::vector<std::uint32_t>& slots) {
    wholeNotes.clear();
    slots.clear();
    wholeNotes.reserve(_endedCount);
    slots.reserve(_endedCount);
    _extractEnded([&](const Ended& ended) {
        wholeNotes.push_back(ended.note);
        slots.push_back(ended.slot);
    });
}

// Ties in start keep arrival order here, and each notesAhead counts the earlier note-ons of the
// note's time and slot that are no longer held.
void DiscreteElementMapper::extractContinuousStream(std::vector<MIDI::ContinuousElement>& wholeNotes,
                                                    std::vector<std::uint32_t>& slots,
                                                    std::vector<std::uint32_t>& notesAhead) {
    wholeNotes.clear();
    slots.clear();
    notesAhead.clear();
    wholeNotes.reserve(_endedCount);
    slots.reserve(_endedCount);
    notesAhead.reserve(_endedCount);
    _extractEnded(
        [&](const Ended& ended) {
            wholeNotes.push_back(ended.note);
            slots.push_back(ended.slot);
            notesAhead.push_back(ended.notesAhead);
        },
        true);
}

// Sorts this call's ended notes and every waiting one by time, slot and arrival, so each place
// forms one contiguous group. For each ended note, it then counts how many notes of its group came
// before it.
void DiscreteElementMapper::_countNotesAhead() {
    // Of the note-ons of its time and slot that came before a note (its rank), those whose
    // notes are stored already go ahead of it: the others are still here, waiting or ended now.
    // Most notes are the first of their place and need no count.
    const bool any = std::any_of(_ended.begin(), _ended.end(), [](const Ended& e) { return e.rank > 0; });
    if (!any)
        return;
    _groups.clear();
    // _groups holds the index into _ended, or NotEnded for a waiting note.
    for (std::size_t i = 0; i < _ended.size(); ++i)
        _groups.push_back({_ended[i].note.time.sampleIndex, _ended[i].slot, _ended[i].arrival, i});
    _forEachPitch(_occupied, [&](std::size_t pitch) {
        for (const Note& note : _notes[pitch])
            _groups.push_back({note.noteOn.time.sampleIndex, note.slot, note.arrival, NotEnded});
    });
    std::sort(_groups.begin(), _groups.end(), [](const InGroup& a, const InGroup& b) {
        if (a.time != b.time)
            return a.time < b.time;
        if (a.slot != b.slot)
            return a.slot < b.slot;
        return a.arrival < b.arrival;
    });
    std::uint32_t here = 0;
    for (std::size_t g = 0; g < _groups.size(); ++g) {
        const InGroup& note = _groups[g];
        // here restarts at 0 with each new time or slot.
        here = g > 0 && _groups[g - 1].time == note.time && _groups[g - 1].slot == note.slot ? here + 1 : 0;
        if (note.ended != NotEnded) {
            Ended& ended = _ended[note.ended];
            // Example: rank 3 with two earlier notes of its place still held gives notesAhead 1,
            // and a rank below here gives 0.
            ended.notesAhead = ended.rank > here ? ended.rank - here : 0;
        }
    }
    _groups.clear();
}

// Ends notes at time with a note-off of the given velocity and no-velocity flag, marks every
// occupied pitch for the next extraction and recounts _endedCount. Without struckBefore, every
// note, waiting or already ended, takes this note-off; with it, only notes struck before
// struckBefore do.
void DiscreteElementMapper::_flush(const TimeValueSampleIndex& time, const std::uint8_t& velocity,
                                   const bool& noVelocity, const TimeValueSampleIndex* struckBefore) {
    _endedCount = 0;
    _forEachPitch(_occupied, [&](std::size_t pitch) {
        std::vector<Note>& bucket = _notes[pitch];
        std::size_t firstWaiting = bucket.size();
        for (std::size_t i = 0; i < bucket.size(); ++i) {
            Note& note = bucket[i];
            // noteLength is 0 when struckBefore is at or before the start, e.g. a start of 50
            // against struckBefore 50 or 40.
            if (struckBefore != nullptr && noteLength(note.noteOn.time, *struckBefore) == 0) {
                // Struck at the time or after it: it keeps its own end, or its wait for one.
                if (note.ended)
                    ++_endedCount;
                else
                    firstWaiting = std::min(firstWaiting, i);
                continue;
            }
            const NoteOn& on = note.noteOn.message;
            note.noteOff.message = NoteOff(on.channel, on.pitch, velocity);
            note.noteOff.message.noVelocity = noVelocity ? 1 : 0;
            note.noteOff.time = time;
            note.noteOff.port = note.noteOn.port;
            note.ended = true;
            ++_endedCount;
        }
        // This is the first kept waiting note, or the bucket's size when none waits.
        _firstWaiting[pitch] = firstWaiting;
    });
    // Pitches with nothing ended are visited by the extraction too and simply keep their notes.
    _endedPitches = _occupied;
}

std::vector<MIDI::ContinuousElement>
DiscreteElementMapper::flushToContinuousStream(const TimeValueSampleIndex& time, const std::uint8_t& velocity,
                                               const bool& noVelocity) {
    _flush(time, velocity, noVelocity);
    return extractContinuousStream();
}

MIDI::LiveStream DiscreteElementMapper::flushToLiveStream(const TimeValueSampleIndex& time,
                                                          const std::uint8_t& velocity,
                                                          const bool& noVelocity) {
    const std::vector<MIDI::ContinuousElement> ended = flushToContinuousStream(time, velocity, noVelocity);
    MIDI::LiveStream live;
    // Only the ended notes go in: no other messages and no waiting note-ons.
    StreamConvert::MergeLive(live, {}, {}, ended);
    return live;
}

MIDI::LiveStream DiscreteElementMapper::flushStruckBeforeToLiveStream(const TimeValueSampleIndex& time,
                                                                      const std::uint8_t& velocity,
                                                                      const bool& noVelocity) {
    // Notes struck at time or later are not flushed, so they stay out of the stream unless they
    // had already ended.
    _flush(time, velocity, noVelocity, &time);
    MIDI::LiveStream live;
    StreamConvert::MergeLive(live, {}, {}, extractContinuousStream());
    return live;
}

std::vector<MIDI::NoteOnElement> DiscreteElementMapper::getActiveNotes() const {
    std::vector<MIDI::NoteOnElement> active;
    getActiveNotes(active);
    return active;
}

// Lists every note still held, pitch by pitch and in arrival order within a pitch, with the note's
// current slot written onto its note-on.
void DiscreteElementMapper::getActiveNotes(std::vector<MIDI::NoteOnElement>& active) const {
    active.clear();
    _forEachPitch(_occupied, [&](std::size_t pitch) {
        for (const Note& note : _notes[pitch]) {
            active.push_back(note.noteOn);
            active.back().slot = note.slot;
        }
    });
}

bool DiscreteElementMapper::hasActiveNotes() const {
    // Reads only the occupied set, so a pitch counts while any note, waiting or ended, is left in
    // its bucket.
    for (const std::uint64_t word : _occupied)
        if (word != 0)
            return true;
    return false;
}

MIDI::LiveStream
DiscreteElementMapper::extractLiveStream(const std::vector<MIDI::FilteredDiscreteElement>& otherMessages) {
    // Read before the extraction removes the ended notes from the buckets.
    const std::vector<MIDI::NoteOnElement> waiting = getActiveNotes();
    const std::vector<MIDI::ContinuousElement> paired = extractContinuousStream();
    MIDI::LiveStream live;
    StreamConvert::MergeLive(live, otherMessages, waiting, paired);
    return live;
}

MIDI::LiveStream
DiscreteElementMapper::inputDiscreteStream(const std::vector<MIDI::DiscreteElement>& discrete) {
    // Hands the whole conversion to StreamConvert::FromDiscrete, which gets this mapper to do the
    // pairing.
    return StreamConvert::FromDiscrete(discrete, *this);
}

MIDI::LiveStream DiscreteElementMapper::inputLiveStream(const MIDI::LiveStream& live) {
    StreamConvert::OtherMessages other;
    StreamConvert::NoteOns noteOns;
    StreamConvert::WholeNotes wholeNotes;
    StreamConvert::SplitLive(live, other, noteOns, wholeNotes);
    // Pairing runs over the whole stream in its order, so note-ons and whole-note ends meet as
    // they come; the split only supplies what the merge passes through.
    appendInStreamOrder(live);
    MIDI::LiveStream result;
    StreamConvert::MergeLive(result, other, noteOns, extractContinuousStream());
    return result;
}

// Reserves room in each pitch's bucket, plus shared room for extracting every bucket when full.
void DiscreteElementMapper::reserve(std::size_t notesPerPitch) {
    for (std::vector<Note>& bucket : _notes)
        bucket.reserve(notesPerPitch);
    // The sort of a call's ended notes needs room for as many as the buckets hold.
    _ended.reserve(_notes.size() * notesPerPitch);
    _order.reserve(_notes.size() * notesPerPitch);
    _groups.reserve(_notes.size() * notesPerPitch);
}

// Empties all notes and marks but leaves _nextArrival rising, so arrivals stay unique across a
// reset; the next note-on starts a new run.
void DiscreteElementMapper::reset() {
    for (std::vector<Note>& bucket : _notes)
        bucket.clear();
    _firstWaiting.fill(0);
    _occupied = {};
    _endedPitches = {};
    _endedCount = 0;
    _inRun = false;
    _hasOthersAt = false;
}

} // namespace sp
