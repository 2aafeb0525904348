#include "automata/MediaAutomataTimer.h"
#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/V_DynamicCollapsibleView.h"
#include "ui/juce/V_DynamicView.h"
#include "ui/juce/V_ScrollView.h"

#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Build = sp::View::DynamicV1::Build;
using sp::LayoutValue;
using sp::View::DynamicV1;
using tessolvik::test::PumpPendingMessages;

// Holds the shared animation timer's thread at every tick until the test lets it go on. A
// transition moves one step a tick and lays out only the newest step, so a message thread that
// a loaded machine holds back would see none of the steps between: stepped, it sees each.
class SteppedTimer {
public:
    SteppedTimer() {
        sp::SharedAnimationController::instance().addCallback(this, [this] { held(); });
    }
    ~SteppedTimer() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _ending = true;
        }
        _changed.notify_all();
        sp::SharedAnimationController::instance().removeCallback(this);
    }
    SteppedTimer(const SteppedTimer&) = delete;
    SteppedTimer& operator=(const SteppedTimer&) = delete;

    // Lets the tick held now go on and waits until the next one is held: in between, every other
    // callback of the timer has run once. False if no tick came for a minute.
    bool step() {
        std::unique_lock<std::mutex> lock(_mutex);
        _released = _arrived;
        _changed.notify_all();
        return _changed.wait_for(lock, std::chrono::seconds(60), [this] { return _arrived > _released; });
    }

private:
    // The timer's thread, inside a tick.
    void held() {
        std::unique_lock<std::mutex> lock(_mutex);
        const std::uint64_t tick = ++_arrived;
        _changed.notify_all();
        _changed.wait(lock, [&] { return _ending || _released >= tick; });
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::uint64_t _arrived = 0;
    std::uint64_t _released = 0;
    bool _ending = false;
};

// A collapsible node holding a row of a 20-point header and a 100-point section, its animation
// stepped by the test.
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
        timer = std::make_unique<SteppedTimer>();
    }

    void set(bool open) {
        model.expanded = open;
        model.changed();
    }

    LayoutValue sectionSize() {
        return row->asMutableLayoutView().getLayoutProcess()->getLayoutValues().values.at(1);
    }

    // One tick of the timer, then what it asked of the message thread: the size it laid out.
    float step() {
        EXPECT_TRUE(timer->step()) << "the animation timer stopped ticking";
        PumpPendingMessages();
        return sectionSize().value;
    }

    // Steps until the transition has ended, noting every section size seen.
    std::vector<float> runTransition() {
        std::vector<float> seen{sectionSize().value};
        // A third of a second at 60 ticks a second: some 20 ticks.
        for (int ticks = 0; node->isAnimating(); ++ticks) {
            if (ticks == 1000) {
                ADD_FAILURE() << "the transition never ends";
                break;
            }
            const float size = step();
            if (seen.back() != size)
                seen.push_back(size);
        }
        PumpPendingMessages();
        seen.push_back(sectionSize().value);
        return seen;
    }

    sp::ViewModel::CollapsibleView model;
    std::unique_ptr<DynamicV1> root;
    sp::DynamicCollapsibleView* node = nullptr;
    DynamicV1* row = nullptr;
    // Made once the node has registered with the timer, which a held tick would keep it from,
    // and gone before the node.
    std::unique_ptr<SteppedTimer> timer;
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
    for (int ticks = 0; s.sectionSize().value >= 90.0f && ticks < 1000; ++ticks)
        s.step();
    ASSERT_LT(s.sectionSize().value, 90.0f);
    ASSERT_TRUE(s.node->isAnimating());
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

// A content that grows or shrinks while the reader scrolls it, as a log rebuilt during a take:
// the reader stays where they were, or at the end when they were there.
TEST(ScrollViewDynamic, ANewContentHeightKeepsTheReadersPlace) {
    struct Case {
        const char* name;
        float before;
        int readFrom; // -1: the end
        float after;
        int expected; // -1: the end
    };
    const Case cases[] = {
        {"middle, grows", 400, 100, 600, 100},          {"middle, same height", 400, 100, 400, 100},
        {"middle, shrinks past it", 400, 150, 300, -1}, {"end, grows", 400, -1, 600, -1},
        {"end, same height", 400, -1, 400, -1},         {"top, grows", 400, 0, 600, 0},
        {"no scroll range, grows", 150, 0, 600, 0},     {"middle, to the frame's height", 400, 100, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollFixture f;
        f.model.height = LayoutValue::Pixels(c.before);
        f.model.changed();
        f.bridge->setBounds(0, 0, 300, 200);
        juce::Viewport& viewport = f.scroll->getViewport();
        juce::Component* content = viewport.getViewedComponent();
        ASSERT_NE(content, nullptr);
        viewport.setViewPosition(0, c.readFrom < 0 ? content->getHeight() : c.readFrom);

        f.model.height = LayoutValue::Pixels(c.after);
        f.model.changed();
        PumpPendingMessages();
        EXPECT_EQ(content->getHeight(), static_cast<int>(c.after));
        const int end = std::max(0, content->getHeight() - viewport.getViewHeight());
        EXPECT_EQ(viewport.getViewPositionY(), c.expected < 0 ? end : c.expected);
    }
}

// A log cleared and filled again: the cleared text fits in the view and cannot be scrolled, so
// the reader's place from before holds as it grows back: at the end when they followed the end,
// at the top otherwise.
TEST(ScrollViewDynamic, TheReadersPlaceHoldsThroughAContentThatFits) {
    struct Case {
        const char* name;
        int readFrom; // -1: the end
        std::vector<float> heights;
        int expected; // -1: the end
    };
    const Case cases[] = {
        {"end, cleared, grows", -1, {100, 600}, -1},
        {"end, cleared, grows within the view, then past it", -1, {20, 150, 200, 600}, -1},
        {"end, cleared, grows past it twice", -1, {100, 400, 600}, -1},
        {"middle, cleared, grows", 100, {100, 600}, 0},
        {"top, cleared, grows", 0, {100, 600}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollFixture f;
        f.bridge->setBounds(0, 0, 300, 200);
        juce::Viewport& viewport = f.scroll->getViewport();
        juce::Component* content = viewport.getViewedComponent();
        ASSERT_NE(content, nullptr);
        viewport.setViewPosition(0, c.readFrom < 0 ? content->getHeight() : c.readFrom);
        for (const float height : c.heights) {
            f.model.height = LayoutValue::Pixels(height);
            f.model.changed();
            PumpPendingMessages();
        }
        EXPECT_EQ(content->getHeight(), static_cast<int>(c.heights.back()));
        const int end = std::max(0, content->getHeight() - viewport.getViewHeight());
        EXPECT_EQ(viewport.getViewPositionY(), c.expected < 0 ? end : c.expected);
    }
}

} // namespace
