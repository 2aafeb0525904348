#pragma once

// The parts of the product window. Each builder adds one section at the builder's open node
// and closes every node it opens; the nodes and widgets belong to the tree, every widget shows
// a member of the view model. Message thread only.

#include "plugin/ViewModel.h"
#include "ui/LayoutValue.h"
#include "ui/juce/V_DynamicView.h"

namespace AbstractUI {
class ViewBase;
}

namespace tessolvik {
namespace View {

using Build = sp::View::DynamicV1::Build;

/// The width of the toolbar's filter group; its buttons and separators take 404 points of it.
extern const sp::LayoutValue topToolbarWidth;

/// Above this width the window shows its wide arrangement, with the plus button and the filters
/// and channels it opens, and the toolbar its widest form.
inline constexpr float wideArrangementWidth = 460.0f;
/// Above this width the wide arrangement holds the filter group in the toolbar and the channel
/// buttons at 36 points: the channel row takes 48 + 36 + 8 + 16 × 40 points, and the open filter
/// group (498 points with the plus and setup buttons) leaves the action buttons at least 234. Up
/// to it the filters take a row of their own under the toolbar (48 + 404 points), the channel
/// buttons share their row, down to 19 points each at 460, and the grid bar takes two rows.
inline constexpr float filtersInToolbarWidth = 732.0f;
/// Above this width the content may stand side by side: the log beside the piano roll and the
/// setup panel keeps the 210 points of its switch (2 × 210 + 380).
inline constexpr float sideBySideWidth = 800.0f;

/// Message thread. Leaves of the tree over one view-model member; the tree owns them.
AbstractUI::ViewBase* ButtonView(sp::ViewModel::MButton& model);
AbstractUI::ViewBase* LabelView(AbstractUI::ViewModel::Label& model);

/// Message thread. The toolbar, Px 36 high: clear, pause and setup when narrow; the action
/// buttons when middling; the filter group with the action buttons beside it when wide.
void buildTopToolbar(Build& b, ViewModel::OneView& model);
/// Message thread. The toolbar of the wide arrangement where the filter group takes a row of its
/// own: the plus button, the action buttons and setup, Px 36 high.
void buildToolbarAboveFilters(Build& b, ViewModel::OneView& model);
/// Message thread. The filter group in a row of its own under a line, lined up with the channel
/// row, Px 44 high.
void buildFilterRow(Build& b, ViewModel::OneView& model);
/// Message thread. The overview strip over the main piano roll, Ratio 1.
void buildPianoRollSection(Build& b, ViewModel::OneView& model);
/// Message thread. The scrolled log text over the log-form switch, Ratio 1.
void buildLogSection(Build& b, ViewModel::OneView& model);
/// Message thread. The setup panel right of the content, Px 380 wide.
void buildSetupPanelBeside(Build& b, ViewModel::OneView& model);
/// Message thread. The setup panel under the content, Px 380 high unless given another size.
void buildSetupPanelBelow(Build& b, ViewModel::OneView& model,
                          const sp::LayoutValue& size = sp::LayoutValue::Pixels(380));
/// Message thread. The setup panel under content that is at least 460 points wide and may be
/// short: in the plug-in the about text stands beside the capture-length row, Px 112 high; with
/// the device lists it shares the height with the content.
void buildShortSetupPanelBelow(Build& b, ViewModel::OneView& model);
/// Message thread. The capture-length buttons and the colour switch, centred, Px 36 high.
void buildBufferLengthRow(Build& b, ViewModel::OneView& model);

} // namespace View
} // namespace tessolvik
