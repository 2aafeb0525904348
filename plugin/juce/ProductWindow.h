#pragma once

// The product window as one JUCE component: the root view built over the view model, mirrored
// into components. The editor shows it over its whole area.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessolvik {
namespace ViewModel {
struct OneView;
}
namespace View {

class Application1;

class ProductWindow : public juce::Component {
public:
    static constexpr int DefaultWidth = 932;
    static constexpr int DefaultHeight = 430;
    /// The smallest size the editor lets a host give.
    static constexpr int MinimumWidth = 250;
    static constexpr int MinimumHeight = 430;

    /// Message thread. Builds the window over the view model, which must outlive it; shown as
    /// setShown takes it.
    explicit ProductWindow(ViewModel::OneView& viewModel, bool shown = true);
    /// Message thread. Stops the shared animation clock when no other window is open, then
    /// releases every widget; the view model keeps its state.
    ~ProductWindow() override;

    /// Message thread. The mirror of the view tree takes the whole area.
    void resized() override;
    /// Message thread. While the window can be seen it runs the animation clock that every
    /// shown window shares, and its piano rolls follow the capture; while it cannot, neither
    /// ticks. Shown again, the piano rolls catch up at once.
    void setShown(bool shown);
    bool isShown() const;

    /// Message thread.
    Application1& getRootView();
    /// Message thread. The component that mirrors the view tree.
    juce::Component& getTreeComponent();

private:
    void hideViews();

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace View
} // namespace tessolvik
