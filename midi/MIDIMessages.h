#pragma once

#include "midi/MIDIRawData.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Plain value records for every MIDI message the system handles. Channels are 1 to 16
// in every record; status bytes carry channel minus 1.

namespace sp {

// Channel messages ------------------------------------------------------------------

struct NoteOn {
    std::uint8_t channel = 1;
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;

    constexpr NoteOn() = default;
    constexpr NoteOn(std::uint8_t channel_, std::uint8_t pitch_, std::uint8_t velocity_)
        : channel(channel_), pitch(pitch_), velocity(velocity_) {}

    constexpr bool operator==(const NoteOn& o) const {
        return channel == o.channel && pitch == o.pitch && velocity == o.velocity;
    }
    constexpr bool operator!=(const NoteOn& o) const { return !(*this == o); }
};

struct NoteOff {
    std::uint8_t channel = 1;
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
    /// 1 when the note-off carries no velocity of its own.
    std::uint8_t noVelocity = 0;

    constexpr NoteOff() = default;
    constexpr NoteOff(std::uint8_t channel_, std::uint8_t pitch_, std::uint8_t velocity_)
        : channel(channel_), pitch(pitch_), velocity(velocity_), noVelocity(0) {}
    /// A note-off without a velocity of its own.
    constexpr NoteOff(std::uint8_t channel_, std::uint8_t pitch_)
        : channel(channel_), pitch(pitch_), velocity(0), noVelocity(1) {}

    constexpr bool operator==(const NoteOff& o) const {
        return channel == o.channel && pitch == o.pitch && velocity == o.velocity &&
               noVelocity == o.noVelocity;
    }
    constexpr bool operator!=(const NoteOff& o) const { return !(*this == o); }
};

struct ControlChange {
    std::uint8_t channel = 1;
    std::uint8_t number = 0;
    std::uint8_t value = 0;

    constexpr ControlChange() = default;
    constexpr ControlChange(std::uint8_t channel_, std::uint8_t number_, std::uint8_t value_)
        : channel(channel_), number(number_), value(value_) {}

    constexpr bool operator==(const ControlChange& o) const {
        return channel == o.channel && number == o.number && value == o.value;
    }
    constexpr bool operator!=(const ControlChange& o) const { return !(*this == o); }
};

struct PitchBend {
    std::uint8_t channel = 1;
    /// 14-bit: LSB + (MSB << 7).
    std::uint16_t value = 0;

    constexpr PitchBend() = default;
    constexpr PitchBend(std::uint8_t channel_, std::uint16_t value_) : channel(channel_), value(value_) {}
};

struct PolyAftertouch {
    std::uint8_t channel = 1;
    std::uint8_t pitch = 0;
    std::uint8_t value = 0;

    constexpr PolyAftertouch() = default;
    constexpr PolyAftertouch(std::uint8_t channel_, std::uint8_t pitch_, std::uint8_t value_)
        : channel(channel_), pitch(pitch_), value(value_) {}
};

struct ProgramChange {
    std::uint8_t channel = 1;
    std::uint8_t program = 0;

    constexpr ProgramChange() = default;
    /// Keeps the low 8 bits of the program.
    constexpr ProgramChange(std::uint8_t channel_, std::uint16_t program_)
        : channel(channel_), program(static_cast<std::uint8_t>(program_ & 0xFFu)) {}
};

struct AfterTouch {
    std::uint8_t channel = 1;
    std::uint8_t value = 0;

    constexpr AfterTouch() = default;
    constexpr AfterTouch(std::uint8_t channel_, std::uint8_t value_) : channel(channel_), value(value_) {}
};

/// A complete note.
struct FullNote {
    /// The release velocity of a note that ended without one.
    static constexpr std::uint8_t noReleaseVelocity = 255;

    std::uint8_t channel = 1;
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
    std::uint8_t releaseVelocity = noReleaseVelocity;

