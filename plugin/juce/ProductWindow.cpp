#include "plugin/juce/ProductWindow.h"

#include "plugin/juce/Application1.h"
#include "ui/SharedAnimationClock.h"
#include "ui/juce/AbstractUI_JUCE.h"

namespace tessolvik {
namespace View {

struct ProductWindow::Impl {
    explicit Impl(ViewModel::OneView& viewModel) : root(viewModel), bridge(&root) {}

    Application1 root;
    AbstractUI::AbstractUIComponent bridge;
    // Last, so that the clock stops, when no other window uses it, before the widgets go.
    sp::SharedAnimationClock::Use clock;
};

ProductWindow::ProductWindow(ViewModel::OneView& viewModel) : _impl(std::make_unique<Impl>(viewModel)) {
    addAndMakeVisible(_impl->bridge);
    setSize(DefaultWidth, DefaultHeight);
}

ProductWindow::~ProductWindow() {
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
