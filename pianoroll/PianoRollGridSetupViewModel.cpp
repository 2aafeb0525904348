/*
 * Gives each grid bar button empty strings, to be filled later by the product's view model. It
 * also sets the tempo slider's range to 40 to 320.
 */
#include "pianoroll/PianoRollGridSetupViewModel.h"

namespace sp::ViewModel {

PianoRollGridSetup::PianoRollGridSetup()
    : timeModeButton("", false, ""),
      beatsModeButton("", false, ""),
      hostSyncButton("", false, ""),
      hostTempoButton("", false, ""),
      tempoSetButton("", false, ""),
      tapButton("", false, ""),
      tripletButton("", false, ""),
      subdivisionMinusButton("", false, ""),
      subdivisionPlusButton("", false, ""),
      snapGridButton("", false, ""),
      snapObjectsButton("", false, "") {
    tempoSlider.minimum = 40.0f;
    tempoSlider.maximum = 320.0f;
}

} // namespace sp::ViewModel
