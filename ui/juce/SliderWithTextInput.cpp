#include "ui/juce/SliderWithTextInput.h"

#include "core/NumberText.h"

#include <algorithm>
#include <string>

namespace AbstractUI {
namespace View {

namespace {

// The number at the start of the slider's own text ("98.15" of "98.15 BPM"), so that the field
// opens on what the slider showed; a text that starts with no number gives six decimals.
std::string LeadingNumber(const std::string& shown, float value) {
    const std::size_t end = shown.find_first_not_of("-0123456789.");
    const std::string number = shown.substr(0, end);
    return number.find_first_of("0123456789") == std::string::npos ? sp::NumberText::Fixed(value, 6) : number;
}

} // namespace

SliderWithTextInput::SliderWithTextInput(ViewModel::Slider& slider, sp::ViewModel::MButton& button)
    : _sliderModel(slider),
      _buttonModel(button),
      _slider(slider),
      _input(_inputModel),
      update_value(_inputModel.entered, [this] { takeTypedValue(); }),
      update_value_cancel(_inputModel.cancelled, [this] { closeInput(); }),
      action_setPrecise(button.hitDown.action, [this] { setPrecise(); }),
      follow_button(button.value.action, [this] { followButton(); }) {
    _inputModel.fnText = [this](float value) {
        return _sliderModel.fnStringValue ? LeadingNumber(_sliderModel.fnStringValue(value), value)
                                          : sp::NumberText::Fixed(value, 6);
    };
    addSubViewBase(_slider);
    addSubViewBase(_input);
    _input.setVisible(false);
}

// An open field goes with its window; the button, which outlives it, is left unlit.
SliderWithTextInput::~SliderWithTextInput() {
    if (!_precise)
        return;
    _precise = false;
    _buttonModel.value.value = false;
    _buttonModel.value.action();
}

void SliderWithTextInput::setFrame(const sp::Frame& frame) {
    ViewBase::setFrame(frame);
    const sp::Frame area{0.0f, 0.0f, frame.w, frame.h};
    _slider.setFrame(area);
    _input.setFrame(area);
}

sp::Frame SliderWithTextInput::ownArea() const {
    const sp::Frame frame = getFrame();
    return {0.0f, 0.0f, frame.w, frame.h};
}

// Every view over the button hears each press; the first to hear it answers, and the others
// learn of the answer from the button's value, fired while the press is still the latest.
// An unnumbered press (fired by a program, not a button view) is answered by each.
void SliderWithTextInput::setPrecise() {
    const std::uint64_t press = _buttonModel.hitDown.value.sequence;
    if (press != sp::Hit::None && press == _answeredPress)
        return;
    show(!_precise);
    _buttonModel.value.value = _precise;
    _buttonModel.value.action();
}

void SliderWithTextInput::followButton() {
    _answeredPress = _buttonModel.hitDown.value.sequence;
    if (_buttonModel.value.value != _precise)
        show(_buttonModel.value.value);
}

void SliderWithTextInput::show(bool precise) {
    _inputModel.value = _sliderModel.value();
    _inputModel.update();
    _precise = precise;
    // A hidden view keeps no frame, so each gets it after it is shown.
    ViewBase& shown = _precise ? static_cast<ViewBase&>(_input) : _slider;
    ViewBase& hidden = _precise ? static_cast<ViewBase&>(_slider) : _input;
    shown.setVisible(true);
    hidden.setVisible(false);
    shown.setFrame(ownArea());
    // Only a field on screen takes the focus.
    if (_precise)
        _input.startTyping();
}

// The typed number is kept to the slider's range; a range without width takes none.
void SliderWithTextInput::takeTypedValue() {
    const float span = _sliderModel.maximum - _sliderModel.minimum;
    if (span != 0.0f) {
        const float position = (_inputModel.value - _sliderModel.minimum) / span;
        _sliderModel.normalised.exchange(std::clamp(position, 0.0f, 1.0f));
        _sliderModel.update();
    }
    closeInput();
}

void SliderWithTextInput::closeInput() {
    show(false);
    _buttonModel.value.value = false;
    _buttonModel.value.action();
}

} // namespace View
} // namespace AbstractUI
