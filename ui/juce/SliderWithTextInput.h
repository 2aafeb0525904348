#pragma once

#include "core/Bindings.h"
#include "ui/BasicWidgetViewModels.h"
#include "ui/ViewBase.h"
#include "ui/WidgetViewModels.h"
#include "ui/juce/FloatInput.h"
#include "ui/juce/Slider.h"

namespace AbstractUI {
namespace View {

// A slider and, in its place, a text field for typing its value exactly. A press on the
// separate button (whose model is shared) switches between the two; confirming or abandoning
// the typed number returns to the slider. The button's value shows whether the field is open.
class SliderWithTextInput : public ViewBase {
public:
    // Both models must outlive the view.
    SliderWithTextInput(ViewModel::Slider& slider, sp::ViewModel::MButton& button);
    ~SliderWithTextInput() override;

    // Also gives the slider and the text field the whole of the frame.
    void setFrame(const sp::Frame& frame) override;

private:
    void setPrecise();
    void takeTypedValue();
    void closeInput();
    sp::Frame ownArea() const;

    ViewModel::FloatInput _inputModel;
    ViewModel::Slider& _sliderModel;
    sp::ViewModel::MButton& _buttonModel;
    Slider _slider;
    FloatInput _input;
    bool _precise = false;
    sp::ConnectTo update_value;
    sp::ConnectTo update_value_cancel;
    sp::ConnectTo action_setPrecise;
};

} // namespace View
} // namespace AbstractUI
