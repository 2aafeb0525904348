#pragma once

#include "core/Notification.h"
#include "midi/MIDIElementStreamAdapter.h"
#include "midi/Streams.h"
#include "midi/TimeValues.h"

#include <functional>

namespace sp {

/// Ends the notes still sounding in the incoming stream (the note pairing of the stream
/// adapter's converter) and hands them, as whole notes, to the flush function.
class FlushMIDIController {
public:
    using FlushFunction = std::function<void(const MIDI::LiveStream&)>;

    FlushMIDIController(MIDIElementStreamAdapter& adapter, FlushFunction function);
    FlushMIDIController(const FlushMIDIController&) = delete;
    FlushMIDIController& operator=(const FlushMIDIController&) = delete;

    /// Audio thread. Ends every sounding note struck before flushTime at flushTime, release
    /// velocity 0 and no velocity, then calls the flush function with them (also when there are
    /// none); those struck at it or later keep sounding.
    void flushStruckBefore();
    /// flushStruckBefore where the block in hand, paired already, stops being recorded at flushTime: the
    /// notes its releases ended that were struck before flushTime, or at it by a call of no samples,
    /// were still sounding there, so they end there too, as the waiting ones do.
    void flushBlockFromItsStart(const MIDI::LiveStream& pairedBlock);

    MIDIElementStreamAdapter& streamAdapter;
    /// Where flushed notes end, on the incoming stream's scale: the owner keeps it at the
    /// start of the block being processed.
    TimeValueSampleIndex flushTime{0};
    FlushFunction flushFunction;
    BasicSelector update_Input;
    BasicSelector update_Output;
};

} // namespace sp
