/*
 * Tests layout processes that turn a frame into element frames and visibility through
 * ILayoutProcessDelegate. FakeDelegate records every call and, like a view, drops frames sent to
 * hidden elements. Horizontal and vertical processes split the inner frame (the frame minus left,
 * top, right and bottom margins) along one axis by their layout values. The stack gives every
 * element the whole inner frame, and selecting stacks show exactly one element chosen by width,
 * height or aspect ratio. setDelegate and setLayoutValue lay out again in the last frame;
 * pushLayoutValue does not.
 */
#include "ui/LayoutProcess.h"

#include "support/FramePrinting.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

namespace {

using sp::Frame;
using sp::LayoutValue;

// Elements that behave like views: a hidden element ignores frames.
class FakeDelegate : public sp::ILayoutProcessDelegate {
public:
    // One element's state; its frame changes only while it is visible.
    struct Element {
        bool visible = true;
        Frame frame;
    };

    explicit FakeDelegate(std::size_t count) : elements(count) {}

    std::uint64_t getElementCount() override { return elements.size(); }
    // Calls are recorded in order, and at() throws on a bad index so a stray index fails the test
    // instead of writing out of bounds.
    void setElementVisible(const std::uint64_t& i, const bool& v) override {
        elements.at(i).visible = v;
        visibilityCalls.push_back(i);
    }
    // The call is recorded even when the frame is dropped, so tests can count passes independently
    // of visibility.
    void setElementFrame(const std::uint64_t& i, const Frame& f) override {
        frameCalls.push_back(i);
        if (elements.at(i).visible)
            elements.at(i).frame = f;
    }

    // Indices of visible elements in ascending order, compared against one-element vectors by the
    // selecting tests.
    std::vector<std::size_t> shown() const {
        std::vector<std::size_t> result;
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i].visible)
                result.push_back(i);
        return result;
    }

    std::vector<Element> elements;
    std::vector<std::uint64_t> visibilityCalls;
    std::vector<std::uint64_t> frameCalls;
};

TEST(HorizontalLayoutProcess, PlacesElementsSideBySideInsideTheMargins) {
    sp::HorizontalLayoutProcess p;
    FakeDelegate d(3);
    p.pushLayoutValue(LayoutValue::Pixels(100));
    p.pushLayoutValue(LayoutValue::Ratio(1));
    p.pushLayoutValue(LayoutValue::Ratio(3));
    p.setMargins({10, 5, 20, 15});
    p.setDelegate(d);
    // Worked numbers: margins 10 left, 5 top, 20 right, 15 bottom leave 300 by 80. Pixels take
    // 100, and ratios 1 and 3 split the remaining 200 into 50 and 150. Frames start at x 10 and
    // ignore the frame origin 500, 700, so they are relative to the laid-out frame.
    p.updateForFrame({500, 700, 330, 100});

    EXPECT_EQ(d.elements[0].frame, (Frame{10, 5, 100, 80}));
    EXPECT_EQ(d.elements[1].frame, (Frame{110, 5, 50, 80}));
    EXPECT_EQ(d.elements[2].frame, (Frame{160, 5, 150, 80}));
    EXPECT_EQ(p.getLastFrame(), (Frame{500, 700, 330, 100}));
}

TEST(VerticalLayoutProcess, PlacesElementsTopToBottomInsideTheMargins) {
    sp::VerticalLayoutProcess p;
    FakeDelegate d(3);
    p.pushLayoutValue(LayoutValue::Fill());
    p.pushLayoutValue(LayoutValue::Pixels(40));
    p.pushLayoutValue(LayoutValue::Fill());
    p.setMargins({4, 8, 6, 2});
    p.setDelegate(d);
    // Margins leave 100 by 141. After 40 pixels, two fills share 101 as 50 and 51, the last fill
    // taking the remainder.
    p.updateForFrame({0, 0, 110, 151});

    EXPECT_EQ(d.elements[0].frame, (Frame{4, 8, 100, 50}));
    EXPECT_EQ(d.elements[1].frame, (Frame{4, 58, 100, 40}));
    EXPECT_EQ(d.elements[2].frame, (Frame{4, 98, 100, 51}));
}

