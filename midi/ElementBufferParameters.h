#pragma once

#include "midi/TimeValues.h"

#include <atomic>

namespace sp {

/// The capture buffer's saved parameters.
///
/// The record position is atomic so that code which needs only the position reads it
/// without the buffer's mutex; every store is an exchange. The time setup and the
/// length are guarded by the owning buffer's mutex.
struct ElementBufferParameters {
    TimeSetup timeSetup;
    TimeValueSeconds lengthSeconds{10.0f};
    std::atomic<TimeValueSampleIndex> recordPosition{TimeValueSampleIndex{0}};

    ElementBufferParameters() = default;
    /// Reads the other's record position once, atomically.
    ElementBufferParameters(const ElementBufferParameters& other);
    ElementBufferParameters& operator=(const ElementBufferParameters& other);

    TimeValueSampleIndex getRecordPosition() const { return recordPosition.load(); }
    void setRecordPosition(const TimeValueSampleIndex& position) { recordPosition.exchange(position); }
};

static_assert(std::atomic<TimeValueSampleIndex>::is_always_lock_free,
              "the audio thread must never wait on the record position");

} // namespace sp
