// Every control and label the window shows, at every width a host can give, lies inside the
// window and is at least as wide as its caption, and a label as high as its lines.

#include "WindowTestSupport.h"

#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/Label.h"
#include "ui/juce/NSwitch.h"
#include "ui/juce/Slider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using Rect = juce::Rectangle<int>;

struct Control {
    std::string caption;
    // In the window.
    Rect bounds;
    // What of it the window shows.
    Rect shown;
    // The width its caption needs (its widest line); 0 for an icon.
    float captionWidth;
    // The height its caption's lines need.
    float captionHeight;
};

juce::Font CaptionFont(float fontSize) {
    const AbstractUI::ColorScheme& scheme = AbstractUI::ColorScheme::instance();
    return scheme.font(fontSize != 0.0f ? fontSize : static_cast<float>(scheme.fontSize));
}

// A caption of one or more lines.
Control Captioned(const std::string& caption, Rect bounds, Rect shown, float fontSize) {
    const juce::Font font = CaptionFont(fontSize);
    juce::StringArray lines;
    lines.addLines(juce::String::fromUTF8(caption.c_str()));
    float widest = 0.0f;
    for (const juce::String& line : lines)
        widest = std::max(widest, font.getStringWidthFloat(line));
    return {caption, bounds, shown, widest, static_cast<float>(lines.size()) * font.getHeight()};
}

// What the window shows: its buttons, each segment of a switch as a control of its own, the
// tempo slider, the labels, how often each widget model shows and how many switches show. One
// walk per layout, which skips hidden subtrees: the window holds several copies of every section.
struct Shown {
    std::vector<Control> controls;
    std::map<const void*, std::size_t> counts;
    std::size_t switches = 0;

    std::size_t count(const void* model) const {
        const auto found = counts.find(model);
        return found != counts.end() ? found->second : 0;
    }
    std::size_t count(const sp::ViewModel::CommonWidgetInteraction& model) const { return count(&model); }
};

// Bounds and clip in the window's points; children of a component show only inside it.
void Collect(juce::Component& parent, juce::Point<int> origin, Rect clip, Shown& shown) {
    for (juce::Component* child : parent.getChildren()) {
        if (!child->isVisible())
            continue;
        const Rect bounds = child->getBounds() + origin;
        const Rect visible = bounds.getIntersection(clip);
        if (visible.isEmpty())
            continue;
        if (auto* widget = dynamic_cast<sp::View::ViewBaseV2*>(child))
            ++shown.counts[&widget->getModel()];
        if (auto* button = dynamic_cast<sp::View::MButton*>(child)) {
            const sp::ViewModel::MButton& model = button->getButtonModel();
            if (model.name.empty())
                shown.controls.push_back({model.image, bounds, visible, 0.0f, 0.0f});
            else
                shown.controls.push_back(Captioned(model.name, bounds, visible, model.style.fontSize));
        }
        auto* bridge = dynamic_cast<AbstractUI::AbstractUIComponent*>(child);
        AbstractUI::ViewBase* view = bridge != nullptr ? &bridge->getView() : nullptr;
        if (auto* label = dynamic_cast<AbstractUI::View::Label*>(view)) {
            ++shown.counts[&label->getModel()];
            shown.controls.push_back(
                Captioned(label->getModel().text, bounds, visible, label->getModel().fontSize));
        }
        if (auto* slider = dynamic_cast<AbstractUI::View::Slider*>(view)) {
            ++shown.counts[&slider->getModel()];
            shown.controls.push_back(Captioned(slider->getModel().name, bounds, visible,
                                               static_cast<float>(slider->getModel().textSize)));
        }
        if (auto* toggle = dynamic_cast<AbstractUI::View::NSwitch*>(view)) {
            ++shown.switches;
            const auto& options = toggle->getModel().options;
            const int n = static_cast<int>(options.size());
            for (int i = 0; i < n; ++i) {
                const Rect segment(bounds.getX() + bounds.getWidth() * i / n, bounds.getY(),
                                   bounds.getWidth() / n, bounds.getHeight());
                shown.controls.push_back(Captioned(options[static_cast<std::size_t>(i)], segment,
                                                   segment.getIntersection(visible),
                                                   toggle->getModel().textSize));
            }
        }
        Collect(*child, bounds.getPosition(), visible, shown);
    }
}

Shown ShownIn(juce::Component& window) {
    Shown shown;
    Collect(window, {0, 0}, window.getLocalBounds(), shown);
    return shown;
}

