#pragma once

// The 28 on/off switches the plug-in publishes to its host, in the host's index order. The
// names are also the parameter identities that hosts store automation under: never rename
// or reorder them.

#include "plugin/DataModel.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace tessolvik {

/// Which switch of the data model a host parameter drives.
enum class HostFlag {
    paused,
    wait,
    clear,
    keepNote,
    keepCC,
    keepAT,
    keepPolyAT,
    keepProgramChange,
    keepPitchBend,
    keepChannel,
    keepRealtime,
    keepCommon,
    keepSysEx,
};

struct HostParameterInfo {
    std::size_t index;
    /// Identity and name.
    const char* name;
    HostFlag flag;
    /// 1 to 16 for keepChannel, else 0.
    std::size_t channel;
};

constexpr std::size_t HostParameterCount = 28;

constexpr std::array<HostParameterInfo, HostParameterCount> HostParameters{{
    {0, "Pause", HostFlag::paused, 0},
    {1, "Wait", HostFlag::wait, 0},
    {2, "Clear", HostFlag::clear, 0},
    {3, "Notes", HostFlag::keepNote, 0},
    {4, "Control Change", HostFlag::keepCC, 0},
    {5, "Aftertouch", HostFlag::keepAT, 0},
    {6, "Polyphonic Aftertouch", HostFlag::keepPolyAT, 0},
    {7, "Program Change", HostFlag::keepProgramChange, 0},
    {8, "Pitch Bend", HostFlag::keepPitchBend, 0},
    {9, "Channel 1", HostFlag::keepChannel, 1},
    {10, "Channel 2", HostFlag::keepChannel, 2},
    {11, "Channel 3", HostFlag::keepChannel, 3},
    {12, "Channel 4", HostFlag::keepChannel, 4},
    {13, "Channel 5", HostFlag::keepChannel, 5},
    {14, "Channel 6", HostFlag::keepChannel, 6},
    {15, "Channel 7", HostFlag::keepChannel, 7},
    {16, "Channel 8", HostFlag::keepChannel, 8},
    {17, "Channel 9", HostFlag::keepChannel, 9},
    {18, "Channel 10", HostFlag::keepChannel, 10},
    {19, "Channel 11", HostFlag::keepChannel, 11},
    {20, "Channel 12", HostFlag::keepChannel, 12},
    {21, "Channel 13", HostFlag::keepChannel, 13},
    {22, "Channel 14", HostFlag::keepChannel, 14},
    {23, "Channel 15", HostFlag::keepChannel, 15},
    {24, "Channel 16", HostFlag::keepChannel, 16},
    {25, "Realtime Messages", HostFlag::keepRealtime, 0},
    {26, "Common Messages", HostFlag::keepCommon, 0},
    {27, "SysEx Messages", HostFlag::keepSysEx, 0},
}};

/// The data model's switch behind a host parameter.
sp::AtomicBoolValue& BoundValue(DataModel& model, const HostParameterInfo& parameter);

/// The display setup's show flag that a kind, group or channel switch is copied into; null for
/// pause, wait and clear.
std::atomic<bool>* ShowFlag(DataModel& model, const HostParameterInfo& parameter);

/// Message thread. Gives each kind, group and channel switch its show flag where the two differ,
/// firing the switch's action: a state load sets the show flags alone.
void SwitchesTakeShowFlags(DataModel& model);

} // namespace tessolvik
