#include "plugin/juce/CommonProcessorEditor.h"

#include "plugin/Controller.h"
#include "plugin/juce/MessageThreadAtExit.h"
#include "plugin/juce/ProductWindow.h"

namespace {

// Larger than any display; the host chooses within it.
constexpr int MaximumSide = 16384;

} // namespace

CommonProcessorEditor::CommonProcessorEditor(juce::AudioProcessor& processor,
                                             tessolvik::Controller& controller)
    : juce::AudioProcessorEditor(processor),
      _window(std::make_unique<tessolvik::View::ProductWindow>(controller.viewModel)) {
    setResizable(true, false);
    // Below this the arrangements cannot keep every control whole.
    setResizeLimits(tessolvik::View::ProductWindow::MinimumWidth,
                    tessolvik::View::ProductWindow::MinimumHeight, MaximumSide, MaximumSide);
    setSize(tessolvik::View::ProductWindow::DefaultWidth, tessolvik::View::ProductWindow::DefaultHeight);
    setWantsKeyboardFocus(true);
    addAndMakeVisible(*_window);
    tessolvik::MessageThreadAtExit::StaticsMade();
}

CommonProcessorEditor::~CommonProcessorEditor() = default;

void CommonProcessorEditor::resized() {
    if (_window)
        _window->setBounds(getLocalBounds());
}
