#pragma once

// The plug-in's editor: the product window over the controller's view model, 932 by 430 points,
// resizable by the host.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace tessolvik {
class Controller;
namespace View {
class ProductWindow;
}
class WindowShownWatch;
} // namespace tessolvik

class CommonProcessorEditor : public juce::AudioProcessorEditor {
public:
    /// Message thread. Builds the window over the controller's view model; the controller
    /// outlives the editor and keeps the window's state when it closes. The window costs
    /// nothing while it cannot be seen (never shown, or hidden by its host): shown is called
    /// whenever that changes, and with false when the editor goes while its window shows.
    CommonProcessorEditor(juce::AudioProcessor& processor, tessolvik::Controller& controller,
                          std::function<void(bool)> shown = {});
    /// Message thread. Releases the window and, when it was the last one open, the shared
    /// animation clock and look.
    ~CommonProcessorEditor() override;

    /// Message thread. Draws nothing: the window covers the editor.
    void paint(juce::Graphics&) override {}
    /// Message thread. The window takes the editor's whole area.
    void resized() override;

    /// Message thread.
    tessolvik::View::ProductWindow& getWindow() { return *_window; }
    /// Message thread. Whether the window can be seen, as the window system has it.
    bool windowShown() const;

private:
    void shownChanged(bool shown);

    std::unique_ptr<tessolvik::View::ProductWindow> _window;
    std::function<void(bool)> _shown;
    std::unique_ptr<tessolvik::WindowShownWatch> _watch;
};
