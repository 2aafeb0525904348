/*
 * Builds the timed MIDI elements that the piano roll test suites feed in. Each helper wraps one
 * message in its element type with a sample time and a port, which defaults to 0.
 */
#pragma once

#include "midi/Elements.h"
#include "midi/Streams.h"

#include <cstdint>

// Elements of the piano roll suites.
namespace pianorolltest {

using namespace sp;
using namespace sp::MIDI;

inline MixedElement Note(std::uint8_t pitch, std::int32_t time, std::int32_t length,
                         std::uint8_t velocity = 100, std::uint8_t channel = 1, std::uint32_t port = 0) {
    // Note gives a whole note with a length in samples. The other MixedElement helpers pass -1 as
    // the length because they carry single messages.
    return {AnyMessageVariant::Of(FullNote(channel, pitch, velocity, 64)), {time}, length, port};
}

inline MixedElement On(std::uint8_t pitch, std::int32_t time, std::uint8_t velocity = 100) {
    return {AnyMessageVariant::Of(NoteOn(1, pitch, velocity)), {time}, -1, 0};
}

// Sounding builds a NoteOnElement rather than a MixedElement, so it has no length field.
inline NoteOnElement Sounding(std::uint8_t pitch, std::int32_t time, std::uint8_t velocity = 100,
                              std::uint32_t port = 0) {
    return {NoteOn(2, pitch, velocity), {time}, port};
}

inline MixedElement CC(std::uint8_t number, std::uint8_t value, std::int32_t time, std::uint8_t channel = 1,
                       std::uint32_t port = 0) {
    return {AnyMessageVariant::Of(ControlChange(channel, number, value)), {time}, -1, port};
}

// Wraps any channel message type that AnyMessageVariant::Of accepts, for messages the named
// helpers don't cover.
template <typename Message>
MixedElement Channel(const Message& message, std::int32_t time) {
    return {AnyMessageVariant::Of(message), {time}, -1, 0};
}

inline RealtimeElement Clock(std::int32_t time) {
    return {RealtimeMessageVariant::Of(RealtimeTimingClock{}), {time}, 0};
}

inline SystemCommonElement TuneRequestAt(std::int32_t time) {
    return {SystemCommonMessageVariant::Of(TuneRequest{}), {time}, 0};
}

inline RawSysExElement SysExAt(std::int32_t time) {
    return {RawSysExMessage({0xF0, 0x7E, 0xF7}), {time}, 0};
}

} // namespace pianorolltest
