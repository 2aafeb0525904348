/*
 * Embeds the product window as the plug-in editor. The constructor sizes the editor within the
 * window's limits, registers the message thread's exit handler and then starts a watch on
 * visibility. Visibility changes go through shownChanged, which tells the window first and then
 * the optional callback. The destructor sends a last false when the window was showing.
 */
#include "plugin/juce/CommonProcessorEditor.h"

#include "plugin/Controller.h"
#include "plugin/juce/MessageThreadAtExit.h"
#include "plugin/juce/ProductWindow.h"
#include "plugin/juce/WindowShownWatch.h"

namespace {

// Larger than any display; the host chooses within it.
constexpr int MaximumSide = 16384;

} // namespace

CommonProcessorEditor::CommonProcessorEditor(juce::AudioProcessor& processor,
                                             tessolvik::Controller& controller,
                                             std::function<void(bool)> shown)
    : juce::AudioProcessorEditor(processor),
      _window(std::make_unique<tessolvik::View::ProductWindow>(controller.viewModel, false)),
      _shown(std::move(shown)) {
    setResizable(true, false);
    // Below this the arrangements cannot keep every control whole.
    setResizeLimits(tessolvik::View::ProductWindow::MinimumWidth,
                    tessolvik::View::ProductWindow::MinimumHeight, MaximumSide, MaximumSide);
    // setSize may call resized, which is why _window is built before the body runs.
    setSize(tessolvik::View::ProductWindow::DefaultWidth, tessolvik::View::ProductWindow::DefaultHeight);
    setWantsKeyboardFocus(true);
    addAndMakeVisible(*_window);
    // This comes after the window exists, so that the statics its construction made are covered by
    // the exit handler.
    tessolvik::MessageThreadAtExit::StaticsMade();
    _watch = std::make_unique<tessolvik::WindowShownWatch>(*this, [this](bool now) { shownChanged(now); });
    // The current state is asked directly, so that a window already visible at construction is
    // reported as shown.
    if (_watch->shown())
        shownChanged(true);
}

CommonProcessorEditor::~CommonProcessorEditor() {
    // The state is read before the watch goes, because that read needs the watch.
    const bool wasShown = _watch->shown();
    // Resetting the watch first means its callback, which reaches this editor, cannot come during
    // teardown.
    _watch.reset();
    if (wasShown && _shown)
        _shown(false);
}

bool CommonProcessorEditor::windowShown() const {
    return _watch->shown();
}

void CommonProcessorEditor::shownChanged(bool shown) {
    _window->setShown(shown);
    if (_shown)
        _shown(shown);
}

void CommonProcessorEditor::resized() {
    if (_window)
        _window->setBounds(getLocalBounds());
}
