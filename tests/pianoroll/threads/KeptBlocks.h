#pragma once

#include "midi/ElementBuffer.h"
#include "pianoroll/PianoRollViewController.h"

#include <cstdint>

namespace pianorolltest {

/// Records empty blocks of the given length from start on until the blocks kept for a busy
/// capture are in, with the capture held ahead of its readers as the road holds it to catch up
/// before a save; returns where the next block starts. Left to take their chance, the blocks
/// would stay out for as long as a loaded machine stalls a reader holding the capture.
inline std::int32_t LetKeptBlocksIn(sp::PianoRollViewController& controller, sp::ElementBuffer& capture,
                                    std::int32_t start, std::int32_t length) {
    const sp::ElementBuffer::Hold hold = capture.holdAheadOfReaders();
    // Each block finds the capture its own and records a share of what was kept.
    while (controller.recorder.hasDeferred()) {
        controller.setTimeRange({start, length});
        controller.processConst(sp::MIDI::AllMessageTuple{});
        start += length;
    }
    return start;
}

} // namespace pianorolltest
