#pragma once

#include "midi/Streams.h"
#include "midi/TimeValues.h"
#include "pianoroll/PianoRollDisplayBuffer.h"

namespace sp {

/// Overwrites buffer with the picture of one time range of a time-ordered capture copy:
/// every note, lane value and system message whose time t lies in the range (t at or
/// after its start and before its end) at the fraction of the range where it lies.
/// A note still sounding runs past the right edge (length 1.1); a finished note of no
/// visible length gets 0.01. Each output keeps its input's order.
///
/// Times are compared with 32-bit wrap-around, so a range across the point where a
/// sample clock passes 2^31 keeps the times that follow its start. The buffer's storage
/// is reused, so a buffer filled again and again allocates only to grow.
void ConvertToPianoRollDisplayBuffer(PianoRollDisplayBuffer& buffer, const MIDI::LiveStreamTuple& stream,
                                     const TimeRangeSampleIndex& range, const TimeSetup& timeSetup,
                                     const MIDI::NonChannelMessageTuple& nonChannel);

} // namespace sp
