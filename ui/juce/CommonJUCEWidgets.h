#pragma once

// The basic widgets drawn through the JUCE bridge.

#include "ui/juce/FloatInput.h"
#include "ui/juce/IndexedOptionValue.h"
#include "ui/juce/Label.h"
#include "ui/juce/Lines.h"
#include "ui/juce/NSwitch.h"
#include "ui/juce/Slider.h"
#include "ui/juce/SliderWithTextInput.h"
