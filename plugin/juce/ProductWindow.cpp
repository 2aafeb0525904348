#include "plugin/juce/ProductWindow.h"

#include "plugin/juce/Application1.h"
#include "ui/AnimationController.h"
#include "ui/juce/AbstractUI_JUCE.h"

#include <atomic>

namespace tessolvik {
namespace View {

namespace {

std::atomic<int> openWindows{0};

// The first window to open starts the shared clock, the last to close stops it, so closing one
// of two plug-in windows leaves the other animating.
class SharedAnimationClock {
public:
    SharedAnimationClock() {
        if (openWindows.fetch_add(1) == 0)
            AbstractUI::AnimationController::instance().init();
    }
    ~SharedAnimationClock() {
        if (openWindows.fetch_sub(1) == 1)
            AbstractUI::AnimationController::instance().shutdown();
    }
    SharedAnimationClock(const SharedAnimationClock&) = delete;
    SharedAnimationClock& operator=(const SharedAnimationClock&) = delete;
};

} // namespace

struct ProductWindow::Impl {
    explicit Impl(ViewModel::OneView& viewModel) : root(viewModel), bridge(&root) {}

    Application1 root;
    AbstractUI::AbstractUIComponent bridge;
    // Last, so that the clock stops before the widgets it animates go.
    SharedAnimationClock clock;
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

int ProductWindow::openWindowCount() {
    return openWindows.load();
}

} // namespace View
} // namespace tessolvik
