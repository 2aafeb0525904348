#pragma once

#include "midi/CaptureCircle.h"
#include "midi/CaptureStore.h"
#include "midi/DiscreteElementMapper.h"
#include "midi/ElementBufferParameters.h"
#include "midi/StreamConvert.h"
#include "midi/Streams.h"
#include "midi/TimeValues.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace sp {

class PlainBufferRecorder;

/// The rolling capture: a circle of L samples into which every block of incoming MIDI
/// is written at the record position, overwriting what was recorded one circle
/// earlier. Stored times are circle positions 0..L-1; readers get copies rotated so
/// that 0 is the oldest sample of the window, in stored order (not re-sorted), or in
/// time order from copyTimeOrdered. What a block of no samples stores at the record position
/// is read out at L - 1, the newest sample, until the next block comes: it was played last.
/// The whole notes of one sample keep the order their note-ons came in, among themselves and
/// among the other messages there.
///
/// L is lengthSeconds converted to samples with the conversion time setup. A length
/// that gives no positive sample count below 2^31 (a length or sample rate of 0, a
/// length that is negative or not finite, or too long) leaves a circle of 0 samples:
/// nothing is recorded into it and every rotated read-out is empty.
///
/// One mutex guards the element vectors, the note pairing, the length and both time
/// setups; every operation holds it for its own duration, and the copy constructor
/// holds the source's. It is recursive, so an owner can hold it over several steps through
/// hold() (a length change with its clear) and set the parameters directly. Users on other
/// threads than the recording one copy under it and do slow work on their copy. The
/// record position stays atomic and can be read without the mutex.
///
/// The audio thread never waits for the mutex: its recorder only tries it and keeps
/// what it could not record for the next block (PlainBufferRecorder::tryRecordAllMessages).
/// So that it is not kept out for long, the operations here let it go first: while it
/// has found the mutex busy, they wait (a few milliseconds at most) before taking it.
///
/// A thread that must have the mutex and waits for it (catching up what the recorder kept,
/// before a save) takes it with holdAheadOfReaders: the mutex is not fair, and readers that
/// copy again and again could keep it from such a thread for good. While it waits, the
/// operations here and hold() hold back until it has had the mutex, so that it waits for the
/// hold in progress at most. A thread that holds the mutex already never holds back. The bare
/// mutex is not handed out: a lock the buffer did not count would hold back its own holder
/// for a writer that waits for that very lock.
class ElementBuffer {
public:
    ElementBuffer();
    ElementBuffer(const ElementBuffer& other);
    ElementBuffer& operator=(const ElementBuffer&) = delete;

    /// Copies of what is stored, in circle positions, in stored order.
    MIDI::LiveStreamTuple getStreamTuple() const;
    MIDI::NonChannelMessageTuple getNonChannelMessageTuple() const;

    /// The stored tuple as one live stream, in circle positions.
    MIDI::LiveStream getStream() const;
    MIDI::LiveStream getCircularStream() const;
    /// The sounding note-ons and the filtered stream, rotated.
    MIDI::LiveStreamTuple getCircularStreamTuple() const;
    MIDI::NonChannelMessageTuple getCircularNonChannelMessageTuple() const;

    /// The whole capture rotated as the read-outs above, but in time order (stored order
    /// for equal times), with the length L it was read at.
    struct TimeOrderedCopy {
        MIDI::LiveStreamTuple stream;
        MIDI::NonChannelMessageTuple other;
        std::int32_t lengthInSamples = 0;
    };
    /// Reads L and all five vectors under one hold of the mutex, so that a length change
    /// or a state load never falls between them, then rotates and orders the copy without
    /// it. Reuses the copy's storage: a reader that keeps its copy allocates only when the
    /// capture grows.
    void copyTimeOrdered(TimeOrderedCopy& copy) const;
    TimeOrderedCopy getTimeOrderedCopy() const;

    /// What a capture set whole is for: recorded into next, so its storage is made at once
    /// (topUpStorage), or only kept (a stored capture), holding no more than what it stores.
    enum class Use { recorded, kept };

