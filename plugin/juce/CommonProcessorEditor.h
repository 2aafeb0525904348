#pragma once

// The plug-in's editor: the product window over the controller's view model, 932 by 430 points,
// resizable by the host.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tessolvik {
class Controller;
namespace View {
class ProductWindow;
}
} // namespace tessolvik

class CommonProcessorEditor : public juce::AudioProcessorEditor {
public:
    /// Message thread. Builds the window over the controller's view model; the controller
    /// outlives the editor and keeps the window's state when it closes.
    CommonProcessorEditor(juce::AudioProcessor& processor, tessolvik::Controller& controller);
    /// Message thread. Releases the window and, when it was the last one open, the shared
    /// animation clock and look.
    ~CommonProcessorEditor() override;

    /// Message thread. Draws nothing: the window covers the editor.
    void paint(juce::Graphics&) override {}
    /// Message thread. The window takes the editor's whole area.
    void resized() override;

    /// Message thread.
    tessolvik::View::ProductWindow& getWindow() { return *_window; }

private:
    std::unique_ptr<tessolvik::View::ProductWindow> _window;
};
