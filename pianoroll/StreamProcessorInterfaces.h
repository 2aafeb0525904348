#pragma once

#include "midi/Functors.h"
#include "midi/Streams.h"
#include "midi/TimeValues.h"

namespace sp {

/// What a stream stage does besides processing: forget its state, hand on what it holds.
class IStreamProcessorExtras {
public:
    virtual ~IStreamProcessorExtras() = default;

    virtual void clear() {}
    virtual void flush() = 0;
};

/// A stream stage that is told the sample range of the block it processes next.
class IStreamProcessorWithTimeRangeSampleIndex {
public:
    virtual ~IStreamProcessorWithTimeRangeSampleIndex() = default;

    virtual void setTimeRange(const TimeRangeSampleIndex& range) = 0;
    virtual TimeRangeSampleIndex getTimeRange() const = 0;
};

class ILiveStreamProcessorExtended : public IUnaryFunctor<MIDI::LiveStream>,
                                     public IStreamProcessorExtras,
                                     public IStreamProcessorWithTimeRangeSampleIndex {};

} // namespace sp