    /// Replaces the sounding note-ons and the filtered stream; nothing else changes.
    void setLiveStreamTuple(const MIDI::LiveStreamTuple& tuple, Use use = Use::recorded);
    /// Replaces the three non-channel vectors; nothing else changes.
    void setNonChannelMessageTuple(const MIDI::NonChannelMessageTuple& tuple);
    /// Both replace the stored tuple by the stream paired through the buffer's mapper.
    void setStream(const MIDI::LiveStream& stream);
    void setStreamWithoutUpdate(const MIDI::LiveStream& stream);
    /// Pairs the stream through the buffer's mapper, merges its finished part into
    /// the stored filtered stream and takes the mapper's sounding note-ons.
    void appendElements(const MIDI::LiveStream& stream);
    void appendOtherElements(const MIDI::NonChannelMessageTuple& tuple);

    /// Empties the five element vectors and the note pairing; the parameters stay.
    void clear();
    /// Grows the storage one recording step works in to hold a block of the given number
    /// of events, so that recording such a block allocates nothing, even the first time.
    /// A recorder asks for it; a capture that is only kept holds none.
    void reserveBlockStorage(std::size_t events);
    /// Any thread but the audio thread. Makes storage for the capture ahead of its recording:
    /// for what L holds at a bound of elements per second, and a quarter more than is in use.
    /// Allocates without holding the mutex; only hands the storage over under it.
    void topUpStorage();
    /// The bytes of storage made ahead and not yet in use: what the capture's length asks for,
    /// whatever it holds.
    std::size_t spareStorageBytes() const;
    /// Moves the record position to t, brought into the circle (t + L for t from -L
    /// up to 0, and whole circles added or taken away beyond), and forgets the waiting
    /// notes; the elements stay.
    void reset(const TimeValueSampleIndex& t);

    /// L, or 0 for a length that makes no sense.
    std::int32_t getLengthInSamples() const;

    /// The mutex held by this thread until the hold goes (or is moved on).
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept : _buffer(other._buffer) { other._buffer = nullptr; }
        Hold& operator=(Hold&&) = delete;
        ~Hold();
        explicit operator bool() const { return _buffer != nullptr; }

    private:
        friend class ElementBuffer;
        explicit Hold(const ElementBuffer& buffer) : _buffer(&buffer) {}
        const ElementBuffer* _buffer = nullptr;
    };
    /// For a reader that holds the buffer over several steps (its length or time setup with a
    /// copy): taken as the read-outs take it, after the audio thread and any writer waiting.
    Hold hold() const;
    /// For a thread that must have the buffer and may wait for it: readers that come while it
    /// waits hold back until it has had it.
    Hold holdAheadOfReaders() const;
    /// How many threads wait in holdAheadOfReaders.
    int writersWaiting() const { return _writersWaiting.load(std::memory_order_acquire); }

