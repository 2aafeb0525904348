/*
 * Exercises AbstractUIComponent, the JUCE component that mirrors a ViewBase: it turns frames into
 * integer bounds, mirrors sub-views as child components, follows visibility and interactivity
 * flags, turns mouse events into hits, paints through a JUCEImplementation context, and repaints
 * or runs work on the message thread. Tests run on the message thread; OnOtherThread blocks it
 * while a worker calls into the view, and PumpPendingMessages then runs what was posted, so each
 * test sees state before and after posted work. Liveness tokens decide whether posted work still
 * runs once its bridge or view is gone.
 */
#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/MessageThread.h"

#include "support/ComponentPictures.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using AbstractUI::AbstractUIComponent;
using AbstractUI::ViewBase;
using tessolvik::test::MouseAt;
using tessolvik::test::PumpPendingMessages;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Counts the repaints a component asks for; JUCE hands every repaint to its cached image.
struct RepaintCounter : juce::CachedComponentImage {
    explicit RepaintCounter(int& counter) : count(counter) {}
    void paint(juce::Graphics&) override {}
    // Each request is counted and reported as handled; the comma operator increments first and
    // then yields true.
    bool invalidateAll() override { return ++count, true; }
    bool invalidate(const juce::Rectangle<int>&) override { return ++count, true; }
    void releaseResources() override {}
    // Refers to the test's counter, which must outlive this image once the component owns it.
    int& count;
};

// Runs f on a thread of its own and waits for it: the message thread is not free meanwhile.
template <typename F>
void OnOtherThread(F&& f) {
    // join blocks the caller until f returns, so whatever f posts to the message thread is still
    // queued afterwards.
    std::thread(std::forward<F>(f)).join();
}

TEST(Bridge, FramesBecomeBoundsTruncatedTowardZero) {
    struct Case {
        sp::Frame frame;
        std::optional<juce::Rectangle<int>> bounds;
    };
    // Each value truncates toward zero, so 10.9 gives 10 and -0.5 gives 0; huge values clamp to
    // ±(1 << 21), that is ±2097152, and NaN or infinity in any field yields no bounds.
    const Case cases[] = {
        {{10.9f, 5.5f, 99.9f, 20.7f}, juce::Rectangle<int>(10, 5, 99, 20)},
        {{-1.5f, -0.5f, 3.9f, 0.2f}, juce::Rectangle<int>(-1, 0, 3, 0)},
        {{1e30f, 0.0f, 10.0f, 10.0f}, juce::Rectangle<int>(1 << 21, 0, 10, 10)},
        {{0.0f, -1e30f, 10.0f, 1e30f}, juce::Rectangle<int>(0, -(1 << 21), 10, 1 << 21)},
        {{NaN, 0.0f, 10.0f, 10.0f}, std::nullopt},
        {{0.0f, 0.0f, Inf, 10.0f}, std::nullopt},
        {{0.0f, 0.0f, 10.0f, -Inf}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.frame.x << " " << c.frame.y << " " << c.frame.w << " " << c.frame.h);
        EXPECT_EQ(AbstractUI::TruncatedBounds(c.frame), c.bounds);
    }

    ViewBase view;
    AbstractUIComponent bridge(&view);
    // 10.9, 5.5, 99.9, 20.7 become bounds 10, 5, 99, 20, which the bridge writes back into the
    // view's frame.
    view.setFrame({10.9f, 5.5f, 99.9f, 20.7f});
    EXPECT_EQ(bridge.getBounds(), juce::Rectangle<int>(10, 5, 99, 20));
    EXPECT_EQ(view.getFrame(), (sp::Frame{10, 5, 99, 20})) << "the bridge writes its whole-pixel size back";

    view.setFrame({NaN, 1.0f, 50.0f, 50.0f});
    EXPECT_EQ(bridge.getBounds(), juce::Rectangle<int>(10, 5, 99, 20))
        << "a frame that is not finite is not applied";
}

