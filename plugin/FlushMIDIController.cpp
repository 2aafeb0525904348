#include "plugin/FlushMIDIController.h"

#include <utility>

namespace sp {

FlushMIDIController::FlushMIDIController(MIDIElementStreamAdapter& adapter, FlushFunction function)
    : streamAdapter(adapter), flushFunction(std::move(function)) {}

void FlushMIDIController::flush() {
    const MIDI::LiveStream closed =
        streamAdapter.getStreamIO().getMapper().flushToLiveStream(flushTime, 0, true);
    flushFunction(closed);
}

void FlushMIDIController::flushStruckBefore() {
    const MIDI::LiveStream closed =
        streamAdapter.getStreamIO().getMapper().flushStruckBeforeToLiveStream(flushTime, 0, true);
    flushFunction(closed);
}

} // namespace sp
