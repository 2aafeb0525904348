#pragma once

#include "core/Bindings.h"
#include "ui/WidgetViewModels.h"
#include "ui/juce/PaintCache.h"
#include "ui/juce/V2_BaseView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace sp {
namespace View {

// The automaton-driven button: a filled shape, an optional outline, icon and caption, coloured by
// the model's value, hover and press. It never changes the value itself; the application binds
// the model's hit actions to it.
class MButton : public ViewBaseV2 {
public:
    // The button's states and transitions; written into the model's animation text.
    static const char* const AutomatonText;

    // The model must outlive the button.
    explicit MButton(ViewModel::MButton& model);
    ~MButton() override;

    // The fill colour chosen by the last paint.
    juce::Colour getFillColour() const { return _colour; }
    const ViewModel::MButton& getButtonModel() const { return _buttonModel; }

private:
    void _showSteadyState();
    void _paintOffToOn(juce::Graphics& g);
    void _paintOnToOff(juce::Graphics& g);
    void _paintTransition(juce::Graphics& g, double proportion);
    void _paintCommon(juce::Graphics& g);
    void _paintIcon(juce::Graphics& g, juce::Colour colour, juce::Rectangle<int> area);
    juce::Colour _onColour();
    juce::Colour _foregroundColour();

    ViewModel::MButton& _buttonModel;
    // The icon as the factory made it; each tint is drawn from a fresh copy of it, since a tinted
    // drawable has no black left to replace.
    std::unique_ptr<juce::Drawable> _image;
    std::unique_ptr<juce::Drawable> _tintedImage;
    std::optional<juce::Colour> _tint;
    juce::Colour _colour = juce::Colours::transparentBlack;
    // Painting's own: the model's caption, font and colour texts as last drawn.
    AbstractUI::CachedText _name;
    AbstractUI::CachedFont _font;
    AbstractUI::CachedColour _customColour;
    AbstractUI::CachedColour _onTextColour;
    AbstractUI::CachedColour _offTextColour;
    // The model's value reaches the button through these: the observer copies it on the writer's
    // thread, one hop brings the latest copy to the message thread, and only that copy is painted.
    std::atomic<bool> _latestValue;
    bool _value;
    AbstractUI::CoalescedHop _followValue;
    ConnectTo action_hitDown;
    ConnectTo action_hitUp;
    ConnectTo action_viewHover;
    ConnectTo update_value;
    ConnectTo update_visible;
    AbstractUI::CoalescedHop _repaintTransition;
};

} // namespace View
} // namespace sp
