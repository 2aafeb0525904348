#include "midi/CaptureCircle.h"

#include "midi/TimeConversions.h"

#include <limits>

namespace sp::CaptureCircle {

std::int32_t LengthInSamples(const TimeValueSeconds& length, const TimeSetup& setup) {
    // The conversion saturates at the largest 32-bit count, so that value means the
    // length did not fit; NaN, negative and zero lengths and rates come out at or
    // below 0.
    const std::int32_t samples = ToSampleIndex(length, setup).sampleIndex;
    if (samples <= 0 || samples == std::numeric_limits<std::int32_t>::max())
        return 0;
    return samples;
}

} // namespace sp::CaptureCircle
