#pragma once

#include "midi/ElementBuffer.h"

#include <cstdint>

namespace testsupport {

/// Ten seconds at 48000 Hz: a note of half a second at 1 s, a controller at 2 s, a note
/// still sounding at 3 s and a clock, which no file takes.
inline sp::ElementBuffer::TimeOrderedCopy KnownDragOutCapture() {
    using namespace sp;
    using namespace sp::MIDI;
    const auto at = [](const auto& message, std::int32_t time, std::int32_t length = -1) {
        return MixedElement{AnyMessageVariant::Of(message), {time}, length, 0};
    };
    sp::ElementBuffer::TimeOrderedCopy copy;
    copy.lengthInSamples = 480000;
    copy.stream.filteredStream = {at(FullNote(1, 60, 100, 64), 48000, 24000),
                                  at(ControlChange(1, 7, 90), 96000)};
    copy.stream.activeNotes = {{NoteOn(1, 64, 80), {144000}, 0}};
    copy.other.realtime = {{RealtimeMessageVariant::Of(RealtimeTimingClock{}), {1000}, 0}};
    return copy;
}

} // namespace testsupport
