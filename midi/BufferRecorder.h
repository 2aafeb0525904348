#pragma once

#include "midi/CaptureCircle.h"
#include "midi/DiscreteElementMapper.h"
#include "midi/ElementBuffer.h"
#include "midi/Streams.h"
#include "midi/TimeValues.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sp {

/// Writes one block at a time into a capture buffer.
class IBufferRecorder {
public:
    virtual ~IBufferRecorder() = default;

    virtual void recordMessages(const MIDI::LiveStream& stream, const TimeRangeSampleIndex& range) = 0;
};

/// Records blocks into the capture buffer it is bound to, at the record position.
///
/// A block with range {start, length} first removes what the circle holds in the
/// length samples from the record position on, then stores its elements at
/// (position + time - start) modulo L, pairing notes through the buffer's mapper, and
/// moves the position on by the length (a position above L comes back into 1..L).
/// Each record operation holds the buffer's mutex from the removal to the advance.
///
/// Nothing is stored older than the window, the L samples up to the block's end: a
/// message older than that (in a block longer than the circle, say) is left out, and
/// so is a note that ended before it. A sounding note whose start is overwritten moves
/// to the oldest sample of the window, and a note that ends after more than a window
/// is stored from there, with the length it has inside the window.
///
/// A block of no samples (a host's call with events and no samples) stores its messages at
/// the record position, the start of the next block, which then leaves them where they are:
/// they are neither overwritten by it nor moved. A note it ends ends there, from where it was
/// struck.
///
/// A buffer of 0 samples records nothing; a negative range length counts as 0.
class PlainBufferRecorder : public IBufferRecorder {
public:
    /// The most kept events one call records while catching up; the rest follow in the next
    /// calls, in order, each block that comes meanwhile kept behind them.
    static constexpr std::size_t CatchUpEvents = 1024;

    explicit PlainBufferRecorder(ElementBuffer& buffer);

    void recordMessages(const MIDI::LiveStream& stream, const TimeRangeSampleIndex& range) override;
    void recordAllMessages(const MIDI::AllMessageTuple& all, const TimeRangeSampleIndex& range);
    /// Also removes the channel messages of the range.
    void recordOtherMessages(const MIDI::NonChannelMessageTuple& other, const TimeRangeSampleIndex& range);

    // For the audio thread: none of these waits for the buffer's mutex. When another
    // thread holds it, the block (or the clear) is kept in storage of the recorder's own
    // and carried out, in order, before the next one that finds the mutex free. Each
    // returns whether the capture is up to date.

    /// recordAllMessages, or the block kept for later.
    bool tryRecordAllMessages(const MIDI::AllMessageTuple& all, const TimeRangeSampleIndex& range);
    /// The record position to t and the buffer emptied; the blocks kept so far are
    /// dropped, since the clear would remove them anyway.
    bool tryClear(const TimeValueSampleIndex& t);
    /// Carries out what is kept, if anything, up to CatchUpEvents events of it.
    bool tryCatchUp();
    /// Whether blocks or a clear are kept for later.
    bool hasDeferred() const { return _deferredClear || _hasDeferredBlocks(); }

    /// The buffer's length and record position as the audio thread last saw them, read
    /// again when the mutex is free: lengthSeconds, L (0 for a circle without samples)
    /// and getRecordPositionFraction.
    struct Shape {
        float lengthSeconds = 0.0f;
        std::int32_t length = 0;
        float fraction = -1.0f;
    };
    const Shape& tryReadShape();
    /// The shape as last read, without the mutex: a record operation that went through read it.
    const Shape& lastShape() const { return _shape; }

    /// The record position in seconds over the length: 0 at the start of the circle,
    /// 1 at L; -1 when the length is 0 or the circle has no samples.
    float getRecordPositionFraction() const;
    ElementBuffer& getBuffer() { return _buffer; }
    /// Nothing to flush: every block is stored as it is recorded.
    void flush() {}
    /// Forgets the recorder's own waiting notes and empties the buffer.
    void reset();

    // The steps of one record operation; each holds the buffer's mutex.

