/*
 * Builds a small window from a DynamicV1 description: a vertical root holding a toolbar that
 * switches at 500 points of width, a 4-point line, and a content row. The content row holds a
 * label, an 8-point line and a 200-wide side column. The test skips when there is no display. It
 * lays the window out once at 932 by 430 and checks each button's frame both in its parent's
 * layout and in window coordinates. It then closes the collapsible section and waits for its
 * animation, and finally narrows the window to 400 so the narrow toolbar shows. Pictures are saved
 * only when TESSOLVIK_PICTURE_DIR is defined.
 */
#include "ui/BasicWidgetViewModels.h"
#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/CommonColorScheme.h"
#include "ui/juce/Label.h"
#include "ui/juce/V2_Widgets.h"
#include "ui/juce/V_DynamicCollapsibleView.h"
#include "ui/juce/V_DynamicView.h"

#include "support/ComponentPictures.h"
#include "support/JuceTestEnvironment.h"

#include "support/FramePrinting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace {

using Build = sp::View::DynamicV1::Build;
using sp::LayoutValue;

LayoutValue P(float v) {
    return LayoutValue::Pixels(v);
}

// The window's own background, as the editor paints it.
struct Background : juce::Component {
    void paint(juce::Graphics& g) override { g.fillAll(AbstractUI::ColorScheme::instance().background); }
};

// A window of a toolbar that changes at 500 points of width, a line and a content row. The wide
// toolbar holds a collapsible section of three buttons and a row with a fourth, centred.
struct SmallWindow {
    SmallWindow() : log("log") {
        Build b;
        b.Vertical(LayoutValue::Fill());
        // The two 36-high rows that follow are the narrow and the wide toolbar. The 500 breakpoint
        // chooses which of the two shows.
        b.WidthBreakpoints({500.0f}, P(36));
        b.Horizontal(LayoutValue::Fill()).Add(button("small"), P(36)).Spacer(LayoutValue::Fill()).End();
        b.Horizontal(LayoutValue::Fill()).Add(button("plus"), P(36)).Spacer(P(12));
        b.Collapsible(section, LayoutValue::Fill()).Horizontal(LayoutValue::Fill()).Spacer(P(0));
        // Inside the 160-wide row of the section, "a" sits at 0, "b" at 36 + 4 = 40 and "c" at 80.
        b.Horizontal(P(160)).Add(button("a"), P(36)).Spacer(P(4)).Add(button("b"), P(36)).Spacer(P(4));
        b.Add(button("c"), P(36)).End();
        // The two filling spacers centre "d" in what is left of the row.
        b.Horizontal(LayoutValue::Fill()).Spacer(LayoutValue::Fill()).Add(button("d"), P(96));
        b.Spacer(LayoutValue::Fill()).End();
        b.End().End(); // the section's row, the collapsible
        b.Spacer(P(6)).Add(button("setup"), P(36)).End();
        b.End(); // the toolbar
        b.Line(P(4));
        b.Horizontal(LayoutValue::Fill())
            .Add(labelView = new AbstractUI::View::Label(log), LayoutValue::Fill());
        b.Line(P(8)).Vertical(P(200)).Add(button("side"), P(36)).Spacer(LayoutValue::Fill()).End().End();
        // The root holds the built tree, and the bridge added to the window shows it.
        root.reset(b.get());
        bridge = std::make_unique<AbstractUI::AbstractUIComponent>(root.get());
        window.addAndMakeVisible(*bridge);
    }

    // The model goes in a deque because emplace_back on a deque keeps the models already stored at
    // their addresses, and each MButton is built from a reference to its model. The maps keep the
    // button and its Wrap under the given name for lookups. A repeated name would replace the
    // earlier entries.
    AbstractUI::ViewBase* button(const std::string& name) {
        models.emplace_back(name, true, "");
        auto* widget = new sp::View::MButton(models.back());
        buttons[name] = widget;
        wraps[name] = new sp::View::Wrap(widget);
        return wraps[name];
    }

    // at() throws for a name that was never made. The button's own bounds are mapped into window
    // coordinates.
    juce::Rectangle<int> inWindow(const std::string& name) {
        juce::Component* c = buttons.at(name);
        return window.getLocalArea(c, c->getLocalBounds());
    }

    std::deque<sp::ViewModel::MButton> models;
    std::map<std::string, sp::View::MButton*> buttons;
    std::map<std::string, sp::View::Wrap*> wraps;
    sp::ViewModel::CollapsibleView section;
    AbstractUI::ViewModel::Label log;
    AbstractUI::View::Label* labelView = nullptr;
    std::unique_ptr<sp::View::DynamicV1> root;
    Background window;
    std::unique_ptr<AbstractUI::AbstractUIComponent> bridge;
};

