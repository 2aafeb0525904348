/*
 * Tests the AbstractUI layout views, which hold ViewBase children and serve as their own layout
 * delegate. setFrame stores the view's frame and runs its layout process, which frames the
 * children relative to the view and inside its margins. A nested layout view lays out its own
 * children when it is framed. Adding or removing children lays out again in the last frame.
 * Element calls reach the children and throw std::out_of_range on a bad index, and the stack views
 * show one child chosen by their owner, by width or by aspect.
 */
#include "ui/LayoutView.h"

#include "core/Bindings.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace sp {
// Declared in sp so gtest finds it by argument-dependent lookup when printing Frame values in
// failure messages.
void PrintTo(const Frame& f, std::ostream* os);
} // namespace sp

namespace {

using AbstractUI::ViewBase;
using sp::Frame;
using sp::LayoutValue;

// Collects each child's visibility in order, for comparison with an expected pattern.
std::vector<bool> visibility(const std::vector<ViewBase>& views) {
    std::vector<bool> result;
    for (const auto& v : views)
        result.push_back(v.isVisible());
    return result;
}

TEST(HorizontalLayoutView, FramesItsChildrenInsideTheMargins) {
    AbstractUI::HorizontalLayoutView row;
    ViewBase a, b, c;
    for (auto* v : {&a, &b, &c})
        row.addSubViewBase(*v);
    row.getLayoutProcess()->pushLayoutValue(LayoutValue::Pixels(60));
    row.getLayoutProcess()->pushLayoutValue(LayoutValue::Fill());
    row.getLayoutProcess()->pushLayoutValue(LayoutValue::Percent(25));
    row.getLayoutProcess()->setMargins({8, 4, 12, 6});
    row.setFrame({30, 40, 220, 50});

    // Worked numbers: margins 8, 4, 12, 6 leave 200 by 40. 25 percent of 200 is 50, pixels take
    // 60, and the fill gets the remaining 90. That places the children at x 8, 68 and 158.
    EXPECT_EQ(row.getFrame(), (Frame{30, 40, 220, 50}));
    EXPECT_EQ(a.getFrame(), (Frame{8, 4, 60, 40}));
    EXPECT_EQ(b.getFrame(), (Frame{68, 4, 90, 40}));
    EXPECT_EQ(c.getFrame(), (Frame{158, 4, 50, 40}));
}

TEST(VerticalLayoutView, FramesItsChildrenAndTheirChildren) {
    AbstractUI::VerticalLayoutView column;
    AbstractUI::HorizontalLayoutView row;
    ViewBase top, left, right;
    column.addSubViewBase(top);
    column.addSubViewBase(row);
    column.getLayoutProcess()->pushLayoutValue(LayoutValue::Pixels(20));
    column.getLayoutProcess()->pushLayoutValue(LayoutValue::Fill());
    column.getLayoutProcess()->setMargins({2, 3, 4, 5});
    row.addSubViewBase(left);
    row.addSubViewBase(right);
    row.getLayoutProcess()->pushLayoutValue(LayoutValue::Ratio(1));
    row.getLayoutProcess()->pushLayoutValue(LayoutValue::Ratio(2));

    column.setFrame({0, 0, 96, 128});
    // The column's margins leave 90 by 120. The top takes 20 and the row fills 100 from y 23;
    // inside the row, 90 splits 1:2 into 30 and 60.
    EXPECT_EQ(top.getFrame(), (Frame{2, 3, 90, 20}));
    EXPECT_EQ(row.getFrame(), (Frame{2, 23, 90, 100}));
    EXPECT_EQ(left.getFrame(), (Frame{0, 0, 30, 100})) << "children are placed relative to their layout view";
    EXPECT_EQ(right.getFrame(), (Frame{30, 0, 60, 100}));
}

TEST(LayoutViewCommon, HiddenLayoutStillLaysOutItsChildren) {
    AbstractUI::StackLayoutView stack;
    ViewBase child;
    stack.addSubViewBase(child);
    stack.setVisible(false);
    stack.setFrame({0, 0, 100, 50});
    // A hidden view keeps its empty frame, yet its layout process still ran with the given frame.
    EXPECT_EQ(stack.getFrame(), Frame{});
    EXPECT_EQ(child.getFrame(), (Frame{0, 0, 100, 50}));
}

TEST(LayoutViewCommon, ChildWithoutLayoutValueGetsNoFrame) {
    AbstractUI::HorizontalLayoutView row;
    ViewBase a, b;
    row.addSubViewBase(a);
    row.getLayoutProcess()->pushLayoutValue(LayoutValue::Fill());
    row.addSubViewBase(b);
    row.setFrame({0, 0, 100, 10});
    EXPECT_EQ(a.getFrame(), (Frame{0, 0, 100, 10}));
    // b was added after only one value existed, so it gets no frame and keeps the default.
    EXPECT_EQ(b.getFrame(), Frame{});
}

TEST(LayoutViewCommon, AddingAndRemovingLaysOutAgainInTheLastFrame) {
    AbstractUI::HorizontalLayoutView row;
    ViewBase a, b;
    row.getLayoutProcess()->pushLayoutValue(LayoutValue::Fill());
    row.getLayoutProcess()->pushLayoutValue(LayoutValue::Fill());
    row.setFrame({0, 0, 100, 10});
    row.addSubViewBase(a);
    // Both fill values share the width even with one child, so a gets half of 100.
    EXPECT_EQ(a.getFrame(), (Frame{0, 0, 50, 10}));
    row.addSubViewBase(b);
    EXPECT_EQ(b.getFrame(), (Frame{50, 0, 50, 10}));

    int cleared = 0;
    sp::ConnectTo observer(row.allSubViewsRemoved, [&] { ++cleared; });
    row.removeAllSubviewBases();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(row.getElementCount(), 0u);
    // Removing all children fires allSubViewsRemoved once and leaves the last frame remembered for
    // the next layout.
    EXPECT_EQ(row.getLayoutProcess()->getLastFrame(), (Frame{0, 0, 100, 10}));
}

TEST(LayoutViewCommon, ElementOperationsReachTheSubViews) {
    AbstractUI::StackLayoutView stack;
    ViewBase a, b;
    stack.addSubViewBase(a);
    stack.addSubViewBase(b);
    int fired = 0;
    sp::ConnectTo observer(stack.subViewVisibilityChanged, [&] { ++fired; });

    stack.setElementVisible(1, false);
    EXPECT_FALSE(b.isVisible());
    EXPECT_EQ(fired, 1);
    stack.setElementFrame(0, {1, 1, 2, 2});
    EXPECT_EQ(a.getFrame(), (Frame{1, 1, 2, 2}));

    // A bad index throws without firing the visibility signal, as the unchanged count afterwards
    // shows.
    EXPECT_THROW(stack.setElementVisible(2, false), std::out_of_range);
    EXPECT_THROW(stack.setElementFrame(2, {}), std::out_of_range);
    EXPECT_EQ(fired, 1);
}

TEST(StackLayoutView, OwnerChoosesTheShownChild) {
    AbstractUI::StackLayoutView stack;
    std::vector<ViewBase> children(3);
    for (auto& c : children)
        stack.addSubViewBase(c);
    // Showing index 2 hides every other child; displayAllSubviews shows all of them again.
    stack.getStackLayoutProcess().displaySubviewAt(2);
    EXPECT_EQ(visibility(children), (std::vector<bool>{false, false, true}));
    stack.getStackLayoutProcess().displayAllSubviews();
    EXPECT_EQ(visibility(children), (std::vector<bool>{true, true, true}));
}

TEST(HorizontalSizeSelectingStackView, ShowsOneChildByWidthAndFramesItInTheSamePass) {
    AbstractUI::HorizontalSizeSelectingStackView stack({460});
    std::vector<ViewBase> children(2);
    for (auto& c : children)
        stack.addSubViewBase(c);

    // A width equal to the threshold 460 keeps the first child; 461 switches to the second, and
    // narrowing back to 300 shows and frames the first again.
    stack.setFrame({0, 0, 460, 100});
    EXPECT_EQ(visibility(children), (std::vector<bool>{true, false}));
    EXPECT_EQ(children[0].getFrame(), (Frame{0, 0, 460, 100}));

    stack.setFrame({0, 0, 461, 120});
    EXPECT_EQ(visibility(children), (std::vector<bool>{false, true}));
    EXPECT_EQ(children[1].getFrame(), (Frame{0, 0, 461, 120})) << "the newly shown child is framed at once";

    stack.setFrame({0, 0, 300, 90});
    EXPECT_EQ(visibility(children), (std::vector<bool>{true, false}));
    EXPECT_EQ(children[0].getFrame(), (Frame{0, 0, 300, 90}));
}

TEST(RatioSelectingStackView, ShowsOneChildByAspectAndFramesItInTheSamePass) {
    AbstractUI::RatioSelectingStackView stack;
    std::vector<ViewBase> children(2);
    for (auto& c : children)
        stack.addSubViewBase(c);

    // With the default ratio, a square frame shows the first child and one pixel taller shows the
    // second, framed in that pass.
    stack.setFrame({0, 0, 100, 100});
    EXPECT_EQ(visibility(children), (std::vector<bool>{true, false}));
    stack.setFrame({0, 0, 100, 101});
    EXPECT_EQ(visibility(children), (std::vector<bool>{false, true}));
    EXPECT_EQ(children[1].getFrame(), (Frame{0, 0, 100, 101}));
}

TEST(AddSpacer, TakesItsShareOfTheLayout) {
    AbstractUI::HorizontalLayoutView row;
    ViewBase content;
    // The spacer is added before content, so it is element 0 and its Pixels(30) is the first
    // layout value. content's fill then gets the remaining 70 from x 30.
    AbstractUI::AddSpacer spacer(&row, LayoutValue::Pixels(30));
    row.addSubViewBase(content);
    row.getLayoutProcess()->pushLayoutValue(LayoutValue::Fill());
    row.setFrame({0, 0, 100, 20});
    EXPECT_EQ(row.getElementCount(), 2u);
    EXPECT_EQ(content.getFrame(), (Frame{30, 0, 70, 20}));
    EXPECT_EQ(row.getLayoutProcess()->getLayoutValues().values.front(), LayoutValue::Pixels(30));
}

} // namespace
