#pragma once

#include "core/Bindings.h"
#include "ui/Liveness.h"
#include "ui/ViewBase.h"
#include "ui/WidgetAnimation.h"
#include "ui/WidgetViewModels.h"
#include "ui/juce/MessageThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace sp {
namespace View {

// The base of the automaton-driven widgets: a JUCE component that turns mouse events into hits
// and actions of its widget view model, and paints the function registered for its state name.
// The state name is the one a subclass writes into _fixedState, or, once a subclass clears
// _useFixedState, the state of its timed automaton. A subclass may also paint for itself.
//
// Message thread only, except where a member says otherwise.
class ViewBaseV2 : public juce::Component {
public:
    using PaintFunction = std::function<void(juce::Graphics&)>;

    // The model must outlive the view.
    explicit ViewBaseV2(ViewModel::CommonWidgetInteraction& model);
    ~ViewBaseV2() override;

    // A second registration under the same name replaces the first.
    void addPaintState(const std::string& name, PaintFunction fn);

    // The name that paint looks up right now; empty paints nothing.
    std::string currentStateName() const;

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;

    ViewModel::CommonWidgetInteraction& getModel() const { return _model; }
    WidgetAnimation& getAnimation() { return _animation; }
    // Work posted for this view asks the token whether the view still exists when it runs.
    AbstractUI::Liveness::Token livenessToken() const { return _liveness.token(); }

protected:
    // The hit of a mouse event: coordinates as fractions of the component's size, id the mouse
    // source's index plus 1, sequence none.
    sp::Hit hitFor(const juce::MouseEvent& event) const;

    ViewModel::CommonWidgetInteraction& _model;
    std::string _fixedState;
    bool _useFixedState = true;

private:
    // Sets the pressed flag and returns the hit of the press.
    sp::Hit pressAt(const juce::MouseEvent& event);
    void setPressed(bool pressed);
    // The held hit of the position's id moved to the position; null when the id is not held.
    sp::Hit* moveHeldHit(const sp::Hit& position);
    void setHover(bool hover);
    void followModelFlags();

    BasicSelector _action_updateEnabledFromDataModel;
    std::unordered_map<std::string, PaintFunction> _paintStates;
    WidgetAnimation _animation;
    AbstractUI::Liveness _liveness;
};

// A leaf of the view tree that owns one automaton-driven widget. When the tree is bridged, the
// widget becomes a child of this leaf's component, at its origin, sized to the leaf's frame, and
// shown and taking clicks as the leaf is.
class Wrap : public AbstractUI::ViewBase {
public:
    // Takes ownership of view.
    explicit Wrap(ViewBaseV2* view);
    ~Wrap() override;

    void setFrame(const sp::Frame& frame) override;
    void setVisible(const bool& visible) override;

    ViewBaseV2* getView() const { return _view.get(); }

private:
    void followVisibility();

    std::unique_ptr<ViewBaseV2> _view;
    AbstractUI::CoalescedHop _followVisibility;
    ConnectTo action_updateVisibility;
};

} // namespace View
} // namespace sp
