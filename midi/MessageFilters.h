#pragma once

#include "midi/Elements.h"
#include "midi/Streams.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sp {

/// Which messages pass, by kind and by channel: a set switch lets its messages pass.
/// A channel message passes only when both its kind and its channel are set; the
/// system common, realtime and SysEx vectors pass or go as a whole by their own switch.
struct FilterData {
    bool notes = true; ///< note-ons, note-offs and whole notes
    bool controlChange = true;
    bool afterTouch = true; ///< channel pressure
    bool polyAftertouch = true;
    bool programChange = true;
    bool pitchBend = true;
    /// Channel c (1 to 16) is entry c - 1.
    std::array<bool, 16> channel = {true, true, true, true, true, true, true, true,
                                    true, true, true, true, true, true, true, true};
    bool realtime = true;
    bool systemCommon = true;
    bool sysEx = false;

    /// False for any channel outside 1 to 16.
    bool passesChannel(std::uint8_t channelNumber) const {
        return channelNumber >= 1 && channelNumber <= 16 && channel[channelNumber - 1u];
    }
    /// Whether the switch of the held message's kind is set; a kind the filters do not know
    /// (or an empty message) never passes.
    bool passesKind(MIDITypeID kind) const {
        switch (kind) {
        case MIDITypeIDOf<NoteOn>:
        case MIDITypeIDOf<NoteOff>:
        case MIDITypeIDOf<FullNote>:
            return notes;
        case MIDITypeIDOf<ControlChange>:
            return controlChange;
        case MIDITypeIDOf<AfterTouch>:
            return afterTouch;
        case MIDITypeIDOf<PitchBend>:
            return pitchBend;
        case MIDITypeIDOf<PolyAftertouch>:
            return polyAftertouch;
        case MIDITypeIDOf<ProgramChange>:
            return programChange;
        default:
            return false;
        }
    }
};

/// Whether a channel message or whole note passes: its channel and its kind are set.
inline bool PassesFilter(const FilterData& filter, const DiscreteMessageVariant& message) {
    return filter.passesChannel(GetChannel(message)) && filter.passesKind(message.tag);
}
inline bool PassesFilter(const FilterData& filter, const AnyMessageVariant& message) {
    return filter.passesChannel(GetChannel(message)) && filter.passesKind(message.tag);
}

// Each returns copies of the elements that pass, in input order.

MIDI::LiveStream FilterLiveStream(const FilterData& filter, const MIDI::LiveStream& stream);
MIDI::FilteredStream FilterFilteredStream(const FilterData& filter, const MIDI::FilteredStream& stream);
std::vector<MIDI::DiscreteElement> FilterDiscreteStream(const FilterData& filter,
                                                        const std::vector<MIDI::DiscreteElement>& stream);
std::vector<MIDI::FilteredDiscreteElement>
FilterFilteredDiscreteStream(const FilterData& filter,
                             const std::vector<MIDI::FilteredDiscreteElement>& stream);
/// Empty while notes are off; otherwise by channel.
std::vector<MIDI::NoteOnElement> FilterNoteOnStream(const FilterData& filter,
                                                    const std::vector<MIDI::NoteOnElement>& stream);
std::vector<MIDI::NoteOffElement> FilterNoteOffStream(const FilterData& filter,
                                                      const std::vector<MIDI::NoteOffElement>& stream);
std::vector<MIDI::ContinuousElement>
FilterContinuousStream(const FilterData& filter, const std::vector<MIDI::ContinuousElement>& stream);
/// The whole vector or nothing, by the group's switch.
std::vector<MIDI::SystemCommonElement>
FilterSystemCommonStream(const FilterData& filter, const std::vector<MIDI::SystemCommonElement>& stream);
std::vector<MIDI::RealtimeElement> FilterRealtimeStream(const FilterData& filter,
                                                        const std::vector<MIDI::RealtimeElement>& stream);
std::vector<MIDI::RawSysExElement> FilterRawSysExStream(const FilterData& filter,
                                                        const std::vector<MIDI::RawSysExElement>& stream);

// The same, replacing the contents of out and reusing its storage, so that a caller
// filtering every block into the same vectors allocates nothing once warm. out may be
// the input itself.

void FilterLiveStream(const FilterData& filter, const MIDI::LiveStream& stream, MIDI::LiveStream& out);
void FilterFilteredStream(const FilterData& filter, const MIDI::FilteredStream& stream,
                          MIDI::FilteredStream& out);
void FilterDiscreteStream(const FilterData& filter, const std::vector<MIDI::DiscreteElement>& stream,
                          std::vector<MIDI::DiscreteElement>& out);
void FilterFilteredDiscreteStream(const FilterData& filter,
                                  const std::vector<MIDI::FilteredDiscreteElement>& stream,
                                  std::vector<MIDI::FilteredDiscreteElement>& out);
void FilterNoteOnStream(const FilterData& filter, const std::vector<MIDI::NoteOnElement>& stream,
                        std::vector<MIDI::NoteOnElement>& out);
void FilterNoteOffStream(const FilterData& filter, const std::vector<MIDI::NoteOffElement>& stream,
                         std::vector<MIDI::NoteOffElement>& out);
void FilterContinuousStream(const FilterData& filter, const std::vector<MIDI::ContinuousElement>& stream,
                            std::vector<MIDI::ContinuousElement>& out);
void FilterSystemCommonStream(const FilterData& filter, const std::vector<MIDI::SystemCommonElement>& stream,
                              std::vector<MIDI::SystemCommonElement>& out);
void FilterRealtimeStream(const FilterData& filter, const std::vector<MIDI::RealtimeElement>& stream,
                          std::vector<MIDI::RealtimeElement>& out);
void FilterRawSysExStream(const FilterData& filter, const std::vector<MIDI::RawSysExElement>& stream,
                          std::vector<MIDI::RawSysExElement>& out);

} // namespace sp
