/*
 * Tests the base widget view and the Wrap that places such a widget inside the abstract view tree.
 * The base view turns a state name into painting and turns JUCE mouse events into the interaction
 * model's hits and actions. StateView lets a test choose the state name directly, and ModelLog
 * records each model action with its value as text, so a test can compare a whole sequence of
 * actions at once. The Wrap tests check whole-pixel sizing, and that a visibility change made on
 * another thread only takes effect once the message loop runs.
 */
#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/V2_BaseView.h"

#include "support/ComponentPictures.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using sp::View::ViewBaseV2;
using tessolvik::test::MouseAt;
using tessolvik::test::PixelAt;
using tessolvik::test::Snapshot;

// A widget whose state name the test sets, as a subclass does.
struct StateView : ViewBaseV2 {
    using ViewBaseV2::ViewBaseV2;
    void show(const std::string& state) {
        _fixedState = state;
        repaint();
    }
};

// Records the model's actions as text, in firing order.
struct ModelLog {
    explicit ModelLog(sp::ViewModel::CommonWidgetInteraction& m)
        : model(m),
          pressed(m.pressed.action, [this] { add("pressed " + std::to_string(model.pressed.value)); }),
          hover(m.hover.action, [this] { add("hover " + std::to_string(model.hover.value)); }),
          down(m.hitDown.action, [this] { addHit("down", model.hitDown.value); }),
          change(m.hitChange.action, [this] { addHit("change", model.hitChange.value); }),
          up(m.hitUp.action, [this] { addHit("up", model.hitUp.value); }),
          twice(m.hitDouble.action, [this] { addHit("double", model.hitDouble.value); }) {}

    void add(const std::string& line) { lines.push_back(line); }
    // Coordinates print with six decimals, which is the form the expected lines use.
    void addHit(const std::string& what, const sp::Hit& h) {
        add(what + " " + std::to_string(h.x) + "," + std::to_string(h.y) + " id " + std::to_string(h.id) +
            " seq " + std::to_string(h.sequence));
    }

    sp::ViewModel::CommonWidgetInteraction& model;
    std::vector<std::string> lines;
    sp::ConnectTo pressed, hover, down, change, up, twice;
};

TEST(ViewBaseV2, PaintsTheFunctionOfItsStateName) {
    struct Case {
        const char* what;
        bool enabled;
        bool registerDisabled;
        std::string state;
        juce::uint32 centre;
    };
    const juce::uint32 none = 0x00000000u, red = 0xFFFF0000u, blue = 0xFF0000FFu, magenta = 0xFFFF00FFu;
    // A disabled view paints the registered "disabled" state instead of its own and paints nothing
    // if none is registered; a state name that was never registered paints magenta.
    const Case cases[] = {
        {"registered state", true, true, "lit", red},
        {"no state", true, true, "", none},
        {"disabled look", false, true, "lit", blue},
        {"disabled without a look", false, false, "lit", none},
        {"forgotten state", true, true, "forgotten", magenta},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sp::ViewModel::CommonWidgetInteraction model;
        model.enabled.value = c.enabled;
        StateView view(model);
        view.setBounds(0, 0, 120, 40);
        view.addPaintState("lit", [](juce::Graphics& g) { g.fillAll(juce::Colours::red); });
        if (c.registerDisabled)
            view.addPaintState("disabled", [](juce::Graphics& g) { g.fillAll(juce::Colours::blue); });
        view.show(c.state);
        EXPECT_EQ(PixelAt(Snapshot(view), 1, 1), c.centre);
    }

    sp::ViewModel::CommonWidgetInteraction model;
    StateView view(model);
    view.setBounds(0, 0, 120, 40);
    view.show("forgotten");
    const juce::Image picture = Snapshot(view);
    // Black pixels along the middle row show the forgotten state's name written over the magenta.
    int black = 0;
    for (int x = 0; x < 120; ++x)
        black += PixelAt(picture, x, 20) == 0xFF000000u;
    EXPECT_GT(black, 0) << "the forgotten state's name is written across the middle";
    view.addPaintState("forgotten", [](juce::Graphics& g) { g.fillAll(juce::Colours::red); });
    view.repaint();
    EXPECT_EQ(PixelAt(Snapshot(view), 60, 20), 0xFFFF0000u) << "a second registration replaces the first";
}

