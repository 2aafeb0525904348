#include "ui/juce/FloatInput.h"

#include "core/NumberText.h"
#include "ui/juce/AbstractUI_JUCE.h"

#include <cmath>

namespace AbstractUI {
namespace View {

FloatInput::Field::Field() : juce::TextEditor(juce::String(), 0) {}

void FloatInput::Field::show(const juce::String& text) {
    setText(text, juce::sendNotification);
    _shown = text;
    _typed = false;
}

// Typing, pasting and deleting all come through here; keys the filter refuses change nothing.
void FloatInput::Field::insertTextAtCaret(const juce::String& text) {
    const juce::String before = getText();
    juce::TextEditor::insertTextAtCaret(text);
    _typed = _typed || getText() != before;
}

// When the window system's focus reaches a window after a click already gave a widget in it the
// focus (the first click after the window opened), JUCE hands the focus to the window itself; the
// user did not leave the field, so it takes the focus back before anything is typed.
void FloatInput::Field::focusLost(FocusChangeType cause) {
    if (cause == focusChangedDirectly && isShowing() &&
        juce::Component::getCurrentlyFocusedComponent() == getTopLevelComponent()) {
        grabKeyboardFocus();
        if (hasKeyboardFocus(false))
            return;
    }
    juce::TextEditor::focusLost(cause);
}

FloatInput::FloatInput(ViewModel::FloatInput& model)
    : _model(model), _value(model.value), _showValue([this] { showModelValue(); }), action_repaint([this] {
          _value = _model.value;
          notifyDataChanged();
          _showValue.request();
      }) {
    _editor.setJustification(juce::Justification::centred);
    _editor.setInputFilter(new juce::TextEditor::LengthAndCharacterRestriction(12, "-0123456789."), true);
    _editor.onReturnKey = [this] { confirm(); };
    _editor.onEscapeKey = [this] { abandon(); };
    // The loss is reported later: by then the field may be hidden (after a confirmation) or
    // have the focus again (opened again), and a loss it no longer suffers abandons nothing.
    _editor.onFocusLost = [this] {
        if (isVisible() && !_editor.hasKeyboardFocus(false))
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
    // The shown text may be the value rounded; taking it back would move the value.
    if (!_editor.edited()) {
        abandon();
        return;
    }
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
    _editor.show(text);
}

} // namespace View
} // namespace AbstractUI
