/*
 * Decodes a MIDI byte stream into message records for a parser delegate. receiveByte sorts each
 * byte into an automaton event, keeping data bytes in _currentByte. The automaton calls back the
 * Store and Call requests below, which fill the held records and report each one once its last
 * data byte arrives. receiveBytes first tries a direct path for one complete channel message and
 * otherwise feeds the bytes one at a time, while parseBuffer feeds whole buffers and flushes after
 * each.
 */
#include "midi/MIDIParser.h"

#include "midi/Elements.h"

namespace sp {

// The automaton keeps a pointer back to this parser, so every constructor binds it anew rather
// than taking another parser's binding.
MIDIParser::MIDIParser() {
    _automaton.setDelegate(this);
}

// A copy takes nothing from the other, not even its delegate.
MIDIParser::MIDIParser(const MIDIParser& /*other*/) : MIDIParser() {}

// A move takes only the delegate, and partial message state stays behind.
MIDIParser::MIDIParser(MIDIParser&& other) noexcept : MIDIParser() {
    _delegate = other._delegate;
}

// Assignment replaces only the delegate and keeps this parser's automaton state and stored values.
MIDIParser& MIDIParser::operator=(const MIDIParser& other) {
    _delegate = other._delegate;
    return *this;
}

MIDIParser& MIDIParser::operator=(MIDIParser&& other) noexcept {
    _delegate = other._delegate;
    return *this;
}

void MIDIParser::receiveByte(const unsigned char& byte) {
    // The data byte is stored first because the automaton's request for it reads _currentByte.
    if (byte < 0x80u) {
        _currentByte = byte;
        _automaton.MIDIValue();
        return;
    }
    if (byte < 0xF0u) {
        // Runs before the automaton event so that the requests the event leads to see this
        // status's channel.
        _channelStatus(byte);
        switch (byte & 0xF0u) {
        case 0x80u:
            _automaton.NoteOff();
            return;
        case 0x90u:
            _automaton.NoteOn();
            return;
        case 0xA0u:
            _automaton.PolyKeyPressure();
            return;
        case 0xB0u:
            _automaton.ControlChange();
            return;
        case 0xC0u:
            _automaton.ProgramChange();
            return;
        case 0xD0u:
            _automaton.AfterTouch();
            return;
        // Only 0xE0 to 0xEF reach here, which is pitch bend.
        default:
            _automaton.PitchBend();
            return;
        }
    }
    switch (byte) {
    case selSysExStartByte:
        _automaton.SysExStart();
        return;
    case selSysExEndByte:
        _automaton.SysExEnd();
        return;
    case selMIDITimeCodeQuarterFrame:
        _automaton.MTCQuarterFrame();
        return;
    case selSongPositionPointer:
        _automaton.SongPositionPointer();
        return;
    case selSongSelect:
        _automaton.SongSelect();
        return;
    case selTuneRequest:
        _automaton.TuneRequest();
        return;
    case selRealtimeTimingClock:
        _automaton.RealtimeTimingClock();
        return;
    case selRealtimeStart:
        _automaton.RealtimeStart();
        return;
    case selRealtimeContinue:
        _automaton.RealtimeContinue();
        return;
    case selRealtimeStop:
        _automaton.RealtimeStop();
        return;
    case selRealtimeActiveSensing:
        _automaton.RealtimeActiveSensing();
        return;
    case selRealtimeSystemReset:
        _automaton.RealtimeSystemReset();
        return;
    default:
        return; // F4, F5, F9 and FD are undefined and ignored
    }
}

// Inline: it is most of what a block of channel messages costs to parse.
inline bool MIDIParser::_wholeChannelMessage(const std::uint8_t* bytes, std::size_t count) {
    // Returns false without a delegate, so the byte path still moves the automaton through the
    // message.
    if (_delegate == nullptr || count < 2 || count > 3)
        return false;
    const std::uint8_t status = bytes[0];
    if (status < 0x80u || status >= 0xF0u)
        return false;
    const bool twoBytes = (status & 0xE0u) == 0xC0u; // program change, channel pressure
    // Rejects wrong lengths and any data byte with its top bit set, and those, like running
    // status, take the byte path. For example 0xC3 0x05 passes at count 2 and 0x93 0x3C 0x40 at
    // count 3.
    if (count != (twoBytes ? 2u : 3u) || ((bytes[1] | bytes[count - 1]) & 0x80u) != 0)
        return false;
    // Where its last byte leaves the automaton, with the values its steps store.
    _automaton.reset();
    _channelStatus(status);
    const std::uint8_t first = bytes[1];
    const std::uint8_t last = bytes[count - 1];
    _currentByte = last;
    switch (status & 0xF0u) {
    case 0x80u:
        _noteOff.pitch = first;
        _noteOff.channel = _currentChannel;
        _noteOff.velocity = last;
        _delegate->receiveNoteOff(_noteOff);
        break;
    // Velocity 0 stays a note-on here too, as on the byte path.
    case 0x90u:
        _noteOn.pitch = first;
        _noteOn.channel = _currentChannel;
        _noteOn.velocity = last;
        _delegate->receiveNoteOn(_noteOn);
        break;
    case 0xA0u:
        _polyAftertouch.pitch = first;
        _polyAftertouch.channel = _currentChannel;
        _polyAftertouch.value = last;
        _delegate->receivePolyAftertouch(_polyAftertouch);
        break;
    case 0xB0u:
        _controlChange.number = first;
        _controlChange.channel = _currentChannel;
        _controlChange.value = last;
        _delegate->receiveControlChange(_controlChange);
        break;
    case 0xC0u:
        // Built through the constructor as StoreProgramChange does, so both paths give equal
        // records.
        _programChange = ProgramChange(_currentChannel, first);
        _delegate->receiveProgramChange(_programChange);
        break;
    case 0xD0u:
        _afterTouch = AfterTouch(_currentChannel, first);
        _delegate->receiveAfterTouch(_afterTouch);
        break;
    default:
        _pitchBendLSB = first;
        _pitchBend.channel = _currentChannel;
        // The same 14-bit sum as StorePitchBendByte2, so 0x00 then 0x40 gives 8192, and
        // _pitchBendLSB is set as the byte path would leave it.
        _pitchBend.value = static_cast<std::uint16_t>(first + (last << 7));
        _delegate->receivePitchBend(_pitchBend);
        break;
    }
    return true;
}

namespace {

/// Byte by byte, out of line: the whole-message path of receiveBytes then keeps no registers
/// for it.
[[gnu::noinline]] void receiveEachByte(MIDIParser& parser, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        parser.receiveByte(bytes[i]);
}

} // namespace

// The direct path handles at most one whole channel message. Anything else, including SysEx and
// several messages in one call, goes byte by byte, and neither path flushes.
void MIDIParser::receiveBytes(const std::uint8_t* bytes, std::size_t count) {
    if (!_wholeChannelMessage(bytes, count))
        receiveEachByte(*this, bytes, count);
}

// The count argument is ignored: the whole buffer is parsed and one flush follows it.
void MIDIParser::parseBuffer(const MIDIRawData& bytes, const unsigned long& /*count*/) {
    for (const unsigned char byte : bytes)
        receiveByte(byte);
    receiveByteFlush();
}

// Flushes after each element so that every element is closed on its own.
void MIDIParser::parseBuffer(const std::vector<MIDI::RawDataElement>& elements) {
    for (const MIDI::RawDataElement& element : elements) {
        for (const unsigned char byte : element.rawData)
            receiveByte(byte);
        receiveByteFlush();
    }
}

// Requests of the automaton -----------------------------------------------------------------

void MIDIParser::_report(void (IMIDIParserDelegate::*receive)()) {
    // Reports through a member pointer so the argument-free requests share one delegate check.
    if (_delegate != nullptr)
        (_delegate->*receive)();
}

void MIDIParser::SysExClear() {
    _report(&IMIDIParserDelegate::receiveSysExStart);
}

void MIDIParser::SysExAppendValue() {
    if (_delegate != nullptr)
        _delegate->receiveSysExByte(_currentByte);
}

void MIDIParser::SysExDone() {
    _report(&IMIDIParserDelegate::receiveSysExEnd);
}

void MIDIParser::StoreNoteOnPitch() {
    _noteOn.pitch = _currentByte;
}

void MIDIParser::StoreNoteOnVelocity() {
    // Without a delegate nothing is reported, and the channel and velocity are not stored either.
    if (_delegate == nullptr)
        return;
    _noteOn.channel = _currentChannel;
    _noteOn.velocity = _currentByte; // velocity 0 stays a note-on
    _delegate->receiveNoteOn(_noteOn);
}

void MIDIParser::StoreNoteOffPitch() {
    _noteOff.pitch = _currentByte;
}

void MIDIParser::StoreNoteOffVelocity() {
    if (_delegate == nullptr)
        return;
    _noteOff.channel = _currentChannel;
    _noteOff.velocity = _currentByte;
    _delegate->receiveNoteOff(_noteOff);
}

void MIDIParser::StorePolyKeyPitch() {
    _polyAftertouch.pitch = _currentByte;
}

void MIDIParser::StorePolyKeyValue() {
    if (_delegate == nullptr)
        return;
    _polyAftertouch.channel = _currentChannel;
    _polyAftertouch.value = _currentByte;
    _delegate->receivePolyAftertouch(_polyAftertouch);
}

void MIDIParser::StoreCCNumber() {
    _controlChange.number = _currentByte;
}

void MIDIParser::StoreCCValue() {
    if (_delegate == nullptr)
        return;
    _controlChange.channel = _currentChannel;
    _controlChange.value = _currentByte;
    _delegate->receiveControlChange(_controlChange);
}

void MIDIParser::StorePitchBendByte1() {
    // Unlike the other kinds, the channel is stored at the first data byte, and the report waits
    // for the second.
    _pitchBendLSB = _currentByte;
    _pitchBend.channel = _currentChannel;
}

void MIDIParser::StorePitchBendByte2() {
    if (_delegate == nullptr)
        return;
    _pitchBend.value = static_cast<std::uint16_t>(_pitchBendLSB + (_currentByte << 7));
    _delegate->receivePitchBend(_pitchBend);
}

void MIDIParser::StoreProgramChange() {
    if (_delegate == nullptr)
        return;
    _programChange = ProgramChange(_currentChannel, _currentByte);
    _delegate->receiveProgramChange(_programChange);
}

void MIDIParser::StoreAfterTouch() {
    // Stored even without a delegate, unlike the other two-byte reports.
    _afterTouch = AfterTouch(_currentChannel, _currentByte);
    if (_delegate != nullptr)
        _delegate->receiveAfterTouch(_afterTouch);
}

void MIDIParser::StoreMTCQuarterFrame() {
    if (_delegate != nullptr)
        _delegate->receiveMTCQuarterFrame(MTCQuarterFrame{_currentByte});
}

void MIDIParser::StoreSongPositionPointerLSB() {
    _songPositionLSB = _currentByte;
}

// Combines the earlier LSB with this MSB, so LSB 0x10 and MSB 0x01 give 16 + 128 = 144.
void MIDIParser::StoreSongPositionPointerMSB() {
    if (_delegate != nullptr)
        _delegate->receiveSongPositionPointer(
            SongPositionPointer{static_cast<std::uint16_t>(_songPositionLSB + (_currentByte << 7))});
}

void MIDIParser::StoreSongSelect() {
    if (_delegate != nullptr)
        _delegate->receiveSongSelect(SongSelect{_currentByte});
}

void MIDIParser::CallTuneRequest() {
    _report(&IMIDIParserDelegate::receiveTuneRequest);
}
void MIDIParser::CallRealtimeTimingClock() {
    _report(&IMIDIParserDelegate::receiveRealtimeTimingClock);
}
void MIDIParser::CallRealtimeStart() {
    _report(&IMIDIParserDelegate::receiveRealtimeStart);
}
void MIDIParser::CallRealtimeContinue() {
    _report(&IMIDIParserDelegate::receiveRealtimeContinue);
}
void MIDIParser::CallRealtimeStop() {
    _report(&IMIDIParserDelegate::receiveRealtimeStop);
}
void MIDIParser::CallRealtimeActiveSensing() {
    _report(&IMIDIParserDelegate::receiveRealtimeActiveSensing);
}
void MIDIParser::CallRealtimeSystemReset() {
    _report(&IMIDIParserDelegate::receiveRealtimeReset);
}

} // namespace sp
