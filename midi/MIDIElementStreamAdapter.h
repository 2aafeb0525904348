#pragma once

#include "midi/Elements.h"
#include "midi/Functors.h"
#include "midi/MIDIOutputFilter.h"
#include "midi/StreamIO.h"
#include "midi/Streams.h"

#include <vector>

namespace sp {

/// Wraps one processing stage into a stage over raw MIDI blocks: parse the block, let
/// the stage process the elements, generate the raw block back.
///
/// In tuple mode with a stage that is also an IMIDIOutputFilter, the block comes back
/// as the input less what the stage's filter holds back: each passing element as it
/// came, in input order. Where an element is not one complete message (running status,
/// a message or SysEx split over elements, several messages in one), each message it
/// completed that passes comes back complete, at its time. Otherwise in tuple mode the
/// block comes back as the regenerated channel messages in time order, then the system
/// common, realtime and SysEx messages, each with its own time. In live-stream mode
/// only the channel messages come back. Without a stage the block comes back unchanged.
///
/// processConst mutates the adapter (its caches, parser and note pairing): one thread
/// at a time. The stage is not owned; when it is also an IUnaryFunctorInto, the adapter
/// calls its processInto with storage of its own. Not copyable: a copy could not carry
/// on the stream state of the original.
class MIDIElementStreamAdapter : public IUnaryFunctorInto<std::vector<MIDI::RawDataElement>> {
public:
    using RawStream = std::vector<MIDI::RawDataElement>;
    using LiveFunctor = IUnaryFunctor<MIDI::LiveStream>;
    using AllFunctor = IUnaryFunctor<MIDI::AllMessageTuple>;

    explicit MIDIElementStreamAdapter(LiveFunctor* liveFunctor);
    explicit MIDIElementStreamAdapter(AllFunctor* allFunctor);
    MIDIElementStreamAdapter(const MIDIElementStreamAdapter&) = delete;
    MIDIElementStreamAdapter& operator=(const MIDIElementStreamAdapter&) = delete;

    // processConst (inherited) returns a new block; processInto reuses the caller's.

    /// processConst writing into out, whose storage is reused: once warm, nothing is
    /// allocated per block (but for a SysEx payload longer than any before; the stage's own
    /// copies of payloads aside) as long as the stage writes into the
    /// adapter's storage (IUnaryFunctorInto); a stage that returns a new value pays for
    /// that value itself.
    void processInto(const RawStream& raw, RawStream& out) const override;

    // The two halves of processInto for a stage that is an IMIDIOutputFilter, for a road that
    // runs them on two threads, each with an adapter of its own over the same blocks.

    /// Parses the block and passes on what the filter lets through, as processInto would with
    /// that filter; runs no stage and pairs no notes.
    void passOn(const RawStream& raw, const FilterData& filter, RawStream& out) const;
    /// Whether the block passOn parsed last brought a message other than a note's release, passed
    /// on or kept out by the filter: one that the paired block would show (a release alone pairs
    /// with nothing struck before).
    bool parsedMoreThanReleases() const;
    /// processInto without the passing on: the block parsed, paired and run through the stage.
    void processWithoutPassingOn(const RawStream& raw) const;

    /// The adapter's converter and note pairing, such as for ending the notes still
    /// sounding in the input.
    StreamIO& getStreamIO() { return _streamIO; }
    const StreamIO& getStreamIO() const { return _streamIO; }

private:
    LiveFunctor* _liveFunctor = nullptr;
    AllFunctor* _allFunctor = nullptr;
    // The same stages when they can write into the caches below, else null.
    const IUnaryFunctorInto<MIDI::LiveStream>* _liveFunctorInto = nullptr;
    const IUnaryFunctorInto<MIDI::AllMessageTuple>* _allFunctorInto = nullptr;
    const IMIDIOutputFilter* _outputFilter = nullptr;
    // The last block, kept so that their storage is reused.
    mutable MIDI::LiveStream _liveInput;
    mutable MIDI::LiveStream _liveOutput;
    mutable MIDI::AllMessageTuple _allInput;
    mutable MIDI::AllMessageTuple _allOutput;
    mutable StreamIO _streamIO;
    // What each element of the last block brought, for the output filter.
    mutable StreamIO::DiscreteStream _parsed;
    mutable std::vector<StreamIO::ParsedCounts> _parsedCounts;

    /// The input elements, or the messages they completed, that pass the filter.
    void _passOn(const RawStream& raw, const FilterData& filter, RawStream& out) const;
};

} // namespace sp
