#pragma once

#include <cstdint>

// The automaton behind the MIDI byte parser: it only tracks where in a message the
// parser stands and tells its delegate what to do with the current byte.

namespace sp {

enum class MIDIParserFAState : std::uint32_t {
    /// Kept for the numbering; the automaton never enters it and treats it as idle.
    ErrorState = 0,
    IdleState = 1,
    SysExData = 2,
    NoteOnPitch = 3,
    NoteOffPitch = 4,
    PolyKeyPitch = 5,
    PitchBendByte1 = 6,
    CCNumber = 7,
    ProgramChangeValue = 8,
    AfterTouchValue = 9,
    NoteOnVelocity = 10,
    NoteOffVelocity = 11,
    PolyKeyValue = 12,
    PitchBendByte2 = 13,
    CCValue = 14,
    MTCQuarterFrameValue = 15,
    SongPositionPointerLSB = 16,
    SongPositionPointerMSB = 17,
    SongSelectValue = 18,
};

/// The automaton's input events, one per kind of byte.
class IMIDIParserFA {
public:
    virtual ~IMIDIParserFA() = default;

    virtual void NoteOn() = 0;
    virtual void NoteOff() = 0;
    virtual void PolyKeyPressure() = 0;
    virtual void PitchBend() = 0;
    virtual void ProgramChange() = 0;
    virtual void ControlChange() = 0;
    virtual void AfterTouch() = 0;
    virtual void SysExStart() = 0;
    virtual void MIDIValue() = 0;
    virtual void SysExEnd() = 0;
    virtual void MTCQuarterFrame() = 0;
    virtual void SongPositionPointer() = 0;
    virtual void SongSelect() = 0;
    virtual void TuneRequest() = 0;
    virtual void RealtimeTimingClock() = 0;
    virtual void RealtimeStart() = 0;
    virtual void RealtimeContinue() = 0;
    virtual void RealtimeStop() = 0;
    virtual void RealtimeActiveSensing() = 0;
    virtual void RealtimeSystemReset() = 0;
};

/// What the automaton asks of the parser for the current byte.
class IMIDIParserFADelegate {
public:
    virtual ~IMIDIParserFADelegate() = default;

    virtual void SysExClear() = 0;
    virtual void SysExAppendValue() = 0;
    virtual void SysExDone() = 0;
    virtual void StoreNoteOnPitch() = 0;
    virtual void StoreNoteOffPitch() = 0;
    virtual void StorePolyKeyPitch() = 0;
    virtual void StorePitchBendByte1() = 0;
    virtual void StoreCCNumber() = 0;
    virtual void StoreProgramChange() = 0;
    virtual void StoreAfterTouch() = 0;
    virtual void StoreNoteOnVelocity() = 0;
    virtual void StoreNoteOffVelocity() = 0;
    virtual void StorePolyKeyValue() = 0;
    virtual void StorePitchBendByte2() = 0;
    virtual void StoreCCValue() = 0;
    virtual void StoreMTCQuarterFrame() = 0;
    virtual void StoreSongPositionPointerLSB() = 0;
    virtual void StoreSongPositionPointerMSB() = 0;
    virtual void StoreSongSelect() = 0;
    virtual void CallTuneRequest() = 0;
    virtual void CallRealtimeTimingClock() = 0;
    virtual void CallRealtimeStart() = 0;
    virtual void CallRealtimeContinue() = 0;
    virtual void CallRealtimeStop() = 0;
    virtual void CallRealtimeActiveSensing() = 0;
    virtual void CallRealtimeSystemReset() = 0;
};

/// Complete messages only, no running status. It never gets stuck: a status byte
/// abandons any partial message and starts its own, a data byte that no message is
/// waiting for and an end of SysEx outside a SysEx are dropped (the latter also
/// abandons a partial channel or system common message), and realtime bytes are
/// reported wherever they fall without disturbing the message around them.
class MIDIParserFA final : public IMIDIParserFA {
public:
    MIDIParserFA() = default;

    /// The delegate is not owned; without one the automaton only changes state.
    void setDelegate(IMIDIParserFADelegate* delegate) { _delegate = delegate; }

    MIDIParserFAState getState() const { return _state; }
    void reset() { _state = MIDIParserFAState::IdleState; }
    void _changeState(MIDIParserFAState state) { _state = state; }

    void NoteOn() override;
    void NoteOff() override;
    void PolyKeyPressure() override;
    void PitchBend() override;
    void ProgramChange() override;
    void ControlChange() override;
    void AfterTouch() override;
    void SysExStart() override;
    void MIDIValue() override;
    void SysExEnd() override;
    void MTCQuarterFrame() override;
    void SongPositionPointer() override;
    void SongSelect() override;
    void TuneRequest() override;
    void RealtimeTimingClock() override;
    void RealtimeStart() override;
    void RealtimeContinue() override;
    void RealtimeStop() override;
    void RealtimeActiveSensing() override;
    void RealtimeSystemReset() override;

private:
    /// Calls the delegate's member when there is a delegate.
    void _call(void (IMIDIParserFADelegate::*request)());

    MIDIParserFAState _state = MIDIParserFAState::IdleState;
    IMIDIParserFADelegate* _delegate = nullptr;
};

} // namespace sp
