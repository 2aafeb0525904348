#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/V_DynamicCollapsibleView.h"
#include "ui/juce/V_DynamicView.h"
#include "ui/juce/V_ScrollView.h"

#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Build = sp::View::DynamicV1::Build;
using sp::LayoutValue;
using sp::View::DynamicV1;
using tessolvik::test::PumpMessagesUntil;

constexpr auto Generous = std::chrono::seconds(10);

// A collapsible node holding a row of a 20-point header and a 100-point section.
struct Section {
    explicit Section(bool open) {
        model.expanded = open;
        Build b;
        b.Collapsible(model, LayoutValue::Fill()).Horizontal(LayoutValue::Fill());
        b.Add(new AbstractUI::ViewBase, LayoutValue::Pixels(20))
            .Add(new AbstractUI::ViewBase, LayoutValue::Pixels(100));
        root.reset(b.get());
        node = dynamic_cast<sp::DynamicCollapsibleView*>(root.get());
        row = root->getElements().at(0);
    }

    void set(bool open) {
        model.expanded = open;
        model.changed();
    }

    LayoutValue sectionSize() {
        return row->asMutableLayoutView().getLayoutProcess()->getLayoutValues().values.at(1);
    }

    // Pumps the message loop until the transition has ended, noting every section size seen.
    std::vector<float> runTransition() {
        std::vector<float> seen;
        const bool ended = PumpMessagesUntil(
            [&] {
                const float size = sectionSize().value;
                if (seen.empty() || seen.back() != size)
                    seen.push_back(size);
                return !node->isAnimating();
            },
            Generous);
        EXPECT_TRUE(ended);
        tessolvik::test::PumpPendingMessages();
        seen.push_back(sectionSize().value);
        return seen;
    }

    sp::ViewModel::CollapsibleView model;
    std::unique_ptr<DynamicV1> root;
    sp::DynamicCollapsibleView* node = nullptr;
    DynamicV1* row = nullptr;
};

bool Monotonic(const std::vector<float>& values, bool rising) {
    for (std::size_t i = 1; i < values.size(); ++i)
        if (rising ? values[i] < values[i - 1] : values[i] > values[i - 1])
            return false;
    return true;
}

bool PassesBetween(const std::vector<float>& values) {
    for (const float v : values)
        if (v > 0.0f && v < 100.0f)
            return true;
    return false;
}

TEST(CollapsibleView, StartsInTheStateOfItsFlag) {
    for (const bool open : {true, false}) {
        Section s(open);
        ASSERT_NE(s.node, nullptr);
        EXPECT_EQ(s.node->getAutomaton().getState(), open ? "open" : "close");
        EXPECT_EQ(s.node->getOpenFraction(), open ? 1.0f : 0.0f);
        EXPECT_EQ(s.sectionSize(), LayoutValue::Pixels(open ? 100.0f : 0.0f)) << "applied at once when built";
        EXPECT_EQ(s.row->getElements().at(1)->getModel().size, LayoutValue::Pixels(100))
            << "the node keeps its size";
    }
}

TEST(CollapsibleView, ClosesAndOpensThroughTheTimer) {
    Section s(true);
    s.set(false);
    EXPECT_TRUE(s.node->isAnimating());
    EXPECT_EQ(s.node->getAutomaton().getState(), "open_close");
    std::vector<float> closing = s.runTransition();
    EXPECT_EQ(closing.back(), 0.0f);
    EXPECT_TRUE(Monotonic(closing, false));
    EXPECT_TRUE(PassesBetween(closing));
    EXPECT_EQ(s.node->getAutomaton().getState(), "close");

    s.set(true);
    std::vector<float> opening = s.runTransition();
    EXPECT_EQ(opening.back(), 100.0f);
    EXPECT_TRUE(Monotonic(opening, true));
    EXPECT_TRUE(PassesBetween(opening));
    EXPECT_EQ(s.sectionSize().type, LayoutValue::Type::Pixels);
}

