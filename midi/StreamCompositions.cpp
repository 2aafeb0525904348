/*
 * Implements three ways of combining live-stream stages: all stages on one input with their
 * outputs concatenated, a chain where each stage takes the previous output, and a wrapper around a
 * single stage. All hold raw stage pointers and call processConst, so the stages must outlive
 * them.
 */
#include "midi/StreamCompositions.h"

#include "midi/VectorLib.h"

#include <utility>

namespace sp {

MIDIElementStreamParallel::MIDIElementStreamParallel(std::vector<LiveStreamFunctor*> functors)
    : _functors(std::move(functors)) {}

MIDI::LiveStream MIDIElementStreamParallel::processConst(const MIDI::LiveStream& input) const {
    MIDI::LiveStream result;
    // A capacity hint of one input's worth per stage; outputs larger than that just regrow the
    // vector.
    result.reserve(input.size() * _functors.size());
    for (const LiveStreamFunctor* functor : _functors)
        Lib::VectorAppend(result, functor->processConst(input));
    return result;
}

MIDIElementStreamSequence::MIDIElementStreamSequence(std::vector<LiveStreamFunctor*> functors)
    : _functors(std::move(functors)) {}

MIDI::LiveStream MIDIElementStreamSequence::processConst(const MIDI::LiveStream& input) const {
    MIDI::LiveStream stream = input;
    for (const LiveStreamFunctor* functor : _functors)
        stream = functor->processConst(stream);
    return stream;
}

MIDIElementStreamGraph::MIDIElementStreamGraph(LiveStreamFunctor* functor) : _functor(functor) {}

MIDI::LiveStream MIDIElementStreamGraph::processConst(const MIDI::LiveStream& input) const {
    return _functor->processConst(input);
}

} // namespace sp