TEST(Bridge, VisibilityAndClicksFollowTheView) {
    struct Case {
        bool visible, enabled, ignoring;
        bool shown, clicks;
    };
    // Columns are the three view flags, then whether the mirror shows and takes clicks: disabling
    // or ignoring hits clears both click flags, hiding clears only visibility, and a click at 5, 5
    // reaches the mirror only when both hold.
    const Case cases[] = {
        {true, true, false, true, true},
        {true, false, false, true, false},
        {true, true, true, true, false},
        {false, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "visible " << c.visible << " enabled " << c.enabled << " ignoring " << c.ignoring);
        ViewBase root, child;
        root.addSubViewBase(child);
        // The flags are set before the bridge exists, so the mirror must take them up when it is
        // built.
        child.setEnabled(c.enabled);
        child.setIgnoringHit(c.ignoring);
        child.setVisible(c.visible);
        AbstractUIComponent bridge(&root);
        root.setFrame({0, 0, 50, 50});
        child.setFrame({0, 0, 20, 20});
        ASSERT_EQ(bridge.getNumChildComponents(), 1);
        juce::Component& mirror = *bridge.getChildComponent(0);
        EXPECT_EQ(mirror.isVisible(), c.shown);
        bool self = false, children = false;
        mirror.getInterceptsMouseClicks(self, children);
        EXPECT_EQ(self, c.clicks);
        EXPECT_EQ(children, c.clicks);
        const bool reaches = c.shown && c.clicks;
        EXPECT_EQ(bridge.getComponentAt(5, 5), reaches ? &mirror : &bridge)
            << "where a click at the view lands";
    }

    ViewBase root, child;
    child.setVisible(false);
    root.addSubViewBase(child);
    AbstractUIComponent bridge(&root);
    child.setVisible(true);
    EXPECT_TRUE(bridge.getChildComponent(0)->isVisible()) << "a view shown later shows its component";
}

TEST(Bridge, SubViewsAreMirroredReplacedAndRemovedOnTheMessageThreadOnly) {
    ViewBase root, a, b;
    root.addSubViewBase(a);
    AbstractUIComponent bridge(&root);
    ASSERT_EQ(bridge.getNumChildComponents(), 1);
    root.addSubViewBase(b);
    ASSERT_EQ(bridge.getNumChildComponents(), 2);

    juce::Component::SafePointer<juce::Component> firstMirrorOfA(bridge.getChildComponent(0));
    // Adding a view that already has a mirror replaces that child component instead of adding
    // another, so the count stays 2 and the SafePointer to the old one goes null.
    root.addSubViewBase(a);
    EXPECT_EQ(firstMirrorOfA.getComponent(), nullptr) << "a second add replaces the mirror";
    EXPECT_EQ(bridge.getNumChildComponents(), 2);

    root.removeSubViewBase(b);
    EXPECT_EQ(bridge.getNumChildComponents(), 1);

    ViewBase late;
    OnOtherThread([&] { root.addSubViewBase(late); });
    // Pumping before the check shows the change is dropped, not merely still queued.
    PumpPendingMessages();
    EXPECT_EQ(bridge.getNumChildComponents(), 1) << "a tree changed off the message thread is not mirrored";
}

TEST(Bridge, RemovingAllSubViewsKeepsTheComponentsTheViewAddedItself) {
    ViewBase root, a, b;
    juce::Component own;
    AbstractUI::JUCEImplementation implementation;
    // fnInit runs when the bridge is built and adds own to it, so the bridge starts with own plus
    // the mirrors of a and b.
    implementation.fnInit = [&](juce::Component& c) { c.addAndMakeVisible(own); };
    root.setImplementationContext(implementation);
    root.addSubViewBase(a);
    root.addSubViewBase(b);
    AbstractUIComponent bridge(&root);
    ASSERT_EQ(bridge.getNumChildComponents(), 3);

    // Only the two mirrors go; own stays, and a later add mirrors again.
    root.removeAllSubviewBases();
    ASSERT_EQ(bridge.getNumChildComponents(), 1);
    EXPECT_EQ(bridge.getChildComponent(0), &own);

    root.addSubViewBase(a);
    EXPECT_EQ(bridge.getNumChildComponents(), 2);
}