TEST(ViewBaseV2, PointerEventsBecomeHitsAndActionsOfTheModel) {
    sp::ViewModel::CommonWidgetInteraction model;
    StateView view(model);
    view.setBounds(0, 0, 200, 100);
    view.setVisible(true);
    ModelLog log(model);

    view.mouseEnter(MouseAt(view, 1, 1));
    view.mouseDown(MouseAt(view, 50, 25));
    view.mouseDrag(MouseAt(view, 100, 50));
    view.mouseUp(MouseAt(view, 250, 75));
    view.mouseDoubleClick(MouseAt(view, 20, 10, 2));
    view.mouseExit(MouseAt(view, 1, 1));

    // Hit positions are divided by the view's size: 50,25 on 200 x 100 gives 0.25,0.25, and the
    // release at 250,75 gives 1.25,0.75 without clamping. The double click is logged after pressed
    // is set, with a sequence of the largest unsigned 64-bit value instead of the press's number.
    const std::vector<std::string> expected = {
        "hover 1",
        "pressed 1",
        "down 0.250000,0.250000 id 1 seq 1",
        "change 0.500000,0.500000 id 1 seq 1",
        "pressed 0",
        "up 1.250000,0.750000 id 1 seq 1",
        "pressed 1",
        "double 0.100000,0.100000 id 1 seq 18446744073709551615",
        "hover 0",
    };
    EXPECT_EQ(log.lines, expected);
    EXPECT_TRUE(model.hits.empty()) << "a double click is not stored";
    // The release keeps the x where its press began.
    EXPECT_EQ(model.hitUp.value.pressX, 0.25f);

    log.lines.clear();
    view.mouseDrag(MouseAt(view, 10, 10));
    view.mouseUp(MouseAt(view, 10, 10));
    EXPECT_EQ(log.lines, std::vector<std::string>{"pressed 0"})
        << "a drag and a release that were never pressed only clear the pressed flag";
}

// The log is connected before any event, so the hidden phase can be shown to fire nothing.
TEST(ViewBaseV2, AHiddenViewTakesNoNewContactsButEndsHoverAndPress) {
    sp::ViewModel::CommonWidgetInteraction model;
    StateView view(model);
    view.setBounds(0, 0, 100, 100);
    ModelLog log(model);

    view.setVisible(false);
    view.mouseEnter(MouseAt(view, 1, 1));
    view.mouseDown(MouseAt(view, 1, 1));
    view.mouseUp(MouseAt(view, 1, 1));
    EXPECT_TRUE(log.lines.empty());

    view.setVisible(true);
    view.mouseEnter(MouseAt(view, 1, 1));
    view.mouseDown(MouseAt(view, 10, 10));
    // The view hides between press and release. The contact opened while visible must still close,
    // at 20/100 = 0.2, and the stored hits and sequence must end empty.
    view.setVisible(false);
    log.lines.clear();
    view.mouseExit(MouseAt(view, 1, 1));
    view.mouseExit(MouseAt(view, 1, 1));
    view.mouseUp(MouseAt(view, 20, 20));
    const std::vector<std::string> expected = {
        "hover 0",
        "pressed 0",
        "up 0.200000,0.200000 id 1 seq 1",
    };
    EXPECT_EQ(log.lines, expected) << "hover ends once, and a press begun while visible is released";
    EXPECT_FALSE(model.pressed.value);
    EXPECT_TRUE(model.hits.empty());
    EXPECT_TRUE(model.hitSequence.empty());
}

