#pragma once

#include "midi/Elements.h"
#include "midi/MIDIClassVariant.h"
#include "midi/MIDIMessages.h"

// Orderings of notes and of the elements that hold them. They are defined for notes
// only: comparing a note with a message of another kind throws badTypeRequested.

namespace sp {

/// By channel, pitch, velocity.
bool operator<(const NoteOn& a, const NoteOn& b);
/// By channel, pitch, velocity; the no-velocity flag is not compared.
bool operator<(const NoteOff& a, const NoteOff& b);
/// By channel, pitch, velocity, release velocity.
bool operator<(const FullNote& a, const FullNote& b);

/// The order of the kind both hold (note-on, note-off or whole note). False when a
/// holds another kind or nothing; throws badTypeRequested when a holds a note and b a
/// different kind.
bool operator<(const AnyMessageVariant& a, const AnyMessageVariant& b);
/// Whether two notes of the same kind differ in any field; otherwise as operator<.
bool operator!=(const AnyMessageVariant& a, const AnyMessageVariant& b);

/// By port, then time (-1 before every other time), then, at equal times, by message
/// when the messages differ, else by length (-1 first).
bool operator<(const MIDI::MixedElement& a, const MIDI::MixedElement& b);

} // namespace sp
