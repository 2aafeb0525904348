#pragma once

#include "midi/Functors.h"
#include "midi/Streams.h"

#include <vector>

// Three ways of composing live-stream stages. None owns the stages it calls, and none
// of them may be null.

namespace sp {

using LiveStreamFunctor = IUnaryFunctor<MIDI::LiveStream>;

/// Calls every stage on the same input, in list order, and concatenates their outputs
/// (not merged by time).
class MIDIElementStreamParallel : public LiveStreamFunctor {
public:
    explicit MIDIElementStreamParallel(std::vector<LiveStreamFunctor*> functors);

    MIDI::LiveStream processConst(const MIDI::LiveStream& input) const override;

private:
    std::vector<LiveStreamFunctor*> _functors;
};

/// A pipeline: each stage gets the output of the one before it. No stages give the
/// input back.
class MIDIElementStreamSequence : public LiveStreamFunctor {
public:
    explicit MIDIElementStreamSequence(std::vector<LiveStreamFunctor*> functors);

    MIDI::LiveStream processConst(const MIDI::LiveStream& input) const override;

private:
    std::vector<LiveStreamFunctor*> _functors;
};

/// The output of its one stage.
class MIDIElementStreamGraph : public LiveStreamFunctor {
public:
    explicit MIDIElementStreamGraph(LiveStreamFunctor* functor);

    MIDI::LiveStream processConst(const MIDI::LiveStream& input) const override;

private:
    LiveStreamFunctor* _functor;
};

} // namespace sp
