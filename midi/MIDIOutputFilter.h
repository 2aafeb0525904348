#pragma once

#include "midi/MessageFilters.h"
#include "midi/Streams.h"

namespace sp {

/// A stage of the MIDI road whose output is its input less what a filter holds back.
/// A stream adapter around such a stage sends on the input's own messages that pass,
/// with their bytes, at their times and in their order, instead of regenerating the
/// stage's result, so that nothing downstream hears the block reordered by the note
/// pairing (a program change after a note-on on one sample stays after it).
class IMIDIOutputFilter {
public:
    virtual ~IMIDIOutputFilter() = default;

    /// The filter for the block the stage has just processed; asked once per block.
    virtual FilterData outputFilter() const = 0;

    /// Runs the stage over the block for its effects alone, its output left unmade since the
    /// adapter does not read it; false when the stage has no such way, and the adapter then
    /// runs it whole.
    virtual bool processWithoutOutput(const MIDI::AllMessageTuple& block) const {
        (void)block;
        return false;
    }
};

} // namespace sp