// Hit positions are normalised to the 200 by 100 frame: 50, 25 gives 0.25, 0.25 and 100, 50 gives
// 0.5, 0.5, while the release outside at 250, 75 gives 1.25, 0.75 unclamped. Each down, drag and
// up calls onViewChanged before its hit callback, and the double click carries press 0, 0 and is
// never stored.
TEST(Bridge, PointerContactsBecomeHits) {
    ViewBase view;
    AbstractUIComponent bridge(&view);
    view.setFrame({0, 0, 200, 100});
    std::vector<std::string> calls;
    const auto record = [&](const char* what) {
        return [&calls, what](const sp::Hit& h) {
            calls.push_back(std::string(what) + " " + std::to_string(h.x) + "," + std::to_string(h.y) +
                            " press " + std::to_string(h.pressX) + "," + std::to_string(h.pressY) + " id " +
                            std::to_string(h.id));
        };
    };
    view.onViewChanged = [&] { calls.push_back("changed"); };
    view.onHitDown = record("down");
    view.onHitChange = record("change");
    view.onHitUp = record("up");
    view.onHitDouble = record("double");

    bridge.mouseDrag(MouseAt(bridge, 10, 10));
    bridge.mouseUp(MouseAt(bridge, 10, 10));
    EXPECT_TRUE(calls.empty()) << "drag and release of a contact that is not held do nothing";

    bridge.mouseDown(MouseAt(bridge, 50, 25));
    EXPECT_TRUE(view.hasHit(1));
    bridge.mouseDrag(MouseAt(bridge, 100, 50));
    EXPECT_EQ(view.getMutableHit(1).x, 0.5f);
    bridge.mouseUp(MouseAt(bridge, 250, 75));
    EXPECT_FALSE(view.isHit());
    bridge.mouseDoubleClick(MouseAt(bridge, 20, 10, 2));
    EXPECT_FALSE(view.isHit()) << "a double click is not stored";

    const std::vector<std::string> expected = {
        "changed",
        "down 0.250000,0.250000 press 0.250000,0.250000 id 1",
        "changed",
        "change 0.500000,0.500000 press 0.250000,0.250000 id 1",
        "changed",
        "up 1.250000,0.750000 press 0.250000,0.250000 id 1",
        "double 0.100000,0.100000 press 0.000000,0.000000 id 1",
    };
    EXPECT_EQ(calls, expected);

    bridge.mouseEnter(MouseAt(bridge, 1, 1));
    EXPECT_TRUE(view.getHover());
    bridge.mouseExit(MouseAt(bridge, 1, 1));
    EXPECT_FALSE(view.getHover());
}

TEST(Bridge, PaintsThroughTheViewsImplementationOnly) {
    ViewBase root, plain;
    AbstractUI::JUCEImplementation implementation;
    // Only the root has an implementation; plain has none, so inside it at 2, 2 the root's red
    // fill stays.
    implementation.fnPaint = [](juce::Component&, juce::Graphics& g) { g.fillAll(juce::Colours::red); };
    root.setImplementationContext(implementation);
    root.addSubViewBase(plain);
    AbstractUIComponent bridge(&root);
    root.setFrame({0, 0, 20, 10});
    plain.setFrame({0, 0, 5, 5});
    const juce::Image picture = tessolvik::test::Snapshot(bridge);
    EXPECT_EQ(tessolvik::test::PixelAt(picture, 2, 2), 0xFFFF0000u)
        << "a view without one draws nothing over it";
    EXPECT_EQ(tessolvik::test::PixelAt(picture, 19, 9), 0xFFFF0000u);

    implementation.fnPaint = [](juce::Component&, juce::Graphics& g) { g.fillAll(juce::Colours::blue); };
    root.setImplementationContext(implementation);
    EXPECT_EQ(tessolvik::test::PixelAt(tessolvik::test::Snapshot(bridge), 19, 9), 0xFFFF0000u)
        << "the context is taken once, when the bridge is built";
}

