/*
 * Presents the view tree as a single component: Impl builds the root view over the view model and
 * the bridge component that mirrors it. Whether the window is shown is whether Impl holds a use of
 * the shared animation clock. Hiding drops that use and tells every piano roll in the component
 * tree.
 */
#include "plugin/juce/ProductWindow.h"

#include "pianoroll/juce/V_MIDI.h"
#include "plugin/juce/Application1.h"
#include "ui/SharedAnimationClock.h"
#include "ui/juce/AbstractUI_JUCE.h"

#include <functional>
#include <optional>

namespace tessolvik {
namespace View {

struct ProductWindow::Impl {
    explicit Impl(ViewModel::OneView& viewModel) : root(viewModel), bridge(&root) {}

    Application1 root;
    AbstractUI::AbstractUIComponent bridge;
    // Last, so that the clock stops, when no other window uses it, before the widgets go.
    // Held while the window shows.
    std::optional<sp::SharedAnimationClock::Use> clock;
};

namespace {

// Walks depth-first from the component itself through all its descendants, applying f to each
// piano roll found.
void ForEachPianoRoll(juce::Component& component, const std::function<void(sp::View::PianoRoll&)>& f) {
    if (auto* view = dynamic_cast<sp::View::PianoRoll*>(&component))
        f(*view);
    for (auto* child : component.getChildren())
        ForEachPianoRoll(*child, f);
}

} // namespace

ProductWindow::ProductWindow(ViewModel::OneView& viewModel, bool shown)
    : _impl(std::make_unique<Impl>(viewModel)) {
    addAndMakeVisible(_impl->bridge);
    setSize(DefaultWidth, DefaultHeight);
    // A window built hidden never takes a clock use, and its piano rolls are told at once.
    if (shown)
        _impl->clock.emplace();
    else
        hideViews();
}

void ProductWindow::setShown(bool shown) {
    // A repeated call with the same value returns here, so a clock use is never taken twice.
    if (shown == isShown())
        return;
    if (!shown) {
        _impl->clock.reset();
        hideViews();
        return;
    }
    _impl->clock.emplace();
    ForEachPianoRoll(*this, [](sp::View::PianoRoll& view) { view.setWindowShown(true); });
}

void ProductWindow::hideViews() {
    ForEachPianoRoll(*this, [](sp::View::PianoRoll& view) { view.setWindowShown(false); });
    // Its widgets started the widgets' timer when no window shows.
    sp::SharedAnimationClock::instance().stopUnlessUsed();
}

bool ProductWindow::isShown() const {
    return _impl->clock.has_value();
}

ProductWindow::~ProductWindow() {
    // Releasing Impl in the body destroys its members, first the clock, then the bridge, then the
    // root, before the Component base class is torn down.
    _impl.reset();
}

void ProductWindow::resized() {
    _impl->bridge.setBounds(getLocalBounds());
}

Application1& ProductWindow::getRootView() {
    return _impl->root;
}

juce::Component& ProductWindow::getTreeComponent() {
    return _impl->bridge;
}

} // namespace View
} // namespace tessolvik