TEST(HorizontalLayoutProcess, StopsAtTheShorterOfValuesAndElements) {
    sp::HorizontalLayoutProcess p;
    FakeDelegate d(3);
    p.pushLayoutValue(LayoutValue::Fill());
    p.setDelegate(d);
    // With one value and three elements, only element 0 gets a frame; the others keep the default
    // frame.
    p.updateForFrame({0, 0, 90, 10});
    EXPECT_EQ(d.frameCalls, (std::vector<std::uint64_t>{0, 0}))
        << "the first pass on the zero frame, then this one";
    EXPECT_EQ(d.elements[0].frame, (Frame{0, 0, 90, 10}));
    EXPECT_EQ(d.elements[1].frame, Frame{});
}

TEST(BaseLayoutProcess, EditsOfTheLayoutValues) {
    sp::HorizontalLayoutProcess p;
    FakeDelegate d(2);
    p.setDelegate(d);
    // Values pushed after setDelegate do not trigger a pass; the first real layout happens in
    // updateForFrame.
    p.pushLayoutValue(LayoutValue::Pixels(10));
    p.pushLayoutValue(LayoutValue::Fill());
    EXPECT_EQ(d.elements[0].frame, Frame{}) << "pushing does not lay out";
    p.updateForFrame({0, 0, 100, 20});

    p.setLayoutValue(0, LayoutValue::Pixels(30));
    EXPECT_EQ(d.elements[0].frame, (Frame{0, 0, 30, 20})) << "setting lays out in the last frame";
    EXPECT_EQ(d.elements[1].frame, (Frame{30, 0, 70, 20}));

    d.frameCalls.clear();
    // An index past the end leaves the values as they were but still runs a full pass, two frame
    // calls for two elements.
    p.setLayoutValue(5, LayoutValue::Pixels(1));
    EXPECT_EQ(p.getLayoutValues().values,
              (std::vector<LayoutValue>{LayoutValue::Pixels(30), LayoutValue::Fill()}));
    EXPECT_EQ(d.frameCalls.size(), 2u) << "an index past the end still lays out again";

    p.clearLayout();
    EXPECT_TRUE(p.getLayoutValues().values.empty());
    // setLayout replaces the values and lays out at once: two fills in the remembered 100 by 20
    // give x 50 and width 50 to element 1.
    p.setLayout({{LayoutValue::Fill(), LayoutValue::Fill()}});
    EXPECT_EQ(d.elements[1].frame, (Frame{50, 0, 50, 20}));
}

TEST(BaseLayoutProcess, WithoutDelegateOnlyRemembersTheFrame) {
    sp::StackLayoutProcess p;
    p.updateForFrame({1, 2, 3, 4});
    EXPECT_EQ(p.getLastFrame(), (Frame{1, 2, 3, 4}));
    // Without a delegate, these calls have nothing to act on and must not fail.
    p.displaySubviewAt(0);
    p.displayAllSubviews();
    FakeDelegate d(2);
    p.setDelegate(d);
    EXPECT_EQ(d.elements[1].frame, (Frame{0, 0, 3, 4})) << "attaching lays out in the last frame";
}

// Margins 1, 2, 3, 4 on a 100 by 100 frame leave 96 by 94 at x 1, y 2 for every element.
TEST(StackLayoutProcess, GivesEveryElementTheInnerFrameAndShowsWhatItIsTold) {
    sp::StackLayoutProcess p;
    FakeDelegate d(3);
    p.setMargins({1, 2, 3, 4});
    p.setDelegate(d);
    p.updateForFrame({50, 50, 100, 100});
    for (const auto& e : d.elements)
        EXPECT_EQ(e.frame, (Frame{1, 2, 96, 94}));
    EXPECT_TRUE(d.visibilityCalls.empty()) << "a plain stack leaves visibility to its owner";

    p.displaySubviewAt(1);
    EXPECT_EQ(d.shown(), (std::vector<std::size_t>{1}));
    p.displaySubviewAt(3);
    EXPECT_EQ(d.shown(), (std::vector<std::size_t>{1})) << "an index past the end changes nothing";
    p.displayAllSubviews();
    EXPECT_EQ(d.shown(), (std::vector<std::size_t>{0, 1, 2}));
}

// One selecting case: thresholds, element count, frame width and the single index expected
// visible.
struct SelectCase {
    std::vector<float> thresholds;
    std::size_t elements;
    float width;
    std::size_t shown;
};

