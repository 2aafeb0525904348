#pragma once

// The plug-in's persistent state as one compact JSON text: the setup, the project (stored
// elements, display setup, the current capture with its raw MIDI as CBOR, the grid setup) and
// the two panel switches. The host stores exactly this text; the preferences store keeps it too.

#include "plugin/DataModel.h"

#include <string>

namespace tessolvik::StateDocument {

/// Any thread. The document of the model. The captures are copied first and converted after,
/// so the recording is held up only for the copy. A value that a load would refuse (a float
/// that is not finite, a tempo of 0, a fraction outside 0..1) is written as its default, so a
/// saved document always loads whole. Excludes a load of the same model.
std::string Save(DataModel& model);

/// Message thread. Reads the document into the model in its fixed order, assigning each value
/// and firing its action as it goes. The first fault (text, CBOR, a missing key, a wrong type,
/// a value out of range) ends the load: what was read before stays, nothing after is touched,
/// and no single value is left half-assigned. Returns whether the whole document was read.
/// Excludes a save of the same model.
bool Load(DataModel& model, const std::string& text);

/// As Load, but the first fault leaves by an exception of the standard family
/// (StateText::Error for the document's own faults).
void Read(DataModel& model, const std::string& text);

} // namespace tessolvik::StateDocument
