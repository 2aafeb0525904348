#include "pianoroll/PianoRollDisplayBuffer.h"

namespace sp {

PianoRollDisplayBuffer::ContinuousElementVector::ContinuousElementVector() : _lanes(LaneCount) {
    for (std::size_t i = 0; i < LaneCount; ++i)
        _lanes[i].number = static_cast<std::uint8_t>(i);
}

void PianoRollDisplayBuffer::ContinuousElementVector::setData(const std::vector<ContinuousElement>& lanes) {
    if (&lanes != &_lanes)
        _lanes = lanes;
}

void PianoRollDisplayBuffer::ContinuousElementVector::clearValues() {
    for (ContinuousElement& lane : _lanes)
        lane.values.clear();
}

namespace {

/// A new lane, except that the values keep their storage for the next fill: a single
/// lane is refilled on every conversion of the audio thread.
void resetLane(PianoRollDisplayBuffer::ContinuousElement& lane) {
    lane.values.clear();
    lane.name.clear();
    lane.number = 0;
    lane.channel = 0;
    lane.port = 0;
}

} // namespace

void PianoRollDisplayBuffer::clear() {
    notes.clear();
    controlChange.clearValues();
    polyPressure.clearValues();
    systemCommon.clear();
    realtime.clear();
    sysEx.clear();
    resetLane(programChange);
    resetLane(afterTouch);
    resetLane(pitchBend);
}

} // namespace sp