TEST(BaseSizeSelectingStackProcess, ShowsTheElementChosenByWidth) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A width equal to a threshold stays below it: 460 shows 0, 461 shows 1. The index is capped
    // at the last element, so width 601 with two elements shows 1, and with one element always
    // shows 0. No thresholds shows 0, and a NaN width also shows 0.
    const SelectCase cases[] = {
        {{460}, 2, 460, 0},      {{460}, 2, 461, 1},      {{460}, 1, 900, 0},
        {{300, 600}, 3, 299, 0}, {{300, 600}, 3, 301, 1}, {{300, 600}, 3, 601, 2},
        {{300, 600}, 2, 601, 1}, {{}, 2, 1000, 0},        {{460}, 2, nan, 0},
    };
    for (const auto& c : cases) {
        sp::BaseSizeSelectingStackProcess<false> p(c.thresholds);
        FakeDelegate d(c.elements);
        p.setDelegate(d);
        p.updateForFrame({0, 0, c.width, 50});
        EXPECT_EQ(d.shown(), (std::vector<std::size_t>{c.shown})) << "width " << c.width;
    }
}

TEST(BaseSizeSelectingStackProcess, ByHeightUsesTheHeight) {
    // Passing true selects by height: height 101 passes threshold 100 whatever the width, and
    // height 100 does not.
    sp::BaseSizeSelectingStackProcess<true> p({100});
    FakeDelegate d(2);
    p.setDelegate(d);
    p.updateForFrame({0, 0, 50, 101});
    EXPECT_EQ(d.shown(), (std::vector<std::size_t>{1}));
    p.updateForFrame({0, 0, 500, 100});
    EXPECT_EQ(d.shown(), (std::vector<std::size_t>{0}));
}

TEST(RatioSelectingStackProcess, ShowsTheSecondElementWhenTallerThanTheRatio) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float ratio;
        std::size_t elements;
        float w, h;
        std::size_t shown;
    };
    // The second element shows when width is less than height times ratio. At ratio 2, 199 by 100
    // shows 1 but 200 by 100 shows 0; equality keeps element 0. A NaN height shows 0, and with
    // three elements only index 0 or 1 is ever chosen.
    const Case cases[] = {
        {1, 2, 100, 101, 1}, {1, 2, 100, 100, 0}, {1, 1, 100, 300, 0}, {2, 2, 199, 100, 1},
        {2, 2, 200, 100, 0}, {1, 2, 100, nan, 0}, {1, 3, 10, 20, 1},
    };
    for (const auto& c : cases) {
        sp::RatioSelectingStackProcess p;
        p.ratio = c.ratio;
        FakeDelegate d(c.elements);
        p.setDelegate(d);
        p.updateForFrame({0, 0, c.w, c.h});
        EXPECT_EQ(d.shown(), (std::vector<std::size_t>{c.shown}))
            << c.w << " x " << c.h << " ratio " << c.ratio;
    }
}

TEST(SelectingStacks, WithoutElementsShowNothing) {
    sp::BaseSizeSelectingStackProcess<false> sized({10});
    sp::RatioSelectingStackProcess ratio;
    FakeDelegate d(0);
    sized.setDelegate(d);
    ratio.setDelegate(d);
    sized.updateForFrame({0, 0, 100, 100});
    ratio.updateForFrame({0, 0, 100, 200});
    // With no elements, neither selecting stack makes any visibility call.
    EXPECT_TRUE(d.visibilityCalls.empty());
}

// A hidden element ignores frames, so the newly chosen element must be shown before the
// frames are handed out: after a single pass it has its frame.
TEST(SelectingStacks, NewlyChosenElementHasItsFrameAfterOnePass) {
    {
        sp::BaseSizeSelectingStackProcess<false> p({460});
        FakeDelegate d(2);
        p.setDelegate(d);
        // The first pass shows element 0 and hides element 1, so element 1 is hidden when the
        // wider frame arrives.
        p.updateForFrame({0, 0, 400, 50});
        ASSERT_EQ(d.shown(), (std::vector<std::size_t>{0}));
        p.updateForFrame({0, 0, 800, 60});
        EXPECT_EQ(d.shown(), (std::vector<std::size_t>{1}));
        EXPECT_EQ(d.elements[1].frame, (Frame{0, 0, 800, 60}));
    }
    {
        sp::RatioSelectingStackProcess p;
        FakeDelegate d(2);
        p.setDelegate(d);
        p.updateForFrame({0, 0, 400, 50});
        ASSERT_EQ(d.shown(), (std::vector<std::size_t>{0}));
        p.updateForFrame({0, 0, 300, 600});
        EXPECT_EQ(d.shown(), (std::vector<std::size_t>{1}));
        EXPECT_EQ(d.elements[1].frame, (Frame{0, 0, 300, 600}));
    }
}

} // namespace
