#include "ui/juce/FloatInput.h"

#include "core/NumberText.h"
#include "ui/juce/AbstractUI_JUCE.h"

#include <cmath>

namespace AbstractUI {
namespace View {

FloatInput::FloatInput(ViewModel::FloatInput& model)
    : _model(model),
      _editor(juce::String(), 0),
      _value(model.value),
      _showValue([this] { showModelValue(); }),
      action_repaint([this] {
          _value = _model.value;
          notifyDataChanged();
          _showValue.request();
      }) {
    _editor.setJustification(juce::Justification::centred);
    _editor.setInputFilter(new juce::TextEditor::LengthAndCharacterRestriction(12, "-0123456789."), true);
    _editor.onReturnKey = [this] { confirm(); };
    _editor.onEscapeKey = [this] { abandon(); };
    // Once the field is hidden (after a confirmation) the focus it loses abandons nothing.
    _editor.onFocusLost = [this] {
        if (isVisible())
            abandon();
    };

    JUCEImplementation implementation;
    implementation.fnInit = [this](juce::Component& c) { c.addAndMakeVisible(_editor); };
    setImplementationContext(implementation);
    onViewImplementationResized = [this] {
        const sp::Frame frame = getFrame();
        _editor.setBounds(0, 0, std::max(TruncateToInt(frame.w), 0), std::max(TruncateToInt(frame.h), 0));
    };
    action_repaint.subscribeTo(_model.update);
}

FloatInput::~FloatInput() = default;

void FloatInput::confirm() {
    float typed = 0.0f;
    if (!sp::NumberText::ReadLeadingFloat(_editor.getText().toStdString(), typed) || !std::isfinite(typed)) {
        abandon();
        return;
    }
    _model.value = typed;
    _value = typed;
    _model.entered();
}

void FloatInput::abandon() {
    showModelValue();
    _model.cancelled();
}

void FloatInput::startTyping() {
    _value = _model.value;
    showModelValue();
    _editor.selectAll();
    // Only a field on screen can take the focus; without one the text is still selected.
    if (_editor.isShowing())
        _editor.grabKeyboardFocus();
}

void FloatInput::showModelValue() {
    const float value = _value;
    const std::string text = _model.fnText ? _model.fnText(value) : sp::NumberText::Fixed(value, 6);
    _editor.setText(text, juce::sendNotification);
}

} // namespace View
} // namespace AbstractUI