    /// Removes from all five element vectors the elements of the range's span from the
    /// record position on, and moves the waiting notes that start there to the end of
    /// the span, the oldest sample of the window once the block is written.
    void _clearBufferRange(const TimeRangeSampleIndex& range);
    /// A copy with every time mapped into the circle and what is older than the window
    /// left out, but for whole notes that end inside it: those start at its oldest
    /// sample, shortened to the part inside it. A block of no samples has its messages at its
    /// start. (A record operation first pairs the note-ons older than the window in the
    /// buffer's mapper.)
    MIDI::LiveStream _processInput(const MIDI::LiveStream& stream, const TimeRangeSampleIndex& range);
    /// The same into a stream whose storage is reused.
    void _processInput(const MIDI::LiveStream& stream, const TimeRangeSampleIndex& range,
                       MIDI::LiveStream& mapped);
    /// The same for the non-channel messages.
    MIDI::NonChannelMessageTuple _processOtherInput(const MIDI::NonChannelMessageTuple& other,
                                                    const TimeRangeSampleIndex& range);
    void _incrementRecordPosition(std::uint64_t samples);

private:
    /// One record operation: the block's span is overwritten by its channel messages
    /// (none for a null stream) and the non-channel messages in _other, and the position
    /// moves on. The caller holds the buffer's mutex.
    void _record(const MIDI::LiveStream* channel, const TimeRangeSampleIndex& range);
    /// _processOtherInput in place; the caller holds the buffer's mutex.
    void _mapOtherIntoCircle(MIDI::NonChannelMessageTuple& other, const TimeRangeSampleIndex& range);
    void _mapSysExIntoCircle(const TimeRangeSampleIndex& range);
    /// Takes the block's non-channel messages into _other and _sysEx.
    void _takeOther(const std::vector<MIDI::SystemCommonElement>& systemCommon,
                    const std::vector<MIDI::RealtimeElement>& realtime,
                    const std::vector<MIDI::RawSysExElement>& rawSysEx);
    /// The span a block of the range overwrites; empty when L is 0. The caller holds the
    /// buffer's mutex, as for the next.
    CaptureCircle::Span _overwrittenSpan(const TimeRangeSampleIndex& range) const;
    /// Moves the waiting notes that start in the span to its end and removes the
    /// sounding note-ons that start in it.
    void _releaseOverwrittenNotes(const CaptureCircle::Span& span);
    /// Pairs the block's notes older than the window in the buffer's mapper, at the
    /// window's oldest sample: its note-ons wait there, and its notes that ended before
    /// the window end their note-on, of this block or an earlier one, without being
    /// stored. The caller holds the buffer's mutex.
    void _endNotesOlderThanWindow(const MIDI::LiveStream& stream, const TimeRangeSampleIndex& range);

    ElementBuffer& _buffer;
    /// Only reset touches it; recording pairs notes with the buffer's mapper.
    DiscreteElementMapper _mapper;

    // Storage of one record operation, kept from block to block so that recording
    // allocates nothing once it has grown (but for the payloads of SysEx messages,
    // which are copied). Used under the buffer's mutex.

    /// The block's system common and realtime messages, then mapped into the circle.
    MIDI::NonChannelMessageTuple _other;
    /// The block's SysEx messages, left where they are, with their times mapped.
    ElementBuffer::SysExRefs _sysEx;
    /// The block's channel messages mapped into the circle.
    MIDI::LiveStream _mapped;
    /// Notes that ended before the window.
    std::vector<MIDI::ContinuousElement> _ended;

    // Audio thread only: what waits for the mutex.

    /// Keeps a block: its times moved so that it follows the kept ones without a gap.
    void _defer(const MIDI::AllMessageTuple& all, const TimeRangeSampleIndex& range);
    /// Carries out a kept clear, then up to CatchUpEvents events of the kept blocks; the
    /// caller holds the mutex.
    void _catchUp();
    /// Records the next piece of the kept blocks, at most budget events; returns how many.
    std::size_t _catchUpPiece(std::size_t budget);
    bool _hasDeferredBlocks() const {
        return _deferredRange.length > _deferredDone || _deferredEventsLeft() > 0;
    }
    std::size_t _deferredEventsLeft() const {
        return _deferred.liveStream.size() - _doneLive + _deferred.systemCommon.size() - _doneSystemCommon +
               _deferred.realtime.size() - _doneRealtime + _deferredSysEx - _doneSysEx;
    }
    /// Forgets the kept blocks; their storage stays.
    void _dropDeferred();
    void _readShape();

    // The held lock handed down: these run inside a record operation or a read of the shape,
    // whose caller holds the buffer's mutex, so they do not enter it again (each entry is one
    // more lock call on the audio thread).

    /// _processInput's work.
    void _mapIntoCircle(const MIDI::LiveStream& stream, const TimeRangeSampleIndex& range,
                        MIDI::LiveStream& mapped);
    /// _incrementRecordPosition's work.
    void _advanceRecordPosition(std::uint64_t samples);
    /// getRecordPositionFraction's work.
    float _recordPositionFraction() const;
    /// The blocks kept, as one block over _deferredRange; SysEx payloads reuse the
    /// storage of the first _deferredSysEx elements.
    MIDI::AllMessageTuple _deferred;
    std::size_t _deferredSysEx = 0;
    TimeRangeSampleIndex _deferredRange{0, 0};
    /// How far catching up has come: samples of _deferredRange, elements of each vector.
    std::int64_t _deferredDone = 0;
    std::size_t _doneLive = 0;
    std::size_t _doneSystemCommon = 0;
    std::size_t _doneRealtime = 0;
    std::size_t _doneSysEx = 0;
    /// The channel messages of the piece being caught up.
    MIDI::LiveStream _piece;
    bool _deferredClear = false;
    TimeValueSampleIndex _deferredClearPosition{0};
    Shape _shape;
};

/// Removes from the stream every note-on that a whole note with the same channel,
/// pitch and velocity follows at the same time.
void _filterStream(MIDI::LiveStream& stream);

} // namespace sp