private:
    friend class PlainBufferRecorder;

    /// A SysEx message of a block being recorded, its time mapped into the circle.
    struct SysExRef {
        TimeValueSampleIndex time;
        const MIDI::RawSysExElement* element = nullptr;
    };
    using SysExRefs = std::vector<SysExRef>;

    /// Takes the mutex on a thread other than the audio thread, after a writer waiting in
    /// holdAheadOfReaders and after the audio thread has had it when it asked; at once on a
    /// thread that holds it.
    Hold _lockAfterWriter() const;
    /// The mutex taken at once or waited for, holding back for no one: the recording thread's.
    Hold _holdNow() const;
    /// The mutex when it is free (or held by this thread); an empty hold otherwise.
    Hold _tryHold() const;
    /// Counts a hold of this thread, which has just locked the mutex; and lets one go.
    void _enter() const;
    void _leave() const;
    bool _heldHere() const { return _holder.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    /// Returns once no writer waits in holdAheadOfReaders.
    void _waitForWriters() const;

    ElementBuffer(const ElementBuffer& other, const Hold& otherHold);

    /// L; the caller holds the mutex.
    std::int32_t _lengthInSamples() const;
    /// What a read-out rotates by: L samples from the record position on. The record
    /// position's sample is the oldest, unless a block of no samples has written it since the
    /// last block with samples: what it holds then was played last, and is read out as the
    /// newest sample's, after what that holds.
    struct Window {
        std::int64_t start = 0;
        std::int64_t length = 0;
        bool newestAtStart = false;
        /// Where a stored time t is read out.
        std::int64_t rotated(std::int64_t t) const {
            const std::int64_t r = CaptureCircle::Wrap(t - start, length);
            return r == 0 && newestAtStart ? length - 1 : r;
        }
    };
    /// Whether a block of no samples wrote the record position's sample last; the caller
    /// holds the mutex.
    bool _positionWrittenLast(std::int64_t length) const {
        return _writtenStart == par.getRecordPosition().sampleIndex && _writtenLength == length;
    }
    /// Sounding note-ons that a block of no samples struck at the record position are read out
    /// at the newest sample, after what the block before it stored there: their slots count
    /// those messages too. The caller holds the mutex.
    void _slotAfterNewest(std::vector<MIDI::NoteOnElement>& sounding) const;
    /// The window with copy() run under the mutex; nothing is copied and the window is
    /// empty when L is 0. Read-outs rotate their copy after letting the mutex go.
    template <typename Copy>
    Window _copyWindow(Copy copy) const;
    /// Removes what the span holds from the filtered stream and the non-channel elements
    /// and merges the given elements in, moving only the chunks at the span. A
    /// channel block is paired through the mapper first and the sounding note-ons
    /// become the mapper's; without one they stay as they are. The caller holds the mutex.
    void _overwrite(const CaptureCircle::Span& span, const MIDI::LiveStream* channel,
                    const MIDI::NonChannelMessageTuple& other, const SysExRefs& sysEx);
    /// The SysEx step of _overwrite: the payloads that go are kept and reused by those
    /// that come, so that a warm capture stores SysEx without allocating.
    void _overwriteSysEx(const CaptureCircle::Span& span, const SysExRefs& sysEx);
    /// Keeps a payload that goes, while there is room among the spares.
    void _keepSpareSysEx(RawSysExMessage& payload);
    /// A spare payload with room for size bytes when there is one; empty when none is kept.
    RawSysExMessage _takeSpareSysEx(std::size_t size);

    /// The sounding note-ons: few, replaced as a whole by every channel block.
    std::vector<MIDI::NoteOnElement> _activeNotes;
    // The rest in chunked storage, so that a block costs what it writes and overwrites.
    CaptureStore<MIDI::MixedElement> _filteredStream;
    CaptureStore<MIDI::SystemCommonElement> _systemCommon;
    CaptureStore<MIDI::RealtimeElement> _realtime;
    CaptureStore<MIDI::RawSysExElement> _rawSysEx;
    DiscreteElementMapper _mapper;
    /// The last block paired by _overwrite: its other messages, the notes it ended with their
    /// slots and the notes of their places stored ahead of them, and at the first element of
    /// each of its times how many other messages of that time were stored before it and how
    /// many notes behind the last of those. Storage kept from block to block, so that recording
    /// allocates nothing once it has grown. Not part of the state; a copy starts without it.
    MIDI::FilteredStream _pairedOthers;
    std::vector<MIDI::ContinuousElement> _pairedNotes;
    /// The same notes as the capture stores them.
    std::vector<MIDI::MixedElement> _pairedWhole;
    std::vector<std::uint32_t> _pairedSlots;
    std::vector<std::uint32_t> _pairedAhead;
    std::vector<std::uint32_t> _ahead;
    std::vector<std::uint32_t> _aheadNotes;
    /// The SysEx messages of the block being stored, before they go into the capture.
    std::vector<MIDI::RawSysExElement> _sysExBatch;
    /// Payloads of SysEx messages that went, for those that come; as many as its capacity,
    /// which reserveBlockStorage gives.
    std::vector<RawSysExMessage> _spareSysEx;
    std::size_t _largestSysEx = 0;
    /// The record position, and L, whose sample blocks of no samples have overwritten in this
    /// round of the circle: the next block leaves what they stored there. -1 when none has.
    /// Emptying the capture, setting its stream or a reset that leaves the position keep it: a
    /// state loaded back at once (emptied by its length, then set) holds what they stored.
    std::int64_t _writtenStart = -1;
    std::int64_t _writtenLength = 0;

public:
    /// The saved parameters; set the length and the time setup holding the buffer (hold()).
    ElementBufferParameters par;
    /// The sample rate and tempo of every conversion of the length and the position;
    /// set it holding the buffer.
    TimeSetup conversionTimeSetup;

private:
    mutable std::recursive_mutex _mutex;
    /// Set while the audio thread has found the mutex busy and not had it since.
    mutable std::atomic<bool> _writerWaiting{false};
    /// The thread that holds the mutex through a Hold, and how deep (touched by it alone).
    mutable std::atomic<std::thread::id> _holder{};
    mutable std::size_t _holdDepth = 0;
    /// Threads waiting in holdAheadOfReaders; readers wait on the gate until there are none.
    mutable std::atomic<int> _writersWaiting{0};
    mutable std::mutex _gateMutex;
    mutable std::condition_variable _gate;
};

} // namespace sp