TEST(CollapsibleView, TheSameStateAgainStartsNoTransition) {
    Section s(true);
    s.set(true);
    EXPECT_FALSE(s.node->isAnimating());
    EXPECT_EQ(s.node->getAutomaton().getState(), "open");
    EXPECT_EQ(s.node->getOpenFraction(), 1.0f);
}

TEST(CollapsibleView, TheTimerFollowsTheDirectionTakenAtTheChange) {
    Section s(true);
    s.set(false);
    // A write that no notification follows must not turn the running transition around.
    s.model.expanded = true;
    std::vector<float> closing = s.runTransition();
    EXPECT_EQ(closing.back(), 0.0f);
    EXPECT_TRUE(Monotonic(closing, false));
}

TEST(CollapsibleView, AChangeDuringATransitionSendsItBack) {
    Section s(true);
    s.set(false);
    ASSERT_TRUE(PumpMessagesUntil([&] { return s.sectionSize().value < 90.0f; }, Generous));
    s.set(true);
    std::vector<float> back = s.runTransition();
    EXPECT_EQ(back.back(), 100.0f);
    // Sizes posted before the change may still arrive first; from the turn on it only opens.
    const auto turn = std::min_element(back.begin(), back.end());
    EXPECT_GT(*turn, 0.0f);
    EXPECT_TRUE(Monotonic(std::vector<float>(turn, back.end()), true)) << testing::PrintToString(back);
    EXPECT_EQ(s.node->getAutomaton().getState(), "open");
}

// A vertical node holding a scroll node whose one content leaf is sized from the model.
struct ScrollFixture {
    ScrollFixture() {
        model.height = LayoutValue::Pixels(400);
        content = new AbstractUI::ViewBase;
        Build b;
        b.Vertical(LayoutValue::Fill()).Scroll(model, LayoutValue::Fill()).Add(content, LayoutValue::Fill());
        root.reset(b.get());
        scroll = dynamic_cast<sp::View::ScrollViewDynamic*>(&root->getElements().at(0)->asView());
        bridge = std::make_unique<AbstractUI::AbstractUIComponent>(root.get());
    }

    sp::ViewModel::ScrollViewDynamic model;
    AbstractUI::ViewBase* content = nullptr;
    std::unique_ptr<DynamicV1> root;
    sp::View::ScrollViewDynamic* scroll = nullptr;
    std::unique_ptr<AbstractUI::AbstractUIComponent> bridge;
};

TEST(ScrollViewDynamic, FramesTheViewportAndItsContent) {
    ScrollFixture f;
    ASSERT_NE(f.scroll, nullptr);
    EXPECT_EQ(f.scroll->getContent(), f.content);
    EXPECT_TRUE(f.scroll->getSubViewBases().empty()) << "the content lives in the viewport only";
    f.bridge->setBounds(0, 0, 300, 200);

    juce::Viewport& viewport = f.scroll->getViewport();
    EXPECT_NE(viewport.getParentComponent(), nullptr);
    EXPECT_EQ(viewport.getBounds(), juce::Rectangle<int>(0, 0, 300, 200));
    ASSERT_NE(viewport.getViewedComponent(), nullptr);
    EXPECT_EQ(viewport.getViewedComponent()->getBounds(), juce::Rectangle<int>(0, 0, 290, 400));
    EXPECT_EQ(f.content->getFrame(), (sp::Frame{0, 0, 290, 400}));
    EXPECT_TRUE(viewport.canScrollVertically());

    f.model.height = LayoutValue::Pixels(600);
    f.model.changed();
    EXPECT_EQ(viewport.getViewedComponent()->getBounds(), juce::Rectangle<int>(0, 0, 290, 600));

    f.model.height = LayoutValue::Fill();
    f.model.changed();
    EXPECT_EQ(viewport.getViewedComponent()->getBounds(), juce::Rectangle<int>(0, 0, 290, 200));
    EXPECT_FALSE(viewport.canScrollVertically());

    f.bridge->setBounds(0, 0, 0, 200);
    EXPECT_EQ(viewport.getViewedComponent()->getBounds(), juce::Rectangle<int>(0, 0, 290, 200))
        << "a frame without width sends no content frame";
}

} // namespace
