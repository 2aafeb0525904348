#pragma once

#include <string>
#include <vector>

namespace testsupport {

/// The plug-in's host parameters by index, as hosts store automation under them: they never
/// change. The test host and the processor's tests check the plug-in against this one list.
inline const std::vector<std::string> HostParameterNames{
    "Pause",
    "Wait",
    "Clear",
    "Notes",
    "Control Change",
    "Aftertouch",
    "Polyphonic Aftertouch",
    "Program Change",
    "Pitch Bend",
    "Channel 1",
    "Channel 2",
    "Channel 3",
    "Channel 4",
    "Channel 5",
    "Channel 6",
    "Channel 7",
    "Channel 8",
    "Channel 9",
    "Channel 10",
    "Channel 11",
    "Channel 12",
    "Channel 13",
    "Channel 14",
    "Channel 15",
    "Channel 16",
    "Realtime Messages",
    "Common Messages",
    "SysEx Messages",
};

} // namespace testsupport
