#pragma once

// The product's model: everything the user, the host or a saved state can set, apart from
// the window's view model. Writers store a value, then fire its action.

#include "core/Notification.h"
#include "core/Values.h"
#include "midi/ElementBuffer.h"
#include "pianoroll/GridSetup.h"
#include "pianoroll/PianoRollData.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sp {

/// Device choice for running with the program's own devices; the plug-in only keeps it.
struct IOSetup {
    StdStringValue midiInput;
    StdStringValue midiOutput;
    StdStringValue audioInput;
    StdStringValue audioOutput;
    SizeTValue requestedSampleRate{0};
    SizeTValue requestedBufferSize{0};
};

} // namespace sp

namespace tessolvik {
namespace Model {

/// One capture with its switches. The current element's buffer is the live capture.
struct StoredElement {
    StoredElement() = default;
    /// Copies the buffer; the display action and the three switches are built anew, the
    /// switches with the source's values, then their actions fire: paused, wait, selectEnabled.
    StoredElement(StoredElement&& other);
    StoredElement& operator=(StoredElement&&) = delete;
    StoredElement(const StoredElement&) = delete;
    StoredElement& operator=(const StoredElement&) = delete;

    sp::ElementBuffer elementBuffer;
    /// After any change of the display setup's show flags or colour mode.
    sp::Action displayChanged{this};
    /// Nothing is recorded; host parameter "Pause"; saved.
    sp::AtomicBoolValue paused{false};
    /// The first incoming event ends pause and wait; host parameter "Wait"; not saved.
    sp::AtomicBoolValue wait{false};
    /// A time range is selected and the log shows only it; saved.
    sp::AtomicBoolValue selectEnabled{false};
};

struct Project {
    /// Stored captures: only the state document and the preferences store use them.
    std::vector<StoredElement> storedElements;
    /// Index into storedElements, -1 for none; only saved and restored.
    std::int8_t selectedElement = -1;
    StoredElement currentElement;
    /// The main piano roll's display data.
    sp::PianoRollData displayData;
    /// Tempo, grid and time mode of both piano rolls.
    sp::GridSetup gridSetup;
};

struct Setup {
    sp::IOSetup standaloneOutput;
    /// Capture length in seconds: 10, 60 or 600.
    sp::SizeTValue bufferSizeSeconds{10};
    sp::BoolValue resizeNotes{false};
    /// Only saved and restored; the open setup panel is the root displaySetup.
    sp::BoolValue displaySetup{false};
    /// Form of the log: 0 element list, 1 discrete events, 2 hexadecimal bytes; not saved.
    std::int32_t logDisplayMode = 0;
    /// After logDisplayMode was written. Its own owner: the setup's address is also that of
    /// its first value, whose action would share the owner and unregister it a second time.
    sp::Action logDisplayModeChanged{&logDisplayModeChanged};
};

} // namespace Model

/// The number of channel switches, one per MIDI channel.
constexpr std::size_t ChannelCount = 16;

struct DataModel {
    DataModel() = default;
    DataModel(const DataModel&) = delete;
    DataModel& operator=(const DataModel&) = delete;

    Model::Project project;
    Model::Setup setup;
    /// The setup panel is open; saved.
    sp::BoolValue displaySetup{false};
    /// The extra filter row is shown; saved.
    sp::BoolValue displayPlus{false};
    /// The log area is open; the log text is built only while it is set; not saved.
    sp::AtomicBoolValue log{false};

    // The host-facing switches ("Clear", the kinds and groups, the channels); not saved.
    // Each kind, group and channel switch is copied into its show flag of the display setup
    // by the controller when its action fires.
    sp::AtomicBoolValue clear{false};
    sp::AtomicBoolValue keepNote{true};
    sp::AtomicBoolValue keepCC{true};
    sp::AtomicBoolValue keepAT{true};
    sp::AtomicBoolValue keepPolyAT{true};
    sp::AtomicBoolValue keepProgramChange{true};
    sp::AtomicBoolValue keepPitchBend{true};
    /// Index = channel - 1.
    std::array<sp::AtomicBoolValue, ChannelCount> keepChannel;
    sp::AtomicBoolValue keepRealtime{true};
    sp::AtomicBoolValue keepCommon{true};
    sp::AtomicBoolValue keepSysEx{false};

    /// Any thread. Keeps a save of the state document out of a load and the other way round; recursive,
    /// since a load's observers may save.
    std::recursive_mutex documentMutex;
};

} // namespace tessolvik
