#pragma once

// The product window: one tree of dynamic view nodes built from the view model, every
// arrangement built up front and shown by the layout as the width and shape ask.

#include "plugin/ViewModel.h"
#include "ui/Frame.h"
#include "ui/LayoutView.h"
#include "ui/juce/SharedLookAndFeel.h"
#include "ui/juce/V_DynamicView.h"

#include <memory>
#include <string>

namespace tessolvik {
namespace View {

/// Message thread. The whole window tree over the view model; the caller owns the root.
std::unique_ptr<sp::View::DynamicV1> buildWindow(ViewModel::OneView& model);

/// The margins of the root layout for a device description, and whether the desktop scale
/// must be reset to 1 (phones and tablets). Without standalone mode the margins are 5 all round.
/// Any thread.
struct RootMargins {
    sp::Margins margins;
    bool resetScale = false;
};
RootMargins ChooseRootMargins(const std::string& deviceDescription, bool standaloneMode);

/// The notes and selection band of the main piano roll.
struct PianoRollColours {
    static constexpr const char* Note = "0xff00A0FF";
    static constexpr const char* Selection = "0x9f00A0FF";
};

/// The root view of the window: a stack holding the tree of buildWindow, painted with the
/// colour scheme's background.
class Application1 : public AbstractUI::StackLayoutView {
public:
    /// Message thread. Also takes its share of the process-wide typefaces, colours and
    /// look-and-feel (set up by the first window) and sets the main piano roll's colours on the
    /// view model.
    explicit Application1(ViewModel::OneView& model);
    /// Message thread. Releases the tree and every widget in it, then its share of the look;
    /// the view model stays.
    ~Application1() override;

    /// Message thread.
    sp::View::DynamicV1& getRoot() const { return *_root; }

private:
    ViewModel::OneView& _model;
    // Before the tree: piano roll views take the accent as they are made.
    std::unique_ptr<AbstractUI::SharedLookAndFeel::Use> _look;
    std::unique_ptr<sp::View::DynamicV1> _root;
};

} // namespace View
} // namespace tessolvik
