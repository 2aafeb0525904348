/*
 * Hosts the automaton-driven widgets in JUCE. ViewBaseV2 turns mouse events into hits and actions
 * on its widget model, follows the model's enabled, visible and ignoringHit flags, and paints the
 * function registered for the current state name. Wrap owns one such widget as a leaf of the view
 * tree: the widget joins the leaf's component when it is bridged, is sized to the leaf's frame and
 * follows the leaf's visibility through a coalesced hop. Pressed and hover flags are written to
 * the model first and their actions fired after, so observers always read the new value.
 */
#include "ui/juce/V2_BaseView.h"

#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/MessageThread.h"

namespace sp {
namespace View {

namespace {

// Maps a pixel position to a fraction of the extent, for example 50 in a width of 200 gives 0.25;
// a zero or negative extent gives 0 rather than dividing by it.
float Fraction(float position, int extent) {
    return extent > 0 ? position / static_cast<float>(extent) : 0.0f;
}

} // namespace

ViewBaseV2::ViewBaseV2(ViewModel::CommonWidgetInteraction& model)
    : _model(model), _action_updateEnabledFromDataModel([this] { followModelFlags(); }) {
    // The flags are not applied here: followModelFlags first runs when one of the three flags
    // changes.
    _action_updateEnabledFromDataModel.subscribeWithoutUpdateTo(_model.enabled.action);
    _action_updateEnabledFromDataModel.subscribeWithoutUpdateTo(_model.visible.action);
    _action_updateEnabledFromDataModel.subscribeWithoutUpdateTo(_model.ignoringHit.action);
    // The automaton is built from the animation text the model holds when the view is constructed.
    _animation.fromString(_model.animation.value);
}

ViewBaseV2::~ViewBaseV2() {
    // Unsubscribes from the same three actions as the constructor, before the model can outlive
    // this view with dangling observers.
    _action_updateEnabledFromDataModel.unsubscribeFrom(_model.ignoringHit.action);
    _action_updateEnabledFromDataModel.unsubscribeFrom(_model.visible.action);
    _action_updateEnabledFromDataModel.unsubscribeFrom(_model.enabled.action);
    _animation.automaton.performCancel();
}

void ViewBaseV2::addPaintState(const std::string& name, PaintFunction fn) {
    _paintStates[name] = std::move(fn);
}

std::string ViewBaseV2::currentStateName() const {
    // Disabled overrides both the fixed state and the automaton's state.
    if (!_model.enabled.value)
        return "disabled";
    return _useFixedState ? _fixedState : _animation.automaton.getState();
}

void ViewBaseV2::paint(juce::Graphics& g) {
    const std::string name = currentStateName();
    const auto found = _paintStates.find(name);
    if (found != _paintStates.end()) {
        found->second(g);
        return;
    }
    // A disabled view without its own look, or no state at all, paints nothing.
    if (name.empty() || !_model.enabled.value)
        return;
    // A state that a subclass forgot to register shows up on screen.
    g.fillAll(juce::Colours::magenta);
    g.setColour(juce::Colours::black);
    g.drawText(name, 0, 0, getWidth(), getHeight(), juce::Justification::centred, true);
}

sp::Hit ViewBaseV2::hitFor(const juce::MouseEvent& event) const {
    sp::Hit hit;
    hit.x = Fraction(event.position.x, getWidth());
    hit.y = Fraction(event.position.y, getHeight());
    // The first mouse source, index 0, gets id 1, so a produced id is never 0.
    hit.id = static_cast<std::uint64_t>(event.source.getIndex()) + 1;
    return hit;
}

sp::Hit ViewBaseV2::pressAt(const juce::MouseEvent& event) {
    // Marks the press in the model before the hit is built, so observers of pressed fire before
    // any hit action.
    setPressed(true);
    sp::Hit hit = hitFor(event);
    hit.pressX = hit.x;
    hit.pressY = hit.y;
    return hit;
}

void ViewBaseV2::setPressed(bool pressed) {
    _model.pressed.value = pressed;
    _model.pressed.action();
}

void ViewBaseV2::setHover(bool hover) {
    _model.hover.value = hover;
    _model.hover.action();
}

void ViewBaseV2::mouseEnter(const juce::MouseEvent&) {
    if (isVisible())
        setHover(true);
    else if (_model.hover.value)
        setHover(false);
}

void ViewBaseV2::mouseExit(const juce::MouseEvent&) {
    if (isVisible() || _model.hover.value)
        setHover(false);
}

void ViewBaseV2::mouseDown(const juce::MouseEvent& event) {
    if (!isVisible())
        return;
    // The contact is added before hitDown fires, so handlers of hitDown already find it held.
    sp::Hit hit = pressAt(event);
    _model.addHit(hit);
    repaint();
    _model.hitDown.set(hit);
    // Gives hitChange the sequence that hitDown now carries, without firing hitChange, so later
    // drags of this contact continue from the press.
    _model.hitChange.value.sequence = _model.hitDown.value.sequence;
    repaint();
}

sp::Hit* ViewBaseV2::moveHeldHit(const sp::Hit& position) {
    if (!_model.hasHit(position.id))
        return nullptr;
    // The stored hit keeps its press coordinates; only the current position is overwritten.
    sp::Hit& stored = _model.getMutableHit(position.id);
    stored.x = position.x;
    stored.y = position.y;
    repaint();
    return &stored;
}

void ViewBaseV2::mouseDrag(const juce::MouseEvent& event) {
    if (!isVisible())
        return;
    // Drags of an id that is not held, such as one pressed while the view was hidden, are ignored.
    if (sp::Hit* stored = moveHeldHit(hitFor(event))) {
        _model.hitChange.set(*stored);
        repaint();
    }
}

// A press that began is always released, even when the view was hidden in between: otherwise
// the model would keep the contact and the widget its pressed look.
void ViewBaseV2::mouseUp(const juce::MouseEvent& event) {
    const sp::Hit position = hitFor(event);
    // A hidden view still finishes a contact it holds, but ignores releases of contacts it never
    // took.
    if (!isVisible() && !_model.hasHit(position.id))
        return;
    setPressed(false);
    if (sp::Hit* stored = moveHeldHit(position)) {
        // Copied before removal, because removeHit may invalidate the reference to the stored hit.
        const sp::Hit released = *stored;
        _model.removeHit(position.id);
        _model.hitUp.set(released);
    }
}

void ViewBaseV2::mouseDoubleClick(const juce::MouseEvent& event) {
    if (!isVisible())
        return;
    // A double click is reported through hitDouble only; it is neither added as a held hit nor
    // released.
    const sp::Hit hit = pressAt(event);
    repaint();
    _model.hitDouble.set(hit);
    repaint();
}

void ViewBaseV2::followModelFlags() {
    setVisible(_model.visible.value);
    // A disabled or hit-ignoring view passes clicks through for itself and for its children alike.
    const bool takesClicks = !_model.ignoringHit.value && _model.enabled.value;
    setInterceptsMouseClicks(takesClicks, takesClicks);
    repaint();
}

Wrap::Wrap(ViewBaseV2* view)
    : _view(view),
      _followVisibility([this] { followVisibility(); }),
      action_updateVisibility(visibilityChanged, [this] { _followVisibility.request(); }) {
    AbstractUI::JUCEImplementation implementation;
    // The lambda keeps the raw pointer rather than this, and adds the widget shown and at the end
    // of the parent's child order.
    ViewBaseV2* hosted = _view.get();
    implementation.fnInit = [hosted](juce::Component& parent) {
        if (hosted == nullptr)
            return;
        hosted->setVisible(true);
        parent.addChildComponent(hosted, -1);
    };
    setImplementationContext(implementation);
}

Wrap::~Wrap() = default;

void Wrap::setFrame(const sp::Frame& frame) {
    AbstractUI::ViewBase::setFrame(frame);
    if (_view == nullptr)
        return;
    // Compared in whole pixels: a fractional frame would otherwise never match the component.
    const auto bounds = AbstractUI::TruncatedBounds({0.0f, 0.0f, frame.w, frame.h});
    // Resizing only on a real change avoids a resized call, and a relayout, for every frame that
    // keeps the same whole-pixel size.
    if (bounds && (bounds->getWidth() != _view->getWidth() || bounds->getHeight() != _view->getHeight()))
        _view->setBounds(*bounds);
}

void Wrap::setVisible(const bool& visible) {
    AbstractUI::ViewBase::setVisible(visible);
}

void Wrap::followVisibility() {
    if (_view == nullptr)
        return;
    _view->setVisible(isVisible());
    // Unlike followModelFlags, hidden also stops clicks here, since the leaf's visibility decides
    // it.
    const bool takesClicks = !isIgnoringHit() && isEnabled() && isVisible();
    _view->setInterceptsMouseClicks(takesClicks, takesClicks);
}

} // namespace View
} // namespace sp
