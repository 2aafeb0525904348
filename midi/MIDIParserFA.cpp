/*
 * Carries out the parser automaton's transitions: each input event sets the next state and, when a
 * byte completes a step, asks the delegate through _call what to do with it. No byte passes
 * through here; the delegate methods take no arguments. Status events for channel and system
 * common messages only move to the first data state. Data bytes walk a message from its first to
 * its last data state and back to idle. Realtime events only report and leave the state alone.
 */
#include "midi/MIDIParserFA.h"

namespace sp {

using State = MIDIParserFAState;
using Delegate = IMIDIParserFADelegate;

// Without a delegate the state changes still happen, but nothing is reported.
void MIDIParserFA::_call(void (Delegate::*request)()) {
    if (_delegate != nullptr)
        (_delegate->*request)();
}

// A status byte starts its message from any state: whatever was partial is abandoned.

void MIDIParserFA::NoteOn() {
    _state = State::NoteOnPitch;
}
void MIDIParserFA::NoteOff() {
    _state = State::NoteOffPitch;
}
void MIDIParserFA::PolyKeyPressure() {
    _state = State::PolyKeyPitch;
}
void MIDIParserFA::PitchBend() {
    _state = State::PitchBendByte1;
}
void MIDIParserFA::ProgramChange() {
    _state = State::ProgramChangeValue;
}
void MIDIParserFA::ControlChange() {
    _state = State::CCNumber;
}
void MIDIParserFA::AfterTouch() {
    _state = State::AfterTouchValue;
}
void MIDIParserFA::MTCQuarterFrame() {
    _state = State::MTCQuarterFrameValue;
}
void MIDIParserFA::SongPositionPointer() {
    _state = State::SongPositionPointerLSB;
}
void MIDIParserFA::SongSelect() {
    _state = State::SongSelectValue;
}

// The clear comes before any data byte, since SysExData afterwards only appends.
void MIDIParserFA::SysExStart() {
    _state = State::SysExData;
    _call(&Delegate::SysExClear);
}

// A one-byte message goes idle and reports at once, abandoning any partial message.
void MIDIParserFA::TuneRequest() {
    _state = State::IdleState;
    _call(&Delegate::CallTuneRequest);
}

void MIDIParserFA::SysExEnd() {
    // Tested before the reset: F0 01 F7 reports SysExDone, while 90 3C F7 silently drops the half
    // note on.
    const bool open = _state == State::SysExData;
    _state = State::IdleState;
    if (open)
        _call(&Delegate::SysExDone);
}

// Proceeds in two stages: states that expect another byte store it and advance; otherwise the byte
// ends its message. For 90 3C 64: NoteOn enters NoteOnPitch, 3C stores the pitch and enters
// NoteOnVelocity, and 64 goes idle and stores the velocity.
void MIDIParserFA::MIDIValue() {
    switch (_state) {
    // The state stays, so any number of data bytes append.
    case State::SysExData:
        _call(&Delegate::SysExAppendValue);
        return;
    case State::NoteOnPitch:
        _state = State::NoteOnVelocity;
        _call(&Delegate::StoreNoteOnPitch);
        return;
    case State::NoteOffPitch:
        _state = State::NoteOffVelocity;
        _call(&Delegate::StoreNoteOffPitch);
        return;
    case State::PolyKeyPitch:
        _state = State::PolyKeyValue;
        _call(&Delegate::StorePolyKeyPitch);
        return;
    case State::PitchBendByte1:
        _state = State::PitchBendByte2;
        _call(&Delegate::StorePitchBendByte1);
        return;
    case State::CCNumber:
        _state = State::CCValue;
        _call(&Delegate::StoreCCNumber);
        return;
    case State::SongPositionPointerLSB:
        _state = State::SongPositionPointerMSB;
        _call(&Delegate::StoreSongPositionPointerLSB);
        return;
    default:
        break;
    }

    // The last byte of a message: back to idle before the report, so the automaton is
    // consistent while its delegate runs.
    void (Delegate::*request)() = nullptr;
    switch (_state) {
    case State::ProgramChangeValue:
        request = &Delegate::StoreProgramChange;
        break;
    case State::AfterTouchValue:
        request = &Delegate::StoreAfterTouch;
        break;
    case State::NoteOnVelocity:
        request = &Delegate::StoreNoteOnVelocity;
        break;
    case State::NoteOffVelocity:
        request = &Delegate::StoreNoteOffVelocity;
        break;
    case State::PolyKeyValue:
        request = &Delegate::StorePolyKeyValue;
        break;
    case State::PitchBendByte2:
        request = &Delegate::StorePitchBendByte2;
        break;
    case State::CCValue:
        request = &Delegate::StoreCCValue;
        break;
    case State::MTCQuarterFrameValue:
        request = &Delegate::StoreMTCQuarterFrame;
        break;
    case State::SongPositionPointerMSB:
        request = &Delegate::StoreSongPositionPointerMSB;
        break;
    case State::SongSelectValue:
        request = &Delegate::StoreSongSelect;
        break;
    default:
        break; // idle: a stray data byte (running status is not supported) is dropped
    }
    _state = State::IdleState;
    // The request is null in idle and ErrorState, so nothing is called there.
    if (request != nullptr)
        _call(request);
}

// Realtime bytes may fall anywhere, even inside a message, which then goes on.

void MIDIParserFA::RealtimeTimingClock() {
    // For 90 F8 3C 64 the clock is reported and the note on still completes.
    _call(&Delegate::CallRealtimeTimingClock);
}
void MIDIParserFA::RealtimeStart() {
    _call(&Delegate::CallRealtimeStart);
}
void MIDIParserFA::RealtimeContinue() {
    _call(&Delegate::CallRealtimeContinue);
}
void MIDIParserFA::RealtimeStop() {
    _call(&Delegate::CallRealtimeStop);
}
void MIDIParserFA::RealtimeActiveSensing() {
    _call(&Delegate::CallRealtimeActiveSensing);
}
void MIDIParserFA::RealtimeSystemReset() {
    _call(&Delegate::CallRealtimeSystemReset);
}

} // namespace sp
