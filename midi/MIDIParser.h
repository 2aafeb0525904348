#pragma once

#include "midi/MIDIDelegates.h"
#include "midi/MIDIMessages.h"
#include "midi/MIDIParserFA.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sp {

namespace MIDI {
struct RawDataElement;
}

/// Turns MIDI bytes into message reports to its delegate, synchronously and in byte
/// order. It is also a byte sink, so a generator can write straight into it.
///
/// Partial messages persist between calls: a message may span two raw elements.
class MIDIParser : private IMIDIParserFADelegate, public IMIDIGeneratorDelegate {
public:
    MIDIParser();
    /// A fresh parser: idle, no delegate.
    MIDIParser(const MIDIParser& other);
    /// A fresh parser that takes over the other's delegate.
    MIDIParser(MIDIParser&& other) noexcept;
    /// Both assignments take over the delegate only; state and partial values stay.
    MIDIParser& operator=(const MIDIParser& other);
    MIDIParser& operator=(MIDIParser&& other) noexcept;
    ~MIDIParser() override = default;

    /// Not owned.
    void setDelegate(IMIDIParserDelegate& delegate) { _delegate = &delegate; }

    MIDIParserFAState getState() const { return _automaton.getState(); }

    /// One parsing step.
    void receiveByte(const unsigned char& byte) override;
    /// What receiveByte reports for each of the bytes in turn; a whole channel message (its
    /// status and data bytes, nothing else) in one step, since the automaton ends idle after
    /// it from whatever state it was in.
    void receiveBytes(const std::uint8_t* bytes, std::size_t count);

    /// Feeds every byte, then flushes. The count is not used.
    void parseBuffer(const MIDIRawData& bytes, const unsigned long& count);
    /// Feeds the bytes of each element, flushing after each. Times and ports are not
    /// seen here.
    void parseBuffer(const std::vector<MIDI::RawDataElement>& elements);

private:
    void SysExClear() override;
    void SysExAppendValue() override;
    void SysExDone() override;
    void StoreNoteOnPitch() override;
    void StoreNoteOffPitch() override;
    void StorePolyKeyPitch() override;
    void StorePitchBendByte1() override;
    void StoreCCNumber() override;
    void StoreProgramChange() override;
    void StoreAfterTouch() override;
    void StoreNoteOnVelocity() override;
    void StoreNoteOffVelocity() override;
    void StorePolyKeyValue() override;
    void StorePitchBendByte2() override;
    void StoreCCValue() override;
    void StoreMTCQuarterFrame() override;
    void StoreSongPositionPointerLSB() override;
    void StoreSongPositionPointerMSB() override;
    void StoreSongSelect() override;
    void CallTuneRequest() override;
    void CallRealtimeTimingClock() override;
    void CallRealtimeStart() override;
    void CallRealtimeContinue() override;
    void CallRealtimeStop() override;
    void CallRealtimeActiveSensing() override;
    void CallRealtimeSystemReset() override;

    /// A status byte of a channel message: remembers it and its channel.
    void _channelStatus(unsigned char byte) {
        _currentByte = byte;
        _currentChannel = static_cast<std::uint8_t>((byte & 0x0Fu) + 1u);
    }
    /// Reports the whole channel message and returns true; false, having done nothing, for
    /// anything else or without a delegate.
    bool _wholeChannelMessage(const std::uint8_t* bytes, std::size_t count);
    /// Calls the delegate's receiver when there is a delegate.
    void _report(void (IMIDIParserDelegate::*receive)());

    MIDIParserFA _automaton;
    IMIDIParserDelegate* _delegate = nullptr;
    std::uint8_t _currentByte = 0;
    std::uint8_t _currentChannel = 0;
    NoteOn _noteOn{1, 0, 0};
    NoteOff _noteOff;
    ControlChange _controlChange{1, 0, 0};
    std::uint8_t _pitchBendLSB = 0;
    PitchBend _pitchBend{1, 0};
    ProgramChange _programChange{1, 0};
    PolyAftertouch _polyAftertouch{1, 0, 0};
    AfterTouch _afterTouch{1, 0};
    std::uint8_t _songPositionLSB = 0;
};

} // namespace sp