// What the window must always offer: one copy of each control a user needs at any width, in
// some arrangement. Returns what is missing.
std::vector<std::string> Unreachable(const Shown& shown, tessolvik::ViewModel::OneView& m, int width,
                                     bool plusOpen, bool logOpen, bool setupOpen) {
    const auto shownCount = [&](const sp::ViewModel::CommonWidgetInteraction& model) {
        return shown.count(model);
    };
    std::vector<std::string> missing;
    const auto expectOne = [&](const std::string& name, std::size_t count) {
        if (count != 1)
            missing.push_back(name + " shown " + std::to_string(count) + " times");
    };
    expectOne("clear", shownCount(m.clearButton) + shownCount(m.clearSmallButton));
    expectOne("pause", shownCount(m.pauseButton) + shownCount(m.pauseSmallButton));
    expectOne("setup", shownCount(m.setupButton));
    expectOne("log", shownCount(m.logButton));
    expectOne("file", shownCount(m.dragFile));
    // Only the smallest toolbar leaves out select and wait.
    if (shownCount(m.clearSmallButton) == 0) {
        expectOne("select", shownCount(m.selectButton));
        expectOne("wait", shownCount(m.waitButton));
    }
    // The wide arrangement, with the plus button, above 460 points between the margins of 5.
    if (width > 470)
        expectOne("plus", shownCount(m.displayPlusButton));
    // Where the plus button shows, what it opens shows whole.
    if (shownCount(m.displayPlusButton) == 1 && plusOpen) {
        for (const sp::ViewModel::MButton* kind :
             {&m.allFiltersButton, &m.notesButton, &m.controlChangeButton, &m.polyAftertouchButton,
              &m.programChangeButton, &m.aftertouchButton, &m.pitchBendButton, &m.systemCommonButton,
              &m.realtimeButton, &m.sysExButton, &m.allChannelsButton})
            expectOne(kind->name, shownCount(*kind));
        for (const sp::ViewModel::MButton& channel : m.channelButtons)
            expectOne("channel " + channel.name, shownCount(channel));
    }
    // The wide arrangement shows the whole grid bar.
    if (shownCount(m.displayPlusButton) == 1) {
        const sp::ViewModel::PianoRollGridSetup& g = m.gridSetup;
        for (const sp::ViewModel::MButton* control :
             {&g.timeModeButton, &g.beatsModeButton, &g.hostSyncButton, &g.hostTempoButton, &g.tempoSetButton,
              &g.tapButton, &g.subdivisionMinusButton, &g.subdivisionPlusButton, &g.tripletButton,
              &g.snapGridButton, &g.snapObjectsButton})
            expectOne("grid bar's " + control->name, shownCount(*control));
        expectOne("tempo slider", shown.count(&g.tempoSlider));
        expectOne("subdivision", shown.count(&g.subdivisionLabel));
    }
    if (logOpen)
        expectOne("log form switch", shown.switches);
    if (setupOpen)
        expectOne("about text", shown.count(&m.aboutLabel));
    return missing;
}

struct Sections {
    std::string name;
    bool plus, log, setup;
};

TEST(ProductWindow, EveryShownControlFitsTheWindowAndItsCaptionAtEveryWidth) {
#ifdef __SANITIZE_THREAD__
    // Each layout takes some 40 times as long under the thread sanitizer, and this test crosses
    // no threads: the breakpoints' edges with every section closed and every one open.
    const std::vector<Sections> states = {{"all closed", false, false, false},
                                          {"all open", true, true, true}};
    constexpr int step = 2000;
#else
    const std::vector<Sections> states = {
        {"all closed", false, false, false},       {"plus open", true, false, false},
        {"log open", false, true, false},          {"setup open", false, false, true},
        {"log and setup open", false, true, true}, {"all open", true, true, true},
    };
    constexpr int step = 20;
#endif
    std::vector<int> widths;
    for (int w = tessolvik::View::ProductWindow::MinimumWidth; w < 1400; w += step)
        widths.push_back(w);
    // Both sides of every breakpoint (window points: toolbar 270, link row 280, setup panel below
    // 434, wide arrangement 470, action buttons beside the plus button 490, filters in the toolbar
    // 742, action buttons beside the filter group 772 and 898, side by side 810, widest grid bar
    // 996), and where the old arrangements cut controls off.
    for (const int edge : {251, 270, 271, 280, 281, 429, 431, 434, 435, 470, 471, 489, 490, 491, 508, 696,
                           697, 738, 742, 743, 760, 768, 769, 772, 773, 810, 811, 898, 899, 996, 997, 1400})
        widths.push_back(edge);
    // Each misfit once, with the widths at which it shows, so that a wrong arrangement reads as
    // one line rather than one per width.
    std::map<std::string, std::vector<int>> misfits;
    for (const Sections& s : states)
        for (const int height : {tessolvik::View::ProductWindow::MinimumHeight, 900}) {
            windowtest::Window w(tessolvik::View::ProductWindow::MinimumWidth, height,
                                 [&s](tessolvik::ViewModel::OneView& m) {
                                     m.displayPlusSection.expanded = s.plus;
                                     m.logSection.expanded = s.log;
                                     m.setupSection.expanded = s.setup;
                                     // The subdivision's widest text, the tempo at the top of
                                     // its range.
                                     m.gridSetup.subdivisionLabel.text = "1/192";
                                     m.gridSetup.tempoSlider.name = "320.00 BPM";
                                 });
            for (const int width : widths) {
                w.window->setSize(width, height);
                const Rect window = w.window->getLocalBounds();
                const Shown shown = ShownIn(*w.window);
                for (const std::string& what : Unreachable(shown, w.model, width, s.plus, s.log, s.setup))
                    misfits[s.name + ", height " + std::to_string(height) + ": " + what].push_back(width);
                for (const Control& c : shown.controls) {
                    const bool inside = window.contains(c.bounds) && c.shown == c.bounds;
                    const bool wideEnough = static_cast<float>(c.bounds.getWidth()) >= c.captionWidth;
                    const bool highEnough = static_cast<float>(c.bounds.getHeight()) >= c.captionHeight;
                    const char* misfit = !inside       ? " cut off"
                                         : !wideEnough ? " narrower than its caption"
                                         : !highEnough ? " lower than its caption"
                                                       : nullptr;
                    if (misfit != nullptr)
                        misfits[s.name + ", height " + std::to_string(height) + ": " + c.caption + misfit]
                            .push_back(width);
                }
            }
        }
    for (const auto& [what, at] : misfits) {
        std::string list;
        for (const int width : at)
            list += " " + std::to_string(width);
        ADD_FAILURE() << what << " at widths" << list;
    }
}

} // namespace