TEST(Bridge, RepaintsAskedForOnOtherThreadsWaitOneAtATime) {
    ViewBase view;
    AbstractUIComponent bridge(&view);
    view.setFrame({0, 0, 10, 10});
    int repaints = 0;
    bridge.setCachedComponentImage(new RepaintCounter(repaints));
    // Installing the image may already count a repaint, so the counter restarts here.
    repaints = 0;

    // A thousand onDataChanged calls from a worker, each under the view's data lock, leave one
    // pending repaint, which runs only when messages are pumped.
    OnOtherThread([&] {
        for (int i = 0; i < 1000; ++i) {
            std::lock_guard<std::mutex> lock(view.getDataLock());
            view.onDataChanged();
        }
    });
    EXPECT_EQ(repaints, 0) << "nothing runs before the message thread is free";
    PumpPendingMessages();
    EXPECT_EQ(repaints, 1);

    OnOtherThread([&] { view.onDataChanged(); });
    PumpPendingMessages();
    EXPECT_EQ(repaints, 2) << "the pending mark is cleared when the repaint runs";

    view.onDataChanged();
    EXPECT_EQ(repaints, 3) << "on the message thread it repaints at once";
}

TEST(Bridge, WorkPostedForADestroyedBridgeOrViewDoesNothing) {
    ViewBase view;
    int resizedCalls = 0;
    view.onViewImplementationResized = [&] { ++resizedCalls; };
    auto bridge = std::make_unique<AbstractUIComponent>(&view);
    // Building the bridge may already resize, so the count restarts here.
    resizedCalls = 0;
    OnOtherThread([&] {
        view.onResized();
        view.onDataChanged();
        view.setVisible(false);
    });
    // The bridge goes while the worker's resize, repaint and visibility work is still queued;
    // pumping afterwards must not reach the view's callbacks.
    bridge.reset();
    PumpPendingMessages();
    EXPECT_EQ(resizedCalls, 0);
    view.onResized();
    view.onDataChanged();
    EXPECT_EQ(resizedCalls, 0) << "the callbacks a destroyed bridge left behind are disarmed";

    int ran = 0;
    auto target = std::make_unique<ViewBase>();
    const AbstractUI::Liveness::Token token = target->livenessToken();
    // RunOnMessageThread runs inline on the message thread and posts otherwise: two posted calls
    // run at the pump, taking ran from 1 to 3, and one posted before its view is destroyed is
    // dropped.
    AbstractUI::RunOnMessageThread(token, [&] { ++ran; });
    EXPECT_EQ(ran, 1) << "on the message thread it runs at once";
    OnOtherThread([&] { AbstractUI::RunOnMessageThread(token, [&] { ++ran; }); });
    OnOtherThread([&] { AbstractUI::RunOnMessageThread(token, [&] { ++ran; }); });
    EXPECT_EQ(ran, 1);
    PumpPendingMessages();
    EXPECT_EQ(ran, 3);
    OnOtherThread([&] { AbstractUI::RunOnMessageThread(token, [&] { ++ran; }); });
    target.reset();
    PumpPendingMessages();
    EXPECT_EQ(ran, 3) << "work posted for a view runs only while it lives";
}

TEST(Bridge, ABridgeOutlivingItsViewLeavesItAlone) {
    auto view = std::make_unique<ViewBase>();
    bool painted = false;
    AbstractUI::JUCEImplementation implementation;
    implementation.fnPaint = [&](juce::Component&, juce::Graphics&) { painted = true; };
    view->setImplementationContext(implementation);
    AbstractUIComponent bridge(view.get());
    view->setFrame({0, 0, 10, 10});
    // The view is destroyed while the bridge stays; mouse, resize and paint on the bridge must
    // then leave it alone, shown by fnPaint never running.
    view.reset();

    bridge.mouseDown(MouseAt(bridge, 1, 1));
    bridge.setBounds(0, 0, 20, 20);
    tessolvik::test::Snapshot(bridge);
    EXPECT_FALSE(painted);
}

TEST(Bridge, ANullViewIsRefused) {
    // The constructor rejects a null view with std::invalid_argument rather than building a bridge
    // with nothing to mirror.
    EXPECT_THROW(AbstractUIComponent(nullptr), std::invalid_argument);
}

} // namespace
