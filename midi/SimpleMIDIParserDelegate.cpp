/*
 * Turns the parser's typed callbacks into a few broader ones. Each channel, system common or
 * realtime callback wraps its message in the matching variant and forwards it to a virtual receive
 * method. SysEx bytes collect in _sysEx from start to end, and the end hands over the whole
 * payload.
 */
#include "midi/SimpleMIDIParserDelegate.h"

namespace sp {

// Variant::set zeroes the storage the value does not cover.

template <typename T>
void SimpleMIDIParserDelegate::_discrete(const T& message) {
    receiveDiscreteMessage(DiscreteMessageVariant::Of(message));
}

template <typename T>
void SimpleMIDIParserDelegate::_systemCommon(const T& message) {
    receiveSystemCommonMessage(SystemCommonMessageVariant::Of(message));
}

template <typename T>
void SimpleMIDIParserDelegate::_realtime(const T& message) {
    receiveRealtimeMessage(RealtimeMessageVariant::Of(message));
}

void SimpleMIDIParserDelegate::receiveNoteOn(const NoteOn& message) {
    _discrete(message);
}
void SimpleMIDIParserDelegate::receiveNoteOff(const NoteOff& message) {
    _discrete(message);
}
void SimpleMIDIParserDelegate::receiveControlChange(const ControlChange& message) {
    _discrete(message);
}
void SimpleMIDIParserDelegate::receivePitchBend(const PitchBend& message) {
    _discrete(message);
}
void SimpleMIDIParserDelegate::receivePolyAftertouch(const PolyAftertouch& message) {
    _discrete(message);
}
void SimpleMIDIParserDelegate::receiveProgramChange(const ProgramChange& message) {
    _discrete(message);
}
void SimpleMIDIParserDelegate::receiveAfterTouch(const AfterTouch& message) {
    _discrete(message);
}

void SimpleMIDIParserDelegate::receiveMTCQuarterFrame(const MTCQuarterFrame& message) {
    _systemCommon(message);
}
void SimpleMIDIParserDelegate::receiveSongPositionPointer(const SongPositionPointer& message) {
    _systemCommon(message);
}
void SimpleMIDIParserDelegate::receiveSongSelect(const SongSelect& message) {
    _systemCommon(message);
}
void SimpleMIDIParserDelegate::receiveTuneRequest() {
    // Messages without data are built empty and wrapped like the others.
    _systemCommon(TuneRequest{});
}

void SimpleMIDIParserDelegate::receiveRealtimeTimingClock() {
    _realtime(RealtimeTimingClock{});
}
void SimpleMIDIParserDelegate::receiveRealtimeStart() {
    _realtime(RealtimeStart{});
}
void SimpleMIDIParserDelegate::receiveRealtimeContinue() {
    _realtime(RealtimeContinue{});
}
void SimpleMIDIParserDelegate::receiveRealtimeStop() {
    _realtime(RealtimeStop{});
}
void SimpleMIDIParserDelegate::receiveRealtimeActiveSensing() {
    _realtime(RealtimeActiveSensing{});
}
void SimpleMIDIParserDelegate::receiveRealtimeReset() {
    _realtime(RealtimeReset{});
}

void SimpleMIDIParserDelegate::receiveSysExStart() {
    // clear keeps the capacity grown by earlier payloads; the reserve allocates only while
    // capacity is under 8.
    _sysEx.clear();
    _sysEx.reserve(8);
}

void SimpleMIDIParserDelegate::receiveSysExByte(const unsigned char& byte) {
    _sysEx.push_back(byte);
}

void SimpleMIDIParserDelegate::receiveSysExEnd() {
    // The payload is passed by reference and is cleared by the next SysEx start, so a receiver
    // must copy it to keep it.
    receiveRawSysExMessage(_sysEx);
}

} // namespace sp
