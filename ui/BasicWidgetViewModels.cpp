/*
 * Constructs the basic widget view models. Each constructor copies the given texts and sizes and
 * hands each sp::Action its own address. Slider's held and showAutomation and Button's value start
 * false. setByValue is the one piece of logic here: a linear search over the options.
 */
#include "ui/BasicWidgetViewModels.h"

// Each action is its own owner, so that every owner id is unregistered exactly once.

namespace AbstractUI {
namespace ViewModel {

Label::Label(const std::string& labelText, float labelFontSize, std::int32_t horizontal,
             std::int32_t vertical, bool mono)
    : text(labelText),
      fontSize(labelFontSize),
      horizontalAlignment(horizontal),
      verticalAlignment(vertical),
      monospaced(mono),
      changed(&changed) {}

FloatInput::FloatInput() : entered(&entered), cancelled(&cancelled), update(&update) {}

Slider::Slider()
    : reset(&reset),
      changed(&changed),
      update(&update),
      repaint(&repaint),
      held(false),
      showAutomation(false) {}

NSwitch::NSwitch(const std::vector<std::string>& optionTexts, float segmentTextSize)
    : options(optionTexts),
      textSize(segmentTextSize),
      enabledChanged(&enabledChanged),
      valueChanged(&valueChanged),
      hitDown(&hitDown),
      hitUp(&hitUp),
      hitDouble(&hitDouble) {}

IndexedOptionValue::IndexedOptionValue(const std::string& titleText)
    : title(titleText),
      optionsChanged(&optionsChanged),
      valueChanged(&valueChanged),
      selectionMade(&selectionMade) {}

void IndexedOptionValue::setByValue(const std::string& text) {
    // The first match wins: with options {"a", "b", "a"}, "a" selects 0. valueChanged fires only
    // on a match.
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] == text) {
            selected = static_cast<std::uint32_t>(i);
            valueChanged();
            return;
        }
    }
}

Button::Button(const std::string& buttonText, float buttonFontSize)
    : text(buttonText),
      fontSize(buttonFontSize),
      pressed(&pressed),
      released(&released),
      triggered(&triggered),
      value(false) {}

} // namespace ViewModel
} // namespace AbstractUI
