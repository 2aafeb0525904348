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

// The shown buttons, and each segment of each shown switch as a control of its own.
std::vector<Control> ShownControls(juce::Component& window) {
    std::vector<Control> controls;
    windowtest::ForEachComponent(window, [&](juce::Component& c) {
        const Rect shown = windowtest::ShownArea(window, c);
        if (shown.isEmpty())
            return;
        const Rect bounds = window.getLocalArea(&c, c.getLocalBounds());
        if (auto* button = dynamic_cast<sp::View::MButton*>(&c)) {
            const sp::ViewModel::MButton& model = button->getButtonModel();
            const bool icon = model.name.empty();
            controls.push_back({icon ? model.image : model.name, bounds, shown,
                                icon ? 0.0f : CaptionWidth(model.name, model.style.fontSize)});
            return;
        }
        auto* bridge = dynamic_cast<AbstractUI::AbstractUIComponent*>(&c);
        auto* toggle =
            bridge != nullptr ? dynamic_cast<AbstractUI::View::NSwitch*>(&bridge->getView()) : nullptr;
        if (toggle == nullptr)
            return;
        const auto& options = toggle->getModel().options;
        const int n = static_cast<int>(options.size());
        for (int i = 0; i < n; ++i) {
            const Rect segment(bounds.getX() + bounds.getWidth() * i / n, bounds.getY(),
                               bounds.getWidth() / n, bounds.getHeight());
            controls.push_back(
                {options[static_cast<std::size_t>(i)], segment, segment.getIntersection(shown),
                 CaptionWidth(options[static_cast<std::size_t>(i)], toggle->getModel().textSize)});
        }
    });
    return controls;
}

// What the window must always offer: one copy of each control a user needs at any width, in
// some arrangement. Returns what is missing.
std::vector<std::string> Unreachable(juce::Component& window, tessolvik::ViewModel::OneView& m, bool plusOpen,
                                     bool logOpen) {
    const auto shownCount = [&](const sp::ViewModel::CommonWidgetInteraction& model) {
        return windowtest::ShownButtonAreas(window, model).size();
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
    if (logOpen) {
        std::size_t switches = 0;
        windowtest::ForEachComponent(window, [&](juce::Component& c) {
            auto* bridge = dynamic_cast<AbstractUI::AbstractUIComponent*>(&c);
            if (bridge != nullptr &&
                dynamic_cast<AbstractUI::View::NSwitch*>(&bridge->getView()) != nullptr &&
                !windowtest::ShownArea(window, c).isEmpty())
                ++switches;
        });
        expectOne("log form switch", switches);
    }
    return missing;
}

struct Sections {
    std::string name;
    bool plus, log, setup;
};

TEST(ProductWindow, EveryShownControlFitsTheWindowAndItsCaptionAtEveryWidth) {
    const std::vector<Sections> states = {
        {"all closed", false, false, false},       {"plus open", true, false, false},
        {"log open", false, true, false},          {"setup open", false, false, true},
        {"log and setup open", false, true, true}, {"all open", true, true, true},
    };
    std::vector<int> widths;
    for (int w = tessolvik::View::ProductWindow::MinimumWidth; w < 1400; w += 20)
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
                for (const std::string& what : Unreachable(*w.window, w.model, s.plus, s.log))
                    misfits[s.name + ", height " + std::to_string(height) + ": " + what].push_back(width);
                for (const Control& c : ShownControls(*w.window)) {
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