// Without a picture folder, this does nothing.
void SavePicture(juce::Component& c, const std::string& name) {
#ifdef TESSOLVIK_PICTURE_DIR
    tessolvik::test::SavePicture(tessolvik::test::Snapshot(c), TESSOLVIK_PICTURE_DIR, name);
#else
    (void)c, (void)name;
#endif
}

TEST(SmallWindow, OneLayoutPassFramesEveryVisibleChild) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "a window needs a display";
    SmallWindow w;
    w.window.addToDesktop(0);
    w.window.setBounds(0, 0, 932, 430);
    w.window.setVisible(true);
    // Setting the bridge's bounds runs the single layout pass that every check below reads.
    w.bridge->setBounds(0, 0, 932, 430); // the one layout pass

    struct Expected {
        std::string name;
        sp::Frame frame;               // in its parent's layout
        juce::Rectangle<int> inWindow; // of the button's component
    };
    // Worked from 932 by 430: "plus" (36) plus a spacer (12) puts the section at x 48, so a, b and
    // c land at 48, 88 and 128. "setup" ends the toolbar at 932 - 36 = 896. The section's row is
    // 160 wide, so the row beside it starts at 208 and runs to 890, which makes it 682 wide and
    // puts "d" at (682 - 96) / 2 = 293, or 501 in the window. "side" sits at 932 - 200 = 732 and y
    // 36 + 4 = 40.
    const Expected buttons[] = {
        {"plus", {0, 0, 36, 36}, {0, 0, 36, 36}},      {"a", {0, 0, 36, 36}, {48, 0, 36, 36}},
        {"b", {40, 0, 36, 36}, {88, 0, 36, 36}},       {"c", {80, 0, 36, 36}, {128, 0, 36, 36}},
        {"d", {293, 0, 96, 36}, {501, 0, 96, 36}},     {"setup", {896, 0, 36, 36}, {896, 0, 36, 36}},
        {"side", {0, 0, 200, 36}, {732, 40, 200, 36}},
    };
    for (const Expected& e : buttons) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(w.wraps.at(e.name)->getFrame(), e.frame);
        EXPECT_TRUE(w.buttons.at(e.name)->isShowing());
        EXPECT_EQ(w.inWindow(e.name), e.inWindow);
    }
    EXPECT_FALSE(w.buttons.at("small")->isShowing()) << "the narrow toolbar is hidden";
    EXPECT_FALSE(w.root->getElements()[0]->getElements()[0]->asView().isVisible());

    const auto top = w.root->getElements();
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0]->asView().getFrame(), (sp::Frame{0, 0, 932, 36}));
    EXPECT_EQ(top[1]->asView().getFrame(), (sp::Frame{0, 36, 932, 4}));
    EXPECT_EQ(top[2]->asView().getFrame(), (sp::Frame{0, 40, 932, 390}));
    // The label gets 932 - 8 - 200 = 724, and its height is 430 - 40 = 390.
    EXPECT_EQ(w.labelView->getFrame(), (sp::Frame{0, 0, 724, 390}));
    EXPECT_EQ(top[2]->getElements()[1]->asView().getFrame(), (sp::Frame{724, 0, 8, 390}));
    SavePicture(w.window, "window_open");

    // Closing the section gives its width to the row beside it, whose button moves left.
    w.section.expanded = false;
    w.section.changed();
    auto* collapsible = dynamic_cast<sp::DynamicCollapsibleView*>(
        w.root->getElements()[0]->getElements()[1]->getElements()[2]);
    ASSERT_NE(collapsible, nullptr);
    ASSERT_TRUE(tessolvik::test::PumpMessagesUntil(
        [&] { return !collapsible->isAnimating() && w.inWindow("d").getX() == 421; }));
    EXPECT_EQ(w.wraps.at("a")->getFrame().w, 36.0f) << "the section's buttons keep their size, clipped";
    SavePicture(w.window, "window_closed");

    // 400 is below the 500 breakpoint, so the narrow toolbar takes the place of the wide one, and
    // "side" moves to x 400 - 200 = 200.
    w.window.setBounds(0, 0, 400, 430);
    w.bridge->setBounds(0, 0, 400, 430);
    EXPECT_TRUE(w.buttons.at("small")->isShowing()) << "at 400 points the narrow toolbar shows";
    EXPECT_FALSE(w.buttons.at("plus")->isShowing());
    EXPECT_EQ(w.inWindow("small"), juce::Rectangle<int>(0, 0, 36, 36));
    EXPECT_EQ(w.inWindow("side"), juce::Rectangle<int>(200, 40, 200, 36));
    SavePicture(w.window, "window_narrow");
}

} // namespace
