/*
 * Turns message records back into MIDI bytes for a byte-sink delegate. Each channel, system common
 * or realtime message goes out as one receiveByte call per byte, then one receiveByteFlush. SysEx
 * given piece by piece flushes only at its end. The variant receivers dispatch on the held tag to
 * the same per-kind methods, and SimpleMIDIGeneratorDelegate gathers the bytes between flushes and
 * passes each group on as one raw message. A channel outside 1 to 16 yields status 0, which the
 * two- and three-byte writers drop before any byte is sent.
 */
#include "midi/MIDIGenerator.h"

namespace sp {

namespace {

// Drops the top bit so the value stays a data byte: 200 (0xC8) becomes 72 (0x48), and the shifted
// halves of 14-bit values are cut the same way.
constexpr unsigned char data7(unsigned value) {
    return static_cast<unsigned char>(value & 0x7Fu);
}

} // namespace

// Channels count from 1 while the status nibble counts from 0, so note-on on channel 10 gives 0x90
// | 9 = 0x99. Zero serves as the reject mark because no channel status byte is 0.
unsigned char MIDIGenerator::_channelStatus(unsigned char kind, unsigned char channel) {
    if (channel < 1 || channel > 16)
        return 0;
    return static_cast<unsigned char>(kind | (channel - 1));
}

// Used only for the fixed system status bytes below, so it has no zero check like the longer
// forms.
void MIDIGenerator::_message(unsigned char status) {
    if (_delegate == nullptr)
        return;
    _delegate->receiveByte(status);
    _delegate->receiveByteFlush();
}

void MIDIGenerator::_message(unsigned char status, unsigned char data1) {
    if (_delegate == nullptr || status == 0)
        return;
    _delegate->receiveByte(status);
    _delegate->receiveByte(data1);
    _delegate->receiveByteFlush();
}

// Sends nothing at all when the status is 0, not even the flush, so a rejected channel leaves the
// sink untouched.
void MIDIGenerator::_message(unsigned char status, unsigned char data1, unsigned char data2) {
    if (_delegate == nullptr || status == 0)
        return;
    _delegate->receiveByte(status);
    _delegate->receiveByte(data1);
    _delegate->receiveByte(data2);
    _delegate->receiveByteFlush();
}

void MIDIGenerator::receiveNoteOn(const NoteOn& m) {
    _message(_channelStatus(0x90, m.channel), data7(m.pitch), data7(m.velocity));
}

void MIDIGenerator::receiveNoteOff(const NoteOff& m) {
    // A note-off without velocity takes the note-on form with velocity 0, and any stored velocity
    // is ignored then.
    if (m.noVelocity != 0)
        _message(_channelStatus(0x90, m.channel), data7(m.pitch), 0);
    else
        _message(_channelStatus(0x80, m.channel), data7(m.pitch), data7(m.velocity));
}

void MIDIGenerator::receiveControlChange(const ControlChange& m) {
    _message(_channelStatus(0xB0, m.channel), data7(m.number), data7(m.value));
}

void MIDIGenerator::receivePitchBend(const PitchBend& m) {
    // Splits the 14-bit value with the low 7 bits first: 8192 gives 0x00 then 0x40.
    _message(_channelStatus(0xE0, m.channel), data7(m.value), data7(m.value >> 7u));
}

void MIDIGenerator::receivePolyAftertouch(const PolyAftertouch& m) {
    _message(_channelStatus(0xA0, m.channel), data7(m.pitch), data7(m.value));
}

void MIDIGenerator::receiveProgramChange(const ProgramChange& m) {
    _message(_channelStatus(0xC0, m.channel), data7(m.program));
}

void MIDIGenerator::receiveAfterTouch(const AfterTouch& m) {
    _message(_channelStatus(0xD0, m.channel), data7(m.value));
}

void MIDIGenerator::receiveMTCQuarterFrame(const MTCQuarterFrame& m) {
    _message(selMIDITimeCodeQuarterFrame, data7(m.value));
}

void MIDIGenerator::receiveSongPositionPointer(const SongPositionPointer& m) {
    _message(selSongPositionPointer, data7(m.value), data7(m.value >> 7u));
}

void MIDIGenerator::receiveSongSelect(const SongSelect& m) {
    _message(selSongSelect, data7(m.value));
}

void MIDIGenerator::receiveTuneRequest() {
    _message(selTuneRequest);
}
void MIDIGenerator::receiveRealtimeTimingClock() {
    _message(selRealtimeTimingClock);
}
void MIDIGenerator::receiveRealtimeStart() {
    _message(selRealtimeStart);
}
void MIDIGenerator::receiveRealtimeContinue() {
    _message(selRealtimeContinue);
}
void MIDIGenerator::receiveRealtimeStop() {
    _message(selRealtimeStop);
}
void MIDIGenerator::receiveRealtimeActiveSensing() {
    _message(selRealtimeActiveSensing);
}
void MIDIGenerator::receiveRealtimeReset() {
    _message(selRealtimeSystemReset);
}

// Opens a SysEx without flushing. receiveSysExByte adds bytes and receiveSysExEnd writes F7 and
// flushes, so the sink gets the whole message as one group.
void MIDIGenerator::receiveSysExStart() {
    if (_delegate != nullptr)
        _delegate->receiveByte(selSysExStartByte);
}

// Payload bytes pass unmasked, unlike channel data.
void MIDIGenerator::receiveSysExByte(const unsigned char& byte) {
    if (_delegate != nullptr)
        _delegate->receiveByte(byte);
}

void MIDIGenerator::receiveSysExEnd() {
    _message(selSysExEndByte);
}

void MIDIGenerator::receiveDiscreteMessage(const DiscreteMessageVariant& v) {
    switch (v.tag) {
    case MIDITypeIDOf<NoteOn>:
        receiveNoteOn(v.get<NoteOn>());
        return;
    case MIDITypeIDOf<NoteOff>:
        receiveNoteOff(v.get<NoteOff>());
        return;
    case MIDITypeIDOf<ControlChange>:
        receiveControlChange(v.get<ControlChange>());
        return;
    case MIDITypeIDOf<ProgramChange>:
        receiveProgramChange(v.get<ProgramChange>());
        return;
    case MIDITypeIDOf<PitchBend>:
        receivePitchBend(v.get<PitchBend>());
        return;
    case MIDITypeIDOf<PolyAftertouch>:
        receivePolyAftertouch(v.get<PolyAftertouch>());
        return;
    case MIDITypeIDOf<AfterTouch>:
        receiveAfterTouch(v.get<AfterTouch>());
        return;
    // Tags outside the kinds listed above are dropped.
    default:
        return;
    }
}

void MIDIGenerator::receiveSystemCommonMessage(const SystemCommonMessageVariant& v) {
    switch (v.tag) {
    case MIDITypeIDOf<MTCQuarterFrame>:
        receiveMTCQuarterFrame(v.get<MTCQuarterFrame>());
        return;
    case MIDITypeIDOf<SongPositionPointer>:
        receiveSongPositionPointer(v.get<SongPositionPointer>());
        return;
    case MIDITypeIDOf<SongSelect>:
        receiveSongSelect(v.get<SongSelect>());
        return;
    case MIDITypeIDOf<TuneRequest>:
        receiveTuneRequest();
        return;
    default:
        return;
    }
}

void MIDIGenerator::receiveRealtimeMessage(const RealtimeMessageVariant& v) {
    switch (v.tag) {
    case MIDITypeIDOf<RealtimeTimingClock>:
        receiveRealtimeTimingClock();
        return;
    case MIDITypeIDOf<RealtimeStart>:
        receiveRealtimeStart();
        return;
    case MIDITypeIDOf<RealtimeContinue>:
        receiveRealtimeContinue();
        return;
    case MIDITypeIDOf<RealtimeStop>:
        receiveRealtimeStop();
        return;
    case MIDITypeIDOf<RealtimeActiveSensing>:
        receiveRealtimeActiveSensing();
        return;
    case MIDITypeIDOf<RealtimeReset>:
        receiveRealtimeReset();
        return;
    default:
        return;
    }
}

// Writes a whole stored SysEx as one group, adding F0 and F7 around the payload without masking
// its bytes.
void MIDIGenerator::receiveRawSysExMessage(const RawSysExMessage& message) {
    if (_delegate == nullptr)
        return;
    _delegate->receiveByte(selSysExStartByte);
    for (const unsigned char byte : message)
        _delegate->receiveByte(byte);
    _delegate->receiveByte(selSysExEndByte);
    _delegate->receiveByteFlush();
}

void SimpleMIDIGeneratorDelegate::receiveByte(const unsigned char& byte) {
    _bytes.push_back(byte);
}

// Clears only after the handover, so receiveRawData sees the full message and the next byte starts
// a fresh one.
void SimpleMIDIGeneratorDelegate::receiveByteFlush() {
    receiveRawData(_bytes);
    _bytes.clear();
}

} // namespace sp
