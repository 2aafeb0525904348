#pragma once

#include "midi/MIDIClassVariant.h"
#include "midi/MIDIMessages.h"

// The two sides of the byte layer: a byte sink, and the receiver of parsed messages.

namespace sp {

namespace MIDI {
struct LiveStream;
}

/// A sink for the bytes of MIDI messages; a generator writes into one.
class IMIDIGeneratorDelegate {
public:
    virtual ~IMIDIGeneratorDelegate() = default;

    virtual void receiveByte(const unsigned char& byte) = 0;
    /// Marks the end of one message.
    virtual void receiveByteFlush() {}
};

/// What a parser reports, one call per message (SysEx byte by byte, and again as a
/// whole through receiveRawSysExMessage where a delegate collects it).
class IMIDIParserDelegate {
public:
    virtual ~IMIDIParserDelegate() = default;

    virtual void receiveNoteOn(const NoteOn& message) = 0;
    virtual void receiveNoteOff(const NoteOff& message) = 0;
    virtual void receiveControlChange(const ControlChange& message) = 0;
    virtual void receivePitchBend(const PitchBend& message) = 0;
    virtual void receivePolyAftertouch(const PolyAftertouch& message) = 0;
    virtual void receiveProgramChange(const ProgramChange& message) = 0;
    virtual void receiveAfterTouch(const AfterTouch& message) = 0;
    virtual void receiveMTCQuarterFrame(const MTCQuarterFrame& message) = 0;
    virtual void receiveSongPositionPointer(const SongPositionPointer& message) = 0;
    virtual void receiveSongSelect(const SongSelect& message) = 0;
    virtual void receiveTuneRequest() = 0;
    virtual void receiveRealtimeTimingClock() = 0;
    virtual void receiveRealtimeStart() = 0;
    virtual void receiveRealtimeContinue() = 0;
    virtual void receiveRealtimeStop() = 0;
    virtual void receiveRealtimeActiveSensing() = 0;
    virtual void receiveRealtimeReset() = 0;
    virtual void receiveSysExStart() = 0;
    virtual void receiveSysExByte(const unsigned char& byte) = 0;
    virtual void receiveSysExEnd() = 0;
    virtual void receiveDiscreteMessage(const DiscreteMessageVariant& message) = 0;
    virtual void receiveSystemCommonMessage(const SystemCommonMessageVariant& message) = 0;
    virtual void receiveRealtimeMessage(const RealtimeMessageVariant& message) = 0;
    virtual void receiveRawSysExMessage(const RawSysExMessage& message) = 0;
    virtual void parseBuffer(const MIDI::LiveStream& /*stream*/) {}
};

} // namespace sp
