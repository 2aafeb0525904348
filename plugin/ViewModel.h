#pragma once

// The models of every widget the product window shows, captioned, coloured and in their initial
// states. No behaviour lives here: the controller wires the members to the data model, the window
// builder reads them to make views.

#include "core/Values.h"
#include "pianoroll/PianoRollGridSetupViewModel.h"
#include "pianoroll/PianoRollViewModel.h"
#include "ui/BasicWidgetViewModels.h"
#include "ui/ScrollViewProcess.h"
#include "ui/WidgetViewModels.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace sp {
namespace ViewModel {

/// The device setup panel of a standalone shell: MIDI port lists and a close button.
struct CommonSetup {
    CommonSetup();
    CommonSetup(const CommonSetup&) = delete;
    CommonSetup& operator=(const CommonSetup&) = delete;

    /// While set, every firing of its action refreshes the port lists.
    BoolValue shown{false};
    AbstractUI::ViewModel::Button closeButton;
    AbstractUI::ViewModel::IndexedOptionValue inputOptions;
    AbstractUI::ViewModel::IndexedOptionValue outputOptions;
};

/// The log text and the scroll area that holds it.
struct MIDIMonitor {
    MIDIMonitor();
    MIDIMonitor(const MIDIMonitor&) = delete;
    MIDIMonitor& operator=(const MIDIMonitor&) = delete;

    /// Its height is the text's: fill when empty, pixels per line otherwise.
    ScrollViewDynamic scroll;
    AbstractUI::ViewModel::Label label;
};

} // namespace ViewModel
} // namespace sp

namespace tessolvik {
namespace ViewModel {

/// Texts shown in the window that other code compares against.
struct Texts {
    static constexpr const char* Version = "v1.0.2 build 23";
    static constexpr const char* LogPlaceholder = "Select time range to display MIDI data";
};

/// The single view model of the window. Members are reached directly; declaration order is
/// construction order.
struct OneView {
    static constexpr std::size_t ChannelCount = 16;

    OneView();
    OneView(const OneView&) = delete;
    OneView& operator=(const OneView&) = delete;

    // Filter row.
    sp::ViewModel::MButton displayPlusButton;
    sp::ViewModel::MButton notesButton;
    sp::ViewModel::MButton controlChangeButton;
    sp::ViewModel::MButton polyAftertouchButton;
    sp::ViewModel::MButton programChangeButton;
    sp::ViewModel::MButton aftertouchButton;
    sp::ViewModel::MButton pitchBendButton;
    sp::ViewModel::MButton systemCommonButton;
    sp::ViewModel::MButton realtimeButton;
    sp::ViewModel::MButton sysExButton;
    sp::ViewModel::MButton allFiltersButton;
    sp::ViewModel::MButton allChannelsButton;

    /// Element i stands for MIDI channel i + 1. Their custom colours show only while the
    /// controller sets useCustomColours (colour mode).
    std::array<sp::ViewModel::MButton, ChannelCount> channelButtons;

    // Toolbar and piano roll.
    sp::ViewModel::MButton setupButton;
    sp::ViewModel::PianoRoll pianoRoll;
    sp::ViewModel::PianoRoll pianoRollOverview;
    sp::ViewModel::MButton selectButton;
    sp::ViewModel::MButton clearButton;
    sp::ViewModel::MButton pauseButton;
    sp::ViewModel::MButton waitButton;
    /// The narrow toolbar's twins of pauseButton and clearButton.
    sp::ViewModel::MButton pauseSmallButton;
    sp::ViewModel::MButton clearSmallButton;

    // Log area and bottom bar.
    /// 0 element list, 1 discrete messages, 2 hexadecimal bytes.
    AbstractUI::ViewModel::NSwitch logDisplaySwitch;
    sp::ViewModel::MButton logButton;
    /// Not placed in the window.
    sp::ViewModel::MButton deleteBufferButton;
    /// The icon under the drag-out area.
    sp::ViewModel::MButton fileButton;
    /// Its prepareFile gives an empty path until the controller sets its own.
    sp::ViewModel::DraggableFile dragFile;
    /// Not placed in the window.
    sp::ViewModel::MButton newBufferButton;

    sp::ViewModel::PianoRollGridSetup gridSetup;

    // Collapsible sections, all closed at first.
    /// The filter buttons of the toolbar and the channel row.
    sp::ViewModel::CollapsibleView displayPlusSection;
    sp::ViewModel::CollapsibleView setupSection;
    sp::ViewModel::CollapsibleView logSection;

    // Setup panel and links.
    sp::ViewModel::CommonSetup commonSetup;
    sp::ViewModel::MButton bufferLength10Button;
    sp::ViewModel::MButton bufferLength60Button;
    sp::ViewModel::MButton bufferLength600Button;
    sp::ViewModel::MButton colorModeButton;
    /// Mirrors the resize-notes setting; not placed in the window.
    sp::ViewModel::MButton resizeNotesButton;
    /// Product line, a line break, maker line.
    AbstractUI::ViewModel::Label aboutLabel;
    sp::ViewModel::MButton openManualButton;
    sp::ViewModel::MButton morvButton;

    sp::ViewModel::MIDIMonitor midiMonitor;
    /// Device lists in place of the grid bar's host controls. Until the controller writes its
    /// own construction flag here (false in the plug-in), true.
    bool standaloneMode = true;
};

} // namespace ViewModel
} // namespace tessolvik
