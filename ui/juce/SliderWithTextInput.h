#pragma once

#include "core/Bindings.h"
#include "ui/BasicWidgetViewModels.h"
#include "ui/ViewBase.h"
#include "ui/WidgetViewModels.h"
#include "ui/juce/FloatInput.h"
#include "ui/juce/Slider.h"

#include <cstdint>

namespace AbstractUI {
namespace View {

// A slider and, in its place, a text field for typing its value exactly. A press on the
// separate button (whose model is shared) switches between the two; confirming or abandoning
// the typed number returns to the slider. The button's value shows whether the field is open.
//
// A window may build several of these over the same models, one for each of its arrangements:
// the button's value is then their common state. One of them answers each press of the button,
// the others follow the value, so that the field is open in all of them or in none.
class SliderWithTextInput : public ViewBase {
public:
    // Both models must outlive the view.
    SliderWithTextInput(ViewModel::Slider& slider, sp::ViewModel::MButton& button);
    ~SliderWithTextInput() override;

    // Also gives the slider and the text field the whole of the frame.
    void setFrame(const sp::Frame& frame) override;

private:
    void setPrecise();
    void followButton();
    void show(bool precise);
    void takeTypedValue();
    void closeInput();
    sp::Frame ownArea() const;

    ViewModel::FloatInput _inputModel;
    ViewModel::Slider& _sliderModel;
    sp::ViewModel::MButton& _buttonModel;
    Slider _slider;
    FloatInput _input;
    bool _precise = false;
    // The number of the button press that last changed the button's value, as this view saw it
    // change: a press already answered by another view over the same button.
    std::uint64_t _answeredPress = sp::Hit::None;
    sp::ConnectTo update_value;
    sp::ConnectTo update_value_cancel;
    sp::ConnectTo action_setPrecise;
    sp::ConnectTo follow_button;
};

} // namespace View
} // namespace AbstractUI
