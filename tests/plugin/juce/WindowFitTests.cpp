// Every control the window shows, at every width a host can give, lies inside the window and is
// at least as wide as its caption.

#include "WindowTestSupport.h"

#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/NSwitch.h"

#include <gtest/gtest.h>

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
    // The width its caption needs; 0 for an icon.
    float captionWidth;
};

float CaptionWidth(const std::string& caption, float fontSize) {
    const AbstractUI::ColorScheme& scheme = AbstractUI::ColorScheme::instance();
    const float size = fontSize != 0.0f ? fontSize : static_cast<float>(scheme.fontSize);
    return scheme.font(size).getStringWidthFloat(juce::String::fromUTF8(caption.c_str()));
}

// What the window shows: its buttons, each segment of a switch as a control of its own, how
// often each widget model shows and how many switches show. One walk per layout, which skips
// hidden subtrees: the window holds several copies of every section.
struct Shown {
    std::vector<Control> controls;
    std::map<const sp::ViewModel::CommonWidgetInteraction*, std::size_t> counts;
    std::size_t switches = 0;

    std::size_t count(const sp::ViewModel::CommonWidgetInteraction& model) const {
        const auto found = counts.find(&model);
        return found != counts.end() ? found->second : 0;
    }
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
            const bool icon = model.name.empty();
            shown.controls.push_back({icon ? model.image : model.name, bounds, visible,
                                      icon ? 0.0f : CaptionWidth(model.name, model.style.fontSize)});
        }
        auto* bridge = dynamic_cast<AbstractUI::AbstractUIComponent*>(child);
        if (auto* toggle =
                bridge != nullptr ? dynamic_cast<AbstractUI::View::NSwitch*>(&bridge->getView()) : nullptr) {
            ++shown.switches;
            const auto& options = toggle->getModel().options;
            const int n = static_cast<int>(options.size());
            for (int i = 0; i < n; ++i) {
                const Rect segment(bounds.getX() + bounds.getWidth() * i / n, bounds.getY(),
                                   bounds.getWidth() / n, bounds.getHeight());
                shown.controls.push_back(
                    {options[static_cast<std::size_t>(i)], segment, segment.getIntersection(visible),
                     CaptionWidth(options[static_cast<std::size_t>(i)], toggle->getModel().textSize)});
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
std::vector<std::string> Unreachable(const Shown& shown, tessolvik::ViewModel::OneView& m, bool plusOpen,
                                     bool logOpen) {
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
    if (logOpen)
        expectOne("log form switch", shown.switches);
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
    // 434, grid bar 696 and 996, wide arrangement 742, action buttons 772 and 898, side by side
    // 810), and where the old arrangements cut controls off.
    for (const int edge : {251, 270, 271, 280, 281, 429, 431, 434, 435, 470, 471, 508, 696, 697,
                           738, 742, 743, 768, 769, 772, 773, 810, 811, 898, 899, 996, 997, 1400})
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
                                 });
            for (const int width : widths) {
                w.window->setSize(width, height);
                const Rect window = w.window->getLocalBounds();
                const Shown shown = ShownIn(*w.window);
                for (const std::string& what : Unreachable(shown, w.model, s.plus, s.log))
                    misfits[s.name + ", height " + std::to_string(height) + ": " + what].push_back(width);
                for (const Control& c : shown.controls) {
                    const bool inside = window.contains(c.bounds) && c.shown == c.bounds;
                    const bool wideEnough = static_cast<float>(c.bounds.getWidth()) >= c.captionWidth;
                    if (!inside || !wideEnough)
                        misfits[s.name + ", height " + std::to_string(height) + ": " + c.caption +
                                (inside ? " narrower than its caption" : " cut off")]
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
