#include "plugin/juce/Application1.h"

#include "plugin/juce/LayoutShorthands.h"
#include "plugin/juce/WindowSections.h"
#include "resources/EmbeddedIcons.h"
#include "resources/EmbeddedLook.h"
#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/SliderWithTextInput.h"
#include "ui/juce/V2_Widgets.h"
#include "ui/juce/V_DraggableFileView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessolvik {
namespace View {

namespace {

using sp::LayoutValue;
using namespace LayoutShorthands;

// The bottom bar's points beside the grid bar: the file button, a line, the log button and a
// spacer. The grid bar is thus as wide as the window's arrangements less these, and its
// breakpoints fall with theirs.
constexpr float besideGridBar = 36.0f + 8.0f + 36.0f + 6.0f;

// The grid bar's ratio arrangement in two halves, so that the middle window arrangement can put
// them in two rows: modes, host switches, tempo and tap, then subdivision and snapping.
void addRatioArrangementBeginning(Build& b, sp::ViewModel::PianoRollGridSetup& bar, bool host) {
    b.Add(ButtonView(bar.timeModeButton), Ratio(1)).Add(ButtonView(bar.beatsModeButton), Ratio(1));
    if (host) {
        b.Spacer(Px(4)).Add(ButtonView(bar.hostSyncButton), Ratio(1));
        b.Add(ButtonView(bar.hostTempoButton), Ratio(1));
    }
    b.Spacer(Px(4)).Add(ButtonView(bar.tempoSetButton), Px(36));
    b.Add(new AbstractUI::View::SliderWithTextInput(bar.tempoSlider, bar.tempoSetButton), Px(100));
    b.Add(ButtonView(bar.tapButton), Ratio(1)).Spacer(Px(4));
}

void addRatioArrangementEnd(Build& b, sp::ViewModel::PianoRollGridSetup& bar) {
    b.Add(ButtonView(bar.subdivisionMinusButton), Ratio(0.75f))
        .Add(LabelView(bar.subdivisionLabel), Ratio(1));
    b.Add(ButtonView(bar.subdivisionPlusButton), Ratio(0.75f)).Spacer(Px(4));
    b.Add(ButtonView(bar.tripletButton), Ratio(1)).Spacer(Px(4));
    b.Add(ButtonView(bar.snapGridButton), Ratio(1))
        .Add(ButtonView(bar.snapObjectsButton), Ratio(1))
        .Spacer(Px(4));
}

// The upper of the grid bar's two rows, across the whole width of the wide arrangement where the
// filters take a row of their own: the time base, the host switches and the tempo, as the ratio
// arrangement begins. At 460 points a ratio unit is 62.4 points (5 units and 148 fixed with the
// host buttons).
void buildGridBarUpperRow(Build& b, ViewModel::OneView& model) {
    b.Horizontal(Px(36));
    addRatioArrangementBeginning(b, model.gridSetup, !model.standaloneMode);
    b.End();
}

// The grid bar in five widths; the host switches only where a host is. Up to the width where the
// filters join the toolbar, the rest of the bar is in the upper row above it.
sp::View::DynamicV1* buildGridBar(ViewModel::OneView& model) {
    sp::ViewModel::PianoRollGridSetup& bar = model.gridSetup;
    const bool host = !model.standaloneMode;
    const auto tempo = [&bar] {
        return new AbstractUI::View::SliderWithTextInput(bar.tempoSlider, bar.tempoSetButton);
    };

    // The ratio arrangement's widest caption, "TEMPO" (42 points), needs a ratio unit of 42
    // points: 160 fixed points and 10.5 units with the host buttons (600), 156 and 8.5 without
    // (510); both less than the 646 above which it shows.
    Build b;
    b.WidthBreakpoints({120, wideArrangementWidth - besideGridBar, filtersInToolbarWidth - besideGridBar,
                        host ? 900.0f : 820.0f},
                       Fill);
    b.Horizontal(Fill).End();
    b.Horizontal(Fill)
        .Add(ButtonView(bar.timeModeButton), Fill)
        .Add(ButtonView(bar.beatsModeButton), Fill)
        .End();

    // The ratio arrangement's end, under its beginning in the upper row.
    b.Horizontal(Fill);
    addRatioArrangementEnd(b, bar);
    b.End();

    b.Horizontal(Fill);
    addRatioArrangementBeginning(b, bar, host);
    addRatioArrangementEnd(b, bar);
    b.End();

    b.Horizontal(Fill).Add(LabelView(bar.gridLabel), Px(40));
    b.Add(ButtonView(bar.timeModeButton), Px(60)).Add(ButtonView(bar.beatsModeButton), Px(60)).Spacer(Fill);
    if (host) {
        b.Add(LabelView(bar.hostLabel), Px(40)).Add(ButtonView(bar.hostSyncButton), Px(60));
        b.Add(ButtonView(bar.hostTempoButton), Px(60));
    }
    b.Spacer(Fill).Add(ButtonView(bar.tempoSetButton), Px(36)).Add(tempo(), Px(140));
    b.Add(ButtonView(bar.tapButton), Px(36)).Spacer(Fill);
    b.Add(ButtonView(bar.subdivisionMinusButton), Px(36)).Add(LabelView(bar.subdivisionLabel), Px(40));
    b.Add(ButtonView(bar.subdivisionPlusButton), Px(36)).Spacer(Px(18));
    b.Add(ButtonView(bar.tripletButton), Px(36)).Spacer(Fill).Add(LabelView(bar.snapLabel), Px(40));
    b.Add(ButtonView(bar.snapGridButton), Px(60))
        .Add(ButtonView(bar.snapObjectsButton), Px(60))
        .Spacer(Px(4));
    b.End();

    return b.get();
}

// The piano roll with its log, and the setup panel, beside or below each other.
void buildContentChild(Build& b, ViewModel::OneView& model, bool stacked) {
    const auto open = [&b, stacked] { stacked ? b.Vertical(Fill) : b.Horizontal(Fill); };
    b.Collapsible(model.setupSection, Fill);
    open();
    b.Collapsible(model.logSection, Fill);
    open();
    buildPianoRollSection(b, model);
    buildLogSection(b, model);
    b.End().End();
    stacked ? buildSetupPanelBelow(b, model) : buildSetupPanelBeside(b, model);
    b.End().End();
}

// Narrower content is always stacked, and the setup panel shares the height with the piano roll
// and the log, so that none of them is squeezed out by the panel's 380 points; content of 460
// points or more takes the short panel.
void buildStackedContent(Build& b, ViewModel::OneView& model, const sp::LayoutValue& size, bool shortPanel) {
    b.Collapsible(model.setupSection, size).Vertical(Fill);
    b.Collapsible(model.logSection, Ratio(1)).Vertical(Fill);
    buildPianoRollSection(b, model);
    buildLogSection(b, model);
    b.End().End();
    shortPanel ? buildShortSetupPanelBelow(b, model) : buildSetupPanelBelow(b, model, Ratio(1));
    b.End().End();
}

// Content wider than the wide arrangement's least, beside or below each other by its shape.
void buildContent(Build& b, ViewModel::OneView& model) {
    b.WidthBreakpoints({sideBySideWidth}, Ratio(1));
    buildStackedContent(b, model, Fill, true);
    b.RatioSelect(Fill);
    for (const bool stacked : {false, true})
        buildContentChild(b, model, stacked);
    b.End();
    b.End();
}

// The channel buttons at 36 points, or sharing the row (36 points at 732, 19 at 460).
void buildChannelRow(Build& b, ViewModel::OneView& model, bool shared) {
    b.Vertical(Px(44)).Stack(Px(44)).Vertical(Fill).Line(Px(8));
    b.Horizontal(Px(36)).Spacer(Px(48)).Add(ButtonView(model.allChannelsButton), Px(36)).Line(Px(8));
    for (sp::ViewModel::MButton& channel : model.channelButtons)
        b.Add(ButtonView(channel), shared ? Ratio(1) : Px(36)).Spacer(Px(4));
    if (!shared)
        b.Spacer(Fill);
    b.End();
    b.End().End().End();
}

// The wide arrangement up to the width where the filter group joins the toolbar: the plus
// section opens the filter row and the channel row under the toolbar, and the grid bar's upper
// row stands above the bottom bar.
void buildWideWithFilterRow(Build& b, ViewModel::OneView& model) {
    b.Vertical(Fill).Collapsible(model.displayPlusSection, Fill).Vertical(Fill);
    buildToolbarAboveFilters(b, model);
    // The section's second element, the one it scales.
    b.Vertical(Px(88)).Stack(Px(88)).Vertical(Fill);
    buildFilterRow(b, model);
    buildChannelRow(b, model, true);
    b.End().End().End();
    b.Line(Px(8));
    buildStackedContent(b, model, Ratio(1), true);
    b.End().End();
    b.Line(Px(8));
    buildGridBarUpperRow(b, model);
    b.End();
}

} // namespace

std::unique_ptr<sp::View::DynamicV1> buildWindow(ViewModel::OneView& model) {
    // Every image name of the view model must resolve before a button asks for its icon.
    RegisterEmbeddedIconsOnce();

    Build b;
    b.Stack(Fill).Vertical(Fill);

    b.WidthBreakpoints({wideArrangementWidth, filtersInToolbarWidth}, Fill);
    b.Vertical(Fill);
    buildTopToolbar(b, model);
    b.Line(Px(8));
    buildStackedContent(b, model, Ratio(1), false);
    b.End();
    buildWideWithFilterRow(b, model);
    b.Vertical(Fill).Collapsible(model.displayPlusSection, Fill).Vertical(Fill);
    buildTopToolbar(b, model);
    buildChannelRow(b, model, false);
    b.Line(Px(8));
    buildContent(b, model);
    b.End().End().End();
    b.End();

    b.Line(Px(8));

    b.Horizontal(Px(36));
    // The transparent drag-out area lies over the file icon and takes its presses.
    b.Stack(Px(36)).Add(ButtonView(model.fileButton), Px(36));
    b.Add(new sp::View::Wrap(new sp::View::DraggableFile(model.dragFile)), Px(36)).End();
    b.Line(Px(8)).Add(buildGridBar(model), Fill);
    b.Add(ButtonView(model.logButton), Px(36)).Spacer(Px(6));
    b.End();

    return std::unique_ptr<sp::View::DynamicV1>(b.get());
}

RootMargins ChooseRootMargins(const std::string& description, bool standaloneMode) {
    const juce::String device(description);
    RootMargins result{{5, 5, 5, 5}, false};
    if (device.startsWith("iPhone")) {
        result = {{15, 15, 40, 20}, true};
        for (const char* notch : {"13,4", "14,3", "15,3", "16,2"})
            if (device.endsWith(notch))
                result.margins = {15, 15, 52, 20};
    }
    if (device.startsWith("iPad"))
        result = {{10, 20, 10, 20}, true};
    if (!standaloneMode)
        result.margins = {5, 5, 5, 5};
    return result;
}

Application1::Application1(ViewModel::OneView& model)
    : _model(model),
      _look(std::make_unique<AbstractUI::SharedLookAndFeel::Use>(SetUpEmbeddedLook)),
      _root(buildWindow(model)) {
    addSubViewBase(*_root);
    getStackLayoutProcess().pushLayoutValue(sp::LayoutValue::Pixels(0));
    getStackLayoutProcess().displaySubviewAt(0);
    setFrame(getFrame());

    const RootMargins margins =
        ChooseRootMargins(juce::SystemStats::getDeviceDescription().toStdString(), _model.standaloneMode);
    if (margins.resetScale)
        juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    getStackLayoutProcess().setMargins(margins.margins);

    AbstractUI::JUCEImplementation implementation;
    implementation.fnInit = [](juce::Component& component) {
        component.setOpaque(true);
        component.setPaintingIsUnclipped(false);
        for (juce::Component* child : component.getChildren())
            child->setOpaque(true);
    };
    implementation.fnPaint = [](juce::Component& component, juce::Graphics& g) {
        g.setColour(AbstractUI::ColorScheme::instance().background);
        g.fillRect(0, 0, component.getWidth(), component.getHeight());
    };
    setImplementationContext(implementation);

    sp::ViewModel::PianoRoll::Style& style = _model.pianoRoll.style;
    style.noteColor = PianoRollColours::Note;
    style.selectionColor = PianoRollColours::Selection;
    style.styleChanged();
}

Application1::~Application1() {
    removeAllSubviewBases();
    _root.reset();
    _look.reset();
}

} // namespace View
} // namespace tessolvik
