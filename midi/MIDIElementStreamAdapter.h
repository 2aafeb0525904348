#pragma once

#include "midi/Elements.h"
#include "midi/Functors.h"
#include "midi/StreamIO.h"
#include "midi/Streams.h"

#include <vector>

namespace sp {

/// Wraps one processing stage into a stage over raw MIDI blocks: parse the block, let
/// the stage process the elements, generate the raw block back.
///
/// In tuple mode the block comes back as the regenerated channel messages in time
/// order, then the system common, realtime and SysEx messages, each with its own
/// time. In live-stream mode only the channel messages come back. Without a stage the
/// block comes back unchanged.
///
/// processConst mutates the adapter (its caches, parser and note pairing): one thread
/// at a time. The stage is not owned. Not copyable: a copy could not carry on the
/// stream state of the original.
class MIDIElementStreamAdapter : public IUnaryFunctor<std::vector<MIDI::RawDataElement>>
{
public:
    using RawStream = std::vector<MIDI::RawDataElement>;
    using LiveFunctor = IUnaryFunctor<MIDI::LiveStream>;
    using AllFunctor = IUnaryFunctor<MIDI::AllMessageTuple>;

    explicit MIDIElementStreamAdapter(LiveFunctor* liveFunctor);
    explicit MIDIElementStreamAdapter(AllFunctor* allFunctor);
    MIDIElementStreamAdapter(const MIDIElementStreamAdapter&) = delete;
    MIDIElementStreamAdapter& operator=(const MIDIElementStreamAdapter&) = delete;

    RawStream processConst(const RawStream& raw) const override;

    /// processConst writing into out, whose storage is reused: once warm, the adapter
    /// itself allocates nothing per block (SysEx payloads aside); the stage's returned
    /// value is its own.
    void processInto(const RawStream& raw, RawStream& out) const;

    /// The adapter's converter and note pairing, such as for ending the notes still
    /// sounding in the input.
    StreamIO& getStreamIO() { return _streamIO; }
    const StreamIO& getStreamIO() const { return _streamIO; }

private:
    LiveFunctor* _liveFunctor = nullptr;
    AllFunctor* _allFunctor = nullptr;
    // The last block, kept so that their storage is reused.
    mutable MIDI::LiveStream _liveInput;
    mutable MIDI::LiveStream _liveOutput;
    mutable MIDI::AllMessageTuple _allInput;
    mutable MIDI::AllMessageTuple _allOutput;
    mutable StreamIO _streamIO;
};

} // namespace sp
