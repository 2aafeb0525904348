#pragma once

#include "ui/WidgetViewModels.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sp::View {

/// A component over a widget's interaction model: a press sets the pressed flag and stores the
/// position in hitDown, a drag stores it in hitChange, a release clears the pressed flag and
/// stores it in hitUp, a double click stores it in hitDouble. Positions are fractions of the
/// component's width and height. Subclasses paint for themselves.
class WidgetBase : public juce::Component {
public:
    explicit WidgetBase(ViewModel::CommonWidgetInteraction& interaction);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;

private:
    Hit hitAt(const juce::MouseEvent& event) const;
    void setPressed(bool pressed);

    ViewModel::CommonWidgetInteraction& _interaction;
};

} // namespace sp::View
