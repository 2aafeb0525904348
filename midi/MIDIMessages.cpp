/*
 * Converts SysEx payloads between the raw byte form and the four-byte header split, and decides
 * whether a byte run is exactly one MIDI message. It also copies note fields between note-on or
 * note-off records and full notes, with release velocity 255 standing for a note-off without
 * velocity.
 */
#include "midi/MIDIMessages.h"

#include <algorithm>

namespace sp {

UniversalSysExMessage FromRawSysExMessage(const RawSysExMessage& message) {
    UniversalSysExMessage result;
    // Shorter payloads return the default record, and exactly four bytes give the header with
    // empty data.
    if (message.size() < 4)
        return result;
    result.manufacturerId = message[0];
    result.deviceId = message[1];
    result.subId1 = message[2];
    result.subId2 = message[3];
    result.data.assign(message.begin() + 4, message.end());
    return result;
}

RawSysExMessage ToRawSysExMessage(const UniversalSysExMessage& message) {
    RawSysExMessage result;
    result.reserve(4 + message.data.size());
    result.push_back(message.manufacturerId);
    result.push_back(message.deviceId);
    result.push_back(message.subId1);
    result.push_back(message.subId2);
    result.insert(result.end(), message.data.begin(), message.data.end());
    return result;
}

bool IsCompleteMIDIMessage(const std::uint8_t* b, std::size_t count) {
    // The usual short messages are decided without a loop.
    if (count == 0)
        return false;
    const std::uint8_t status = b[0];
    if (status < 0x80 || status == 0xFF || status == 0xF7)
        return false;
    // F0 F7 with no payload counts as complete, and every byte between the markers must be below
    // 0x80.
    if (status == 0xF0)
        return count >= 2 && b[count - 1] == 0xF7 &&
               std::all_of(b + 1, b + count - 1, [](std::uint8_t d) { return d < 0x80; });
    // Data byte counts: 80-BF, E0-EF and F2 take two; C0-DF, F1 and F3 take one; the remaining
    // system bytes stand alone. So 0xC5 0x10 is complete at count 2.
    std::size_t size = 1;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2)
        size = 3;
    else if (status < 0xE0 || status == 0xF1 || status == 0xF3)
        size = 2;
    if (count != size)
        return false;
    // For two-byte kinds b[1] is tested twice, while one test covers both data bytes of three-byte
    // kinds.
    return size == 1 || ((b[1] | b[size - 1]) & 0x80) == 0;
}

void ConvertNoteMessage(NoteOn& target, const FullNote& source) {
    target.channel = source.channel;
    target.pitch = source.pitch;
    target.velocity = source.velocity;
}

void ConvertNoteMessage(NoteOff& target, const FullNote& source) {
    target.channel = source.channel;
    target.pitch = source.pitch;
    if (source.releaseVelocity == FullNote::noReleaseVelocity) {
        target.velocity = 0;
        target.noVelocity = 1;
    } else {
        target.velocity = source.releaseVelocity;
        target.noVelocity = 0;
    }
}

void ConvertNoteMessage(FullNote& target, const NoteOn& source) {
    target.channel = source.channel;
    target.pitch = source.pitch;
    target.velocity = source.velocity;
}

void ConvertNoteMessage(FullNote& target, const NoteOff& source) {
    target.channel = source.channel;
    target.pitch = source.pitch;
    target.releaseVelocity = source.noVelocity ? FullNote::noReleaseVelocity : source.velocity;
}

} // namespace sp