    constexpr FullNote() = default;
    constexpr FullNote(std::uint8_t channel_, std::uint8_t pitch_, std::uint8_t velocity_,
                       std::uint8_t releaseVelocity_)
        : channel(channel_), pitch(pitch_), velocity(velocity_), releaseVelocity(releaseVelocity_) {}
};

// System common messages ------------------------------------------------------------

struct MTCQuarterFrame {
    /// The quarter-frame data byte as received.
    std::uint8_t value = 0;
};

struct SongPositionPointer {
    /// 14-bit: LSB + (MSB << 7).
    std::uint16_t value = 0;
};

struct SongSelect {
    std::uint8_t value = 0;
};

struct TuneRequest {};

// Realtime messages -----------------------------------------------------------------

struct RealtimeTimingClock {};
struct RealtimeStart {};
struct RealtimeContinue {};
struct RealtimeStop {};
struct RealtimeActiveSensing {};
struct RealtimeReset {};

// Status bytes ----------------------------------------------------------------------

inline constexpr std::uint8_t selMIDITimeCodeQuarterFrame = 0xF1;
inline constexpr std::uint8_t selSongPositionPointer = 0xF2;
inline constexpr std::uint8_t selSongSelect = 0xF3;
inline constexpr std::uint8_t selTuneRequest = 0xF6;
inline constexpr std::uint8_t selRealtimeTimingClock = 0xF8;
inline constexpr std::uint8_t selRealtimeStart = 0xFA;
inline constexpr std::uint8_t selRealtimeContinue = 0xFB;
inline constexpr std::uint8_t selRealtimeStop = 0xFC;
inline constexpr std::uint8_t selRealtimeActiveSensing = 0xFE;
inline constexpr std::uint8_t selRealtimeSystemReset = 0xFF;
inline constexpr std::uint8_t selSysExStartByte = 0xF0;
inline constexpr std::uint8_t selSysExEndByte = 0xF7;

// Byte records ----------------------------------------------------------------------

/// Whether the bytes are one complete MIDI message: a status byte with the data bytes
/// its kind takes, or F0, data bytes and F7. A lone F7 or FF, a leading data byte
/// (running status) or a message cut short or run on is not.
bool IsCompleteMIDIMessage(const std::uint8_t* bytes, std::size_t count);
/// Asked of every event a block passes on: channel messages are decided here, inline.
inline bool IsCompleteMIDIMessage(const MIDIRawData& bytes) {
    const std::size_t count = bytes.size();
    const std::uint8_t* const b = bytes.data();
    if (count == 0 || b[0] < 0x80 || b[0] >= 0xF0)
        return IsCompleteMIDIMessage(b, count);
    const std::size_t size = (b[0] & 0xE0) == 0xC0 ? 2 : 3;
    return count == size && ((b[1] | b[size - 1]) & 0x80) == 0;
}

/// One system-exclusive message as its payload: the bytes between F0 and F7, neither
/// marker included.
struct RawSysExMessage : std::vector<std::uint8_t> {
    using std::vector<std::uint8_t>::vector;
    RawSysExMessage() = default;
    explicit RawSysExMessage(std::vector<std::uint8_t> bytes) : std::vector<std::uint8_t>(std::move(bytes)) {}
};

/// A SysEx payload with its first four bytes split off as header.
struct UniversalSysExMessage {
    std::uint8_t manufacturerId = 0;
    std::uint8_t deviceId = 0;
    std::uint8_t subId1 = 0;
    std::uint8_t subId2 = 0;
    std::vector<std::uint8_t> data;
};

/// A registered or non-registered parameter number with its value, as four bytes.
struct AnyRPN {
    std::uint8_t addressLSB = 0;
    std::uint8_t addressMSB = 0;
    std::uint8_t valueLSB = 0;
    std::uint8_t valueMSB = 0;

    std::uint8_t setAddressMSB(std::uint8_t b) { return addressMSB = b; }
    std::uint8_t setAddressLSB(std::uint8_t b) { return addressLSB = b; }
    std::uint8_t setValueMSB(std::uint8_t b) { return valueMSB = b; }
    std::uint8_t setValueLSB(std::uint8_t b) { return valueLSB = b; }

    std::uint8_t getAddressMSB() const { return addressMSB; }
    std::uint8_t getAddressLSB() const { return addressLSB; }
    std::uint8_t getValueMSB() const { return valueMSB; }
    std::uint8_t getValueLSB() const { return valueLSB; }
};

// Conversions -----------------------------------------------------------------------

/// Splits the first four payload bytes off as header. A payload shorter than four
/// bytes gives an all-zero header and no data.
UniversalSysExMessage FromRawSysExMessage(const RawSysExMessage& message);

/// The header bytes followed by the data bytes.
RawSysExMessage ToRawSysExMessage(const UniversalSysExMessage& message);

void ConvertNoteMessage(NoteOn& target, const FullNote& source);
/// A release velocity of 255 gives a note-off without velocity.
void ConvertNoteMessage(NoteOff& target, const FullNote& source);
/// Leaves the release velocity as it was.
void ConvertNoteMessage(FullNote& target, const NoteOn& source);
/// Leaves the velocity as it was; a note-off without velocity gives release velocity 255.
void ConvertNoteMessage(FullNote& target, const NoteOff& source);

} // namespace sp
