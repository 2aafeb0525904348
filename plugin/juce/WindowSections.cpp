#include "plugin/juce/WindowSections.h"

#include "pianoroll/juce/V_MIDI.h"
#include "plugin/juce/LayoutShorthands.h"
#include "plugin/juce/LogTextView.h"
#include "ui/juce/IndexedOptionValue.h"
#include "ui/juce/Label.h"
#include "ui/juce/NSwitch.h"
#include "ui/juce/V2_Widgets.h"

namespace tessolvik {
namespace View {

const sp::LayoutValue topToolbarWidth = sp::LayoutValue::Pixels(408);

namespace {

using sp::LayoutValue;
using namespace LayoutShorthands;

AbstractUI::ViewBase* PianoRollView(sp::ViewModel::PianoRoll& model) {
    return new sp::View::Wrap(new sp::View::PianoRoll(model));
}

AbstractUI::ViewBase* OptionListView(AbstractUI::ViewModel::IndexedOptionValue& model) {
    return new AbstractUI::View::IndexedOptionValue(model);
}

// The manual and maker links, the last row of both setup panels; shared evenly where a third
// of the row is narrower than "OPEN MANUAL" (87 points).
void LinkRow(Build& b, ViewModel::OneView& model) {
    b.WidthBreakpoints({270}, Px(36));
    for (const float maker : {1.0f, 2.0f}) {
        b.Horizontal(Fill).Add(ButtonView(model.openManualButton), Ratio(1)).Spacer(Px(4));
        b.Add(ButtonView(model.morvButton), Ratio(maker)).End();
    }
    b.End();
}

// Buttons of one width with fills between and around them.
void SpreadButtons(Build& b, std::initializer_list<sp::ViewModel::MButton*> buttons, float width) {
    b.Horizontal(Fill).Spacer(Fill);
    for (sp::ViewModel::MButton* button : buttons)
        b.Add(ButtonView(*button), Px(width)).Spacer(Fill);
    b.End();
}

// Buttons of one size with a gap between each two, and fills around them when centred.
void GappedButtons(Build& b, std::initializer_list<sp::ViewModel::MButton*> buttons,
                   const sp::LayoutValue& size, float gap, bool centred) {
    b.Horizontal(Fill);
    if (centred)
        b.Spacer(Fill);
    bool first = true;
    for (sp::ViewModel::MButton* button : buttons) {
        if (!first)
            b.Spacer(Px(gap));
        b.Add(ButtonView(*button), size);
        first = false;
    }
    if (centred)
        b.Spacer(Fill);
    b.End();
}

void FilterGroup(Build& b, ViewModel::OneView& model) {
    b.Horizontal(Fill).Add(ButtonView(model.allFiltersButton), Px(36)).Line(Px(8));
    bool first = true;
    for (sp::ViewModel::MButton* kind :
         {&model.notesButton, &model.controlChangeButton, &model.polyAftertouchButton,
          &model.programChangeButton, &model.aftertouchButton, &model.pitchBendButton}) {
        if (!first)
            b.Spacer(Px(4));
        b.Add(ButtonView(*kind), Px(36));
        first = false;
    }
    b.Line(Px(8)).Add(ButtonView(model.systemCommonButton), Px(36)).Spacer(Px(4));
    b.Add(ButtonView(model.realtimeButton), Px(36)).Spacer(Px(4)).Add(ButtonView(model.sysExButton), Px(36));
    b.End();
}

// Select, clear, wait and pause beside the filter group: sharing the width, at 60 points, or
// spread at 96.
void ActionButtonsBeside(Build& b, ViewModel::OneView& model) {
    b.WidthBreakpoints({264, 390}, Fill);
    const auto beside = {&model.selectButton, &model.clearButton, &model.waitButton, &model.pauseButton};
    GappedButtons(b, beside, Ratio(1), 4, false);
    GappedButtons(b, beside, Px(60), 8, true);
    SpreadButtons(b, beside, 96);
    b.End();
}

} // namespace

AbstractUI::ViewBase* ButtonView(sp::ViewModel::MButton& model) {
    return new sp::View::Wrap(new sp::View::MButton(model));
}

AbstractUI::ViewBase* LabelView(AbstractUI::ViewModel::Label& model) {
    return new AbstractUI::View::Label(model);
}

void buildTopToolbar(Build& b, ViewModel::OneView& model) {
    b.WidthBreakpoints({260, wideArrangementWidth}, Px(36));

    b.Horizontal(Fill).Add(ButtonView(model.clearSmallButton), Px(36)).Spacer(Fill);
    b.Add(ButtonView(model.pauseSmallButton), Px(36)).Spacer(Fill).Add(ButtonView(model.setupButton), Px(36));
    b.End();

    b.Horizontal(Fill);
    for (sp::ViewModel::MButton* action :
         {&model.selectButton, &model.clearButton, &model.pauseButton, &model.waitButton})
        b.Add(ButtonView(*action), Px(54)).Spacer(Fill);
    b.Add(ButtonView(model.setupButton), Px(36)).End();

    b.Horizontal(Px(36)).Add(ButtonView(model.displayPlusButton), Px(36)).Spacer(Px(12));
    // The filter group is the container's second element, the one the section scales.
    b.Collapsible(model.displayPlusSection, Fill).Horizontal(Fill).Spacer(Px(0));
    b.Horizontal(topToolbarWidth).Horizontal(topToolbarWidth).Stack(topToolbarWidth);
    FilterGroup(b, model);
    b.End().End().Spacer(Fill).End();
    // The 60-point buttons take 264 points; in less the buttons share the width, which the wide
    // arrangement keeps above 234.
    ActionButtonsBeside(b, model);
    b.End().End(); // the section's container, the section
    b.Spacer(Px(6)).Add(ButtonView(model.setupButton), Px(36)).End();

    b.End();
}

void buildToolbarAboveFilters(Build& b, ViewModel::OneView& model) {
    b.Horizontal(Px(36)).Add(ButtonView(model.displayPlusButton), Px(36)).Spacer(Px(12));
    ActionButtonsBeside(b, model);
    b.Spacer(Px(6)).Add(ButtonView(model.setupButton), Px(36)).End();
}

void buildFilterRow(Build& b, ViewModel::OneView& model) {
    b.Vertical(Px(44)).Line(Px(8)).Horizontal(Px(36)).Spacer(Px(48)).Stack(topToolbarWidth);
    FilterGroup(b, model);
    b.End().Spacer(Fill).End().End();
}

void buildPianoRollSection(Build& b, ViewModel::OneView& model) {
    b.Vertical(Ratio(1)).Add(PianoRollView(model.pianoRollOverview), Px(36)).Line(Px(4));
    b.Horizontal(Ratio(1)).Add(PianoRollView(model.pianoRoll), Fill).End();
    b.End();
}

void buildLogSection(Build& b, ViewModel::OneView& model) {
    b.Vertical(Ratio(1));
    b.Scroll(model.midiMonitor.scroll, Fill).Add(new LogTextView(model.midiMonitor.label), Fill).End();
    b.Line(Px(8));
    b.Horizontal(Px(36))
        .Spacer(Fill)
        .Add(new AbstractUI::View::NSwitch(model.logDisplaySwitch), Px(210))
        .End();
    b.End();
}

void buildSetupPanelBeside(Build& b, ViewModel::OneView& model) {
    b.Horizontal(Px(380)).Stack(Px(380)).Horizontal(Fill).Line(Px(8)).Vertical(Fill);
    if (model.standaloneMode) {
        b.Horizontal(Fill).Add(OptionListView(model.commonSetup.inputOptions), Fill).Line(Px(8));
        b.Add(OptionListView(model.commonSetup.outputOptions), Fill).End();
    } else {
        b.Spacer(Fill);
    }
    b.Line(Px(8));
    buildBufferLengthRow(b, model);
    b.Line(Px(8)).Add(LabelView(model.aboutLabel), Px(60)).Line(Px(8));
    LinkRow(b, model);
    b.Line(Px(8));
    b.End().End().End().End();
}

void buildSetupPanelBelow(Build& b, ViewModel::OneView& model, const sp::LayoutValue& size) {
    b.Vertical(size).Stack(size).Vertical(Fill).Line(Px(8));
    const auto rightColumn = [&b, &model] {
        b.Vertical(Ratio(1));
        if (model.standaloneMode)
            b.Add(OptionListView(model.commonSetup.outputOptions), Ratio(2)).Line(Px(8));
        b.Line(Px(8));
        buildBufferLengthRow(b, model);
        b.Line(Px(8)).Add(LabelView(model.aboutLabel), Px(60));
        b.End();
    };
    if (model.standaloneMode) {
        b.Horizontal(Fill).Add(OptionListView(model.commonSetup.inputOptions), Ratio(1)).Line(Px(8));
        rightColumn();
        b.End();
    } else {
        // The empty left half gives way where the right one would be narrower than its
        // buffer-length row (212 points).
        b.WidthBreakpoints({424}, Fill).Horizontal(Fill);
        rightColumn();
        b.End().Horizontal(Fill).Spacer(Fill);
        rightColumn();
        b.End().End();
    }
    b.Line(Px(8));
    LinkRow(b, model);
    b.End().End().End();
}

void buildShortSetupPanelBelow(Build& b, ViewModel::OneView& model) {
    if (model.standaloneMode) {
        buildSetupPanelBelow(b, model, Ratio(1));
        return;
    }
    // Where the plug-in's panel would leave its left half empty, the about text takes it, which
    // keeps the panel to 112 points: with the plus section, the log and the grid bar's two rows
    // open in a window 430 high, 88 are left for the piano roll and the log.
    b.Vertical(Px(112)).Stack(Px(112)).Vertical(Fill).Line(Px(8));
    b.Horizontal(Px(60)).Add(LabelView(model.aboutLabel), Ratio(1)).Line(Px(8));
    b.Vertical(Ratio(1)).Spacer(Fill);
    buildBufferLengthRow(b, model);
    b.Spacer(Fill).End().End();
    b.Line(Px(8));
    LinkRow(b, model);
    b.End().End().End();
}

void buildBufferLengthRow(Build& b, ViewModel::OneView& model) {
    b.Horizontal(Px(36)).Spacer(Fill).Add(ButtonView(model.bufferLength10Button), Px(48)).Spacer(Px(4));
    b.Add(ButtonView(model.bufferLength60Button), Px(48)).Spacer(Px(4));
    b.Add(ButtonView(model.bufferLength600Button), Px(48)).Line(Px(8));
    b.Add(ButtonView(model.colorModeButton), Px(48)).Spacer(Px(4)).Spacer(Fill).End();
}

} // namespace View
} // namespace tessolvik