TEST(ViewBaseV2, ClicksFollowTheModelsFlags) {
    struct Case {
        bool enabled, visible, ignoring;
        bool clicks;
    };
    // Clicks depend only on enabled and on ignoringHit being off; the visible flag sets the
    // component's visibility but does not change click interception.
    const Case cases[] = {
        {true, true, false, true},
        {true, true, true, false},
        {false, true, false, false},
        {true, false, false, true},
    };
    for (const Case& c : cases) {
        sp::ViewModel::CommonWidgetInteraction model;
        StateView view(model);
        model.enabled.value = c.enabled;
        model.visible.value = c.visible;
        model.ignoringHit.value = c.ignoring;
        // The flags are written without firing, then a single ignoringHit action is fired before
        // the view is read.
        model.ignoringHit.action();
        bool self = true, children = true;
        view.getInterceptsMouseClicks(self, children);
        EXPECT_EQ(self, c.clicks);
        EXPECT_EQ(children, c.clicks);
        EXPECT_EQ(view.isVisible(), c.visible);
    }
}

TEST(Wrap, SizesItsWidgetInWholePixelsAtTheOrigin) {
    sp::ViewModel::CommonWidgetInteraction model;
    auto* view = new StateView(model);
    sp::View::Wrap wrap(view);

    // Sizes are truncated, not rounded, so 10.7 x 20.2 becomes 10 x 20, and the frame's 30,40
    // offset does not move the widget from the origin.
    wrap.setFrame({30.0f, 40.0f, 10.7f, 20.2f});
    EXPECT_EQ(view->getBounds(), juce::Rectangle<int>(0, 0, 10, 20));

    // Moved aside, it shows whether the same frame sets its bounds again.
    view->setTopLeftPosition(3, 3);
    wrap.setFrame({30.0f, 40.0f, 10.7f, 20.2f});
    EXPECT_EQ(view->getPosition(), juce::Point<int>(3, 3)) << "the same whole-pixel size is not set again";
    // 20.9 also truncates to 20, and only the width change to 11 sets the bounds again.
    wrap.setFrame({0.0f, 0.0f, 11.0f, 20.9f});
    EXPECT_EQ(view->getBounds(), juce::Rectangle<int>(0, 0, 11, 20));
    wrap.setFrame({0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 5.0f});
    EXPECT_EQ(view->getBounds(), juce::Rectangle<int>(0, 0, 11, 20))
        << "a size that is not a number is not applied";
}

TEST(Wrap, TheWidgetJoinsTheBridgeAndFollowsTheWrapsFlags) {
    sp::ViewModel::CommonWidgetInteraction model;
    auto* view = new StateView(model);
    AbstractUI::ViewBase root;
    sp::View::Wrap wrap(view);
    root.addSubViewBase(wrap);
    AbstractUI::AbstractUIComponent bridge(&root);
    root.setFrame({0, 0, 100, 100});
    wrap.setFrame({10, 10, 50, 30});
    // Once the root view sits in an AbstractUIComponent, the widget becomes a child of that
    // component's first child.
    ASSERT_EQ(view->getParentComponent(), bridge.getChildComponent(0));
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->getBounds(), juce::Rectangle<int>(0, 0, 50, 30));

    wrap.setEnabled(false);
    // setVisible from another thread is posted, so the widget stays visible until pending messages
    // are pumped.
    std::thread([&] { wrap.setVisible(false); }).join();
    EXPECT_TRUE(view->isVisible()) << "a change on another thread waits for the message thread";
    ASSERT_TRUE(tessolvik::test::PumpMessagesUntil([&] { return !view->isVisible(); }));
    wrap.setVisible(true);
    bool self = true, children = true;
    view->getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(view->isVisible());
    // Disabling stops clicks while the widget stays visible, and enabling again restores them.
    EXPECT_FALSE(self || children) << "a disabled wrap's widget takes no clicks";
    wrap.setEnabled(true);
    wrap.setVisible(true);
    view->getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self && children);
}

} // namespace
