#pragma once

#include "ui/BasicWidgetViewModels.h"
#include "ui/WidgetViewModels.h"

namespace sp::ViewModel {

/// The grid bar: time mode, host switches, tempo slider with tap tempo, subdivision and
/// snap switches. Captioned and styled by the product's view model; a button's caption is
/// its name.
struct PianoRollGridSetup {
    PianoRollGridSetup();
    PianoRollGridSetup(const PianoRollGridSetup&) = delete;
    PianoRollGridSetup& operator=(const PianoRollGridSetup&) = delete;

    AbstractUI::ViewModel::Label gridLabel;
    MButton timeModeButton;
    MButton beatsModeButton;
    AbstractUI::ViewModel::Label hostLabel;
    MButton hostSyncButton;
    MButton hostTempoButton;
    /// The tempo slider's companion button; disabled while host tempo is on.
    MButton tempoSetButton;
    /// The tempo, 40 to 320 BPM; its name is the tempo text it shows.
    AbstractUI::ViewModel::Slider tempoSlider;
    /// Its caption shows the tap count.
    MButton tapButton;
    MButton tripletButton;
    MButton subdivisionMinusButton;
    /// "1/" and the grid lines per bar.
    AbstractUI::ViewModel::Label subdivisionLabel;
    MButton subdivisionPlusButton;
    AbstractUI::ViewModel::Label snapLabel;
    MButton snapGridButton;
    MButton snapObjectsButton;
    /// Captions are upper case; the idle tap caption follows ("TAP" or "tap").
    bool upperCase = false;
};

} // namespace sp::ViewModel
