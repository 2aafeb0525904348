#pragma once

// The plug-in's persistent state as one compact JSON text: the setup, the project (stored
// elements, display setup, the current capture with its raw MIDI as CBOR, the grid setup) and
// the two panel switches. The host stores exactly this text; the preferences store keeps it too.

#include "plugin/DataModel.h"
#include "plugin/HostParameters.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>

namespace tessolvik::StateDocument {

/// Any thread. The document of the model. The captures are copied first and converted after,
/// so the recording is held up only for the copy. A value that a load would refuse (a float
/// that is not finite, a tempo of 0, a fraction outside 0..1) is written as its default, so a
/// saved document always loads whole. Excludes a load of the same model.
std::string Save(DataModel& model);

/// Message thread. Reads the document into the model in its fixed order, assigning each value
/// and firing its action as it goes. The stored-element list grows to 128 entries at most. The first fault
/// (text, CBOR, a missing key, a wrong type, a value out of range) ends the load: what was read before stays,
/// nothing after is touched, and no single value is left half-assigned. Returns whether the whole document
/// was read. Excludes a save of the same model.
bool Load(DataModel& model, const std::string& text);

/// As Load, but the first fault leaves by an exception of the standard family
/// (StateText::Error for the document's own faults).
void Read(DataModel& model, const std::string& text);

/// Message thread. As Load and Read, for a text that StateText::Parse has read already: a caller
/// that must judge the text first parses it once.
bool Load(DataModel& model, const nlohmann::json& document);
void Read(DataModel& model, const nlohmann::json& document);

/// Any thread. What each switch behind a host parameter holds, by the parameter's index, once
/// the parsed document is loaded into the model as it is now and the switches have taken their
/// show flags (SwitchesTakeShowFlags): the load's own reading, run without storing or firing
/// anything, so a document that stops the load early gives what that load leaves. Excludes a
/// load and a save of the same model.
std::array<bool, HostParameterCount> HostSwitchesAfterLoad(DataModel& model, const nlohmann::json& document);

} // namespace tessolvik::StateDocument
