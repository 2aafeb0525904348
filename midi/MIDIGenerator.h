#pragma once

#include "midi/MIDIDelegates.h"
#include "midi/MIDIMessages.h"

#include <vector>

namespace sp {

/// The parser's mirror: writes the bytes of each message it receives into its byte
/// sink, then flushes once per message. Channel messages outside channels 1 to 16
/// write nothing, and every data byte is kept to 7 bits so that no value can turn
/// into a status byte on the wire.
class MIDIGenerator : public IMIDIParserDelegate {
public:
    /// Not owned; without a delegate nothing is written.
    void setDelegate(IMIDIGeneratorDelegate& delegate) { _delegate = &delegate; }

    void receiveNoteOn(const NoteOn& message) override;
    /// A note-off without velocity is written as a note-on with velocity 0.
    void receiveNoteOff(const NoteOff& message) override;
    void receiveControlChange(const ControlChange& message) override;
    void receivePitchBend(const PitchBend& message) override;
    void receivePolyAftertouch(const PolyAftertouch& message) override;
    void receiveProgramChange(const ProgramChange& message) override;
    void receiveAfterTouch(const AfterTouch& message) override;
    void receiveMTCQuarterFrame(const MTCQuarterFrame& message) override;
    void receiveSongPositionPointer(const SongPositionPointer& message) override;
    void receiveSongSelect(const SongSelect& message) override;
    void receiveTuneRequest() override;
    void receiveRealtimeTimingClock() override;
    void receiveRealtimeStart() override;
    void receiveRealtimeContinue() override;
    void receiveRealtimeStop() override;
    void receiveRealtimeActiveSensing() override;
    void receiveRealtimeReset() override;
    /// F0, without a flush: the message goes on with the following bytes.
    void receiveSysExStart() override;
    /// The byte as it is, without a flush.
    void receiveSysExByte(const unsigned char& byte) override;
    /// F7 and the flush.
    void receiveSysExEnd() override;
    /// Dispatches on the held kind; an empty variant writes nothing.
    void receiveDiscreteMessage(const DiscreteMessageVariant& message) override;
    void receiveSystemCommonMessage(const SystemCommonMessageVariant& message) override;
    void receiveRealtimeMessage(const RealtimeMessageVariant& message) override;
    /// F0, the payload as it is, F7.
    void receiveRawSysExMessage(const RawSysExMessage& message) override;

private:
    void _message(unsigned char status);
    void _message(unsigned char status, unsigned char data1);
    void _message(unsigned char status, unsigned char data1, unsigned char data2);
    /// The status byte of a channel message, or 0 when the channel is not 1 to 16.
    static unsigned char _channelStatus(unsigned char kind, unsigned char channel);

    IMIDIGeneratorDelegate* _delegate = nullptr;
};

/// Collects the bytes of each message and hands them over as one raw message.
class SimpleMIDIGeneratorDelegate : public IMIDIGeneratorDelegate {
public:
    void receiveByte(const unsigned char& byte) override;
    /// Hands over the collected bytes (even none), then starts a new message.
    void receiveByteFlush() override;

    virtual void receiveRawData(const MIDIRawData& bytes) = 0;

private:
    MIDIRawData _bytes;
};

} // namespace sp
