#include "plugin/juce/CommonProcessorEditor.h"

#include "plugin/Controller.h"
#include "plugin/juce/ProductWindow.h"

CommonProcessorEditor::CommonProcessorEditor(juce::AudioProcessor& processor,
                                             tessolvik::Controller& controller)
    : juce::AudioProcessorEditor(processor),
      _window(std::make_unique<tessolvik::View::ProductWindow>(controller.viewModel)) {
    setResizable(true, false);
    setSize(tessolvik::View::ProductWindow::DefaultWidth, tessolvik::View::ProductWindow::DefaultHeight);
    setWantsKeyboardFocus(true);
    addAndMakeVisible(*_window);
}

CommonProcessorEditor::~CommonProcessorEditor() = default;

void CommonProcessorEditor::resized() {
    if (_window)
        _window->setBounds(getLocalBounds());
}
