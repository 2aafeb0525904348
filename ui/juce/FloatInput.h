#pragma once

#include "core/Notification.h"
#include "ui/BasicWidgetViewModels.h"
#include "ui/ViewBase.h"
#include "ui/juce/MessageThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace AbstractUI {
namespace View {

// A text field for one number. Return confirms (the number goes into the model's value and
// entered fires); escape, losing the focus, text that is no number or text the user left as it
// was shown abandon (the field shows the model's value again and cancelled fires).
class FloatInput : public ViewBase {
public:
    // The model must outlive the view.
    explicit FloatInput(ViewModel::FloatInput& model);
    ~FloatInput() override;

    /// Message thread. Shows the model's latest value with the whole text selected and takes
    /// the keyboard focus, so that the first key typed replaces the number.
    void startTyping();

private:
    // The JUCE text field, which keeps the focus against its own window and knows whether the
    // user changed the text it was given.
    class Field : public juce::TextEditor {
    public:
        Field();
        void show(const juce::String& text);
        bool edited() const { return _typed || getText() != _shown; }

        void insertTextAtCaret(const juce::String& text) override;
        void focusLost(FocusChangeType cause) override;

    private:
        juce::String _shown;
        bool _typed = false;
    };

    void confirm();
    void abandon();
    void showModelValue();

    ViewModel::FloatInput& _model;
    Field _editor;
    // The model's value as its owner last reported it (update) or the user confirmed it; the
    // owner may write the value on any thread, so the field shows this copy.
    std::atomic<float> _value;
    CoalescedHop _showValue;
    sp::BasicSelector action_repaint;
};

} // namespace View
} // namespace AbstractUI
