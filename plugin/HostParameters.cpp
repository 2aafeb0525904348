/*
 * Links each host parameter in the table to its switch in the data model and to the display's
 * matching show flag. It also copies show flags back into the switches after a state load. A
 * compile-time check keeps each entry's index equal to its position in the table.
 */
#include "plugin/HostParameters.h"

namespace tessolvik {

namespace {
constexpr bool IndicesAreTheirPositions() {
    for (std::size_t i = 0; i < HostParameters.size(); ++i)
        if (HostParameters[i].index != i)
            return false;
    return true;
}
static_assert(IndicesAreTheirPositions(), "a parameter's index is its place in the table");
} // namespace

sp::AtomicBoolValue& BoundValue(DataModel& model, const HostParameterInfo& parameter) {
    switch (parameter.flag) {
    case HostFlag::paused:
        return model.project.currentElement.paused;
    case HostFlag::wait:
        return model.project.currentElement.wait;
    case HostFlag::clear:
        return model.clear;
    case HostFlag::keepNote:
        return model.keepNote;
    case HostFlag::keepCC:
        return model.keepCC;
    case HostFlag::keepAT:
        return model.keepAT;
    case HostFlag::keepPolyAT:
        return model.keepPolyAT;
    case HostFlag::keepProgramChange:
        return model.keepProgramChange;
    case HostFlag::keepPitchBend:
        return model.keepPitchBend;
    case HostFlag::keepChannel:
        // keepChannel entries carry channels 1 to 16, giving indices 0 to 15. at() throws for a
        // channel of 0.
        return model.keepChannel.at(parameter.channel - 1);
    case HostFlag::keepRealtime:
        return model.keepRealtime;
    case HostFlag::keepCommon:
        return model.keepCommon;
    case HostFlag::keepSysEx:
        return model.keepSysEx;
    }
    // Reached only for a value outside the enum's named cases.
    return model.keepSysEx;
}

std::atomic<bool>* ShowFlag(DataModel& model, const HostParameterInfo& parameter) {
    sp::PianoRollData::Setup& show = model.project.displayData.setup;
    switch (parameter.flag) {
    case HostFlag::paused:
    case HostFlag::wait:
    case HostFlag::clear:
        return nullptr;
    case HostFlag::keepNote:
        return &show.showNotes;
    case HostFlag::keepCC:
        return &show.showCC;
    case HostFlag::keepAT:
        return &show.showAT;
    case HostFlag::keepPolyAT:
        return &show.showPolyAT;
    case HostFlag::keepProgramChange:
        return &show.showPC;
    case HostFlag::keepPitchBend:
        return &show.showPB;
    case HostFlag::keepChannel:
        return &show.showChannel.at(parameter.channel - 1);
    case HostFlag::keepRealtime:
        return &show.showRT;
    case HostFlag::keepCommon:
        return &show.showSC;
    case HostFlag::keepSysEx:
        return &show.showSX;
    }
    return nullptr;
}

void SwitchesTakeShowFlags(DataModel& model) {
    for (const HostParameterInfo& parameter : HostParameters) {
        const std::atomic<bool>* shown = ShowFlag(model, parameter);
        sp::AtomicBoolValue& value = BoundValue(model, parameter);
        // Pause, wait and clear have no show flag, and equal values are left alone. So an action
        // fires only for a switch that actually changes.
        if (shown == nullptr || value.value.load() == shown->load())
            continue;
        value.value.store(shown->load());
        value.action();
    }
}

} // namespace tessolvik
