#include "plugin/FlushMIDIController.h"

#include "midi/StreamConvert.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace sp {

FlushMIDIController::FlushMIDIController(MIDIElementStreamAdapter& adapter, FlushFunction function)
    : streamAdapter(adapter), flushFunction(std::move(function)) {}

void FlushMIDIController::flushBlockFromItsStart(const MIDI::LiveStream& pairedBlock) {
    std::vector<MIDI::ContinuousElement> ended =
        streamAdapter.getStreamIO().getMapper().flushToContinuousStream(flushTime, 0, true);
    for (const MIDI::MixedElement& element : pairedBlock) {
        MIDI::ContinuousElement note;
        if (!MIDI::ConvertElement(note, element))
            continue;
        const auto held = static_cast<std::int32_t>(static_cast<std::uint32_t>(flushTime.sampleIndex) -
                                                    static_cast<std::uint32_t>(note.time.sampleIndex));
        // Struck later: the capture never had it. One struck at flushTime may be a call of no
        // samples' that the capture holds; the capture pairs an end only with a note it holds.
        if (held < 0)
            continue;
        if (note.length > held) {
            FullNote closed = note.message.get<FullNote>();
            closed.releaseVelocity = FullNote::noReleaseVelocity;
            note.message.set(closed);
            note.length = held;
        }
        ended.push_back(note);
    }
    MIDI::LiveStream closed;
    StreamConvert::MergeLive(closed, {}, {}, ended);
    flushFunction(closed);
}

void FlushMIDIController::flushStruckBefore() {
    const MIDI::LiveStream closed =
        streamAdapter.getStreamIO().getMapper().flushStruckBeforeToLiveStream(flushTime, 0, true);
    flushFunction(closed);
}

} // namespace sp
