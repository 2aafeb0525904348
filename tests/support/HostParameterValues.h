#pragma once

// What a host should read from each of the plug-in's parameters for a state document: the
// capture's pause for "Pause", the show flag of its kind, group or channel for each filter, and
// off for "Wait" (not saved; a load leaves it, and the checks start without it) and "Clear".
// In the order of HostParameterNames.

#include "support/HostParameterNames.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<float> HostParameterValuesOf(const nlohmann::json& document) {
    const nlohmann::json& project = document.at("project");
    const nlohmann::json& shown = project.at("displayData").at("setup");
    const auto value = [](bool on) { return on ? 1.0f : 0.0f; };
    std::vector<float> values{value(project.at("currentElement").at("paused").get<bool>()), 0.0f, 0.0f};
    for (const char* kind : {"showNotes", "showCC", "showAT", "showPolyAT", "showPC", "showPB"})
        values.push_back(value(shown.at(kind).get<bool>()));
    for (std::size_t channel = 0; channel < 16; ++channel)
        values.push_back(value(shown.at("showChannel").at(channel).get<bool>()));
    for (const char* group : {"showRT", "showSC", "showSX"})
        values.push_back(value(shown.at(group).get<bool>()));
    return values;
}

} // namespace testsupport
