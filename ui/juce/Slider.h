#pragma once

#include "core/Notification.h"
#include "ui/BasicWidgetViewModels.h"
#include "ui/ViewBase.h"
#include "ui/juce/MessageThread.h"
#include "ui/juce/PaintCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace AbstractUI {
namespace View {

// A bar for the model's normalised position, set by presses and drags and reset to the
// model's default by a double click. Vertical when the view is at least as tall as wide.
class Slider : public ViewBase {
public:
    // The model must outlive the view.
    explicit Slider(ViewModel::Slider& model);
    ~Slider() override;

    // The bar drawn for position v in a slider of the given whole-point size. A size or position
    // that leaves no bar gives a rectangle without area (possibly with a negative extent).
    static juce::Rectangle<float> BarRectangle(int width, int height, float v, bool bipolar);

    const ViewModel::Slider& getModel() const { return _model; }

private:
    void position(const sp::Hit& hit);
    void paint(juce::Component& c, juce::Graphics& g);
    void paintAutomation(juce::Graphics& g, int width, int height);

    ViewModel::Slider& _model;
    juce::Path _path;
    // Painting's own: the curve's points, name, font and colour as last drawn.
    std::vector<std::pair<float, float>> _points;
    CachedText _name;
    CachedFont _font;
    CachedColour _colour;
    // The tempo slider follows the host and the tap tempo on the audio thread: the data lock is
    // taken on the message thread, where the hop runs at once.
    CoalescedHop _dataChanged;
    sp::BasicSelector action_valueUpdate;
    sp::BasicSelector action_valueChanged;
};

} // namespace View
} // namespace AbstractUI
