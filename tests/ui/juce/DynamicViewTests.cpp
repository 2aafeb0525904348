/*
 * Tests DynamicV1::Build, which builds a tree of DynamicV1 nodes. Vertical, Horizontal and Stack
 * open nodes; Add, Line and Spacer place leaves in the open node; End closes it; get returns the
 * root. The tests check each node's kind and size and the layout values passed to its layout
 * process in the order the children were added. They also check child indices and parents, leaf
 * frames after setFrame, and the debug text and debug paint.
 */
#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/Lines.h"
#include "ui/juce/V_DynamicView.h"

#include "support/ComponentPictures.h"

#include "support/FramePrinting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using Build = sp::View::DynamicV1::Build;
using sp::LayoutValue;
using sp::View::DynamicV1;
using sp::ViewModel::Dynamic;

// A leaf that counts its destructions.
struct Probe : AbstractUI::ViewBase {
    // The counter is optional; a null pointer means the probe counts nothing.
    explicit Probe(int* destroyed = nullptr) : _destroyed(destroyed) {}
    ~Probe() override {
        if (_destroyed != nullptr)
            ++*_destroyed;
    }
    int* _destroyed;
};

// Returns an empty vector for a node without a layout process, so tests can compare the result
// directly without a null check.
std::vector<LayoutValue> LayoutValuesOf(DynamicV1& node) {
    auto* process = node.asMutableLayoutView().getLayoutProcess();
    return process != nullptr ? process->getLayoutValues().values : std::vector<LayoutValue>{};
}

TEST(DynamicViewBuilder, ALineIsDrawnAcrossItsParentsDirection) {
    struct Case {
        const char* what;
        std::function<void(Build&)> open;
        const std::type_info& line;
    };
    // The kind of line depends on the open node's direction: HLine under Vertical, VLine under
    // Horizontal and a plain ViewBase under Stack.
    const Case cases[] = {
        {"vertical", [](Build& b) { b.Vertical(LayoutValue::Fill()); }, typeid(AbstractUI::View::HLine)},
        {"horizontal", [](Build& b) { b.Horizontal(LayoutValue::Fill()); }, typeid(AbstractUI::View::VLine)},
        {"stack", [](Build& b) { b.Stack(LayoutValue::Fill()); }, typeid(AbstractUI::ViewBase)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build build;
        c.open(build);
        build.Line(LayoutValue::Pixels(1)).End();
        std::unique_ptr<DynamicV1> root(build.get());
        ASSERT_EQ(root->getElementCount(), 1u);
        AbstractUI::ViewBase& line = root->getElements()[0]->asView();
        EXPECT_EQ(typeid(line), c.line);
        // The line's own size becomes its parent's only layout value.
        EXPECT_EQ(LayoutValuesOf(*root), std::vector<LayoutValue>{LayoutValue::Pixels(1)});
    }
}

TEST(DynamicViewBuilder, LeafStepsWithoutAnOpenNodeDoNothing) {
    int destroyed = 0;
    Build build;
    // With no node open, Line, Spacer and End have no effect, and Add deletes the view it was
    // given.
    build.Line(LayoutValue::Pixels(1)).Spacer(LayoutValue::Fill()).End();
    build.Add(new Probe(&destroyed), LayoutValue::Fill());
    EXPECT_EQ(destroyed, 1) << "the builder took the view and drops it";

    std::unique_ptr<DynamicV1> empty(build.get());
    EXPECT_EQ(empty->getModel().kind, Dynamic::View);
    EXPECT_EQ(empty->getElementCount(), 0u);
    EXPECT_TRUE(empty->getSubViewBases().empty());

    // A builder that never opened a node returns an empty node too, and both empty nodes report
    // the same single view.
    std::unique_ptr<DynamicV1> other(Build().get());
    EXPECT_EQ(&empty->asView(), &other->asView()) << "both report the one empty view";
    EXPECT_TRUE(other->getSubViewBases().empty()) << "which no node takes as its own sub-view";
}

TEST(DynamicViewBuilder, AHorizontalNodeHandsItsChildrenToItsLayoutInOrder) {
    Build build;
    auto* a = new Probe;
    auto* b = new Probe;
    build.Horizontal(LayoutValue::Pixels(36))
        .Add(a, LayoutValue::Pixels(20))
        .Add(b, LayoutValue::Ratio(2))
        .End();
    std::unique_ptr<DynamicV1> root(build.get());
    EXPECT_EQ(root->getModel().kind, Dynamic::Horizontal);
    EXPECT_EQ(root->getModel().size, LayoutValue::Pixels(36));
    // One layout value per child, in the order the children were added.
    EXPECT_EQ(LayoutValuesOf(*root),
              (std::vector<LayoutValue>{LayoutValue::Pixels(20), LayoutValue::Ratio(2)}));
    const auto children = root->getElements();
    ASSERT_EQ(children.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(children[i]->getModel().index, i);
        EXPECT_EQ(children[i]->getModel().parent, &root->getModel());
    }
    EXPECT_EQ(&children[0]->asView(), a);
    EXPECT_EQ(root->asView().getSubViewBases(), (std::vector<AbstractUI::ViewBase*>{a, b}));

    // Worked frames: a takes its fixed 20 points from x 0. b, sized as a ratio, takes the
    // remaining 80 points from x 20. Both get the full height of 36 from the frame.
    root->setFrame({0, 0, 100, 36});
    EXPECT_EQ(a->getFrame(), (sp::Frame{0, 0, 20, 36}));
    EXPECT_EQ(b->getFrame(), (sp::Frame{20, 0, 80, 36}));
}

// The frames of every leaf under a vertical node holding a horizontal row, a line and a stack
// of two nested stacks: closing each node must keep the subtree it holds.
TEST(DynamicViewBuilder, NestedNodesKeepTheirSubtreesAndFrames) {
    Probe *left = new Probe, *right = new Probe, *inner = new Probe, *below = new Probe;
    // With closeRoot false, the root is left open, so get must close it and must produce the same
    // tree.
    const auto build = [&](bool closeRoot) {
        Build b;
        b.Vertical(LayoutValue::Fill());
        // A row 40 high: left at 30, a line of 8, then right filling the rest.
        b.Horizontal(LayoutValue::Pixels(40)).Add(left, LayoutValue::Pixels(30)).Line(LayoutValue::Pixels(8));
        b.Add(right, LayoutValue::Fill()).End();
        b.Line(LayoutValue::Pixels(4));
        // A stack inside a stack; the two End calls close the inner stack and then the outer one.
        b.Stack(LayoutValue::Fill()).Stack(LayoutValue::Fill()).Add(inner, LayoutValue::Fill()).End().End();
        b.Add(below, LayoutValue::Pixels(20));
        if (closeRoot)
            b.End();
        return std::unique_ptr<DynamicV1>(b.get());
    };
    for (const bool closeRoot : {true, false}) {
        SCOPED_TRACE(closeRoot ? "root closed with End" : "root left open for get");
        if (!closeRoot) {
            // Fresh probes for the second round, because the first round's probes went into a tree
            // that is now gone.
            left = new Probe, right = new Probe, inner = new Probe, below = new Probe;
        }
        std::unique_ptr<DynamicV1> root = build(closeRoot);
        // Four children: the row, the line, the outer stack and below.
        ASSERT_EQ(root->getElementCount(), 4u);
        EXPECT_EQ(root->getElements()[0]->getElementCount(), 3u);
        EXPECT_EQ(root->getElements()[2]->getElements()[0]->getElementCount(), 1u);
        EXPECT_EQ(root->debugText(), "type: vertical; element count: 4; name: ; size: fill; subviews: 1");

        root->setFrame({0, 0, 200, 100});
        EXPECT_EQ(left->getFrame(), (sp::Frame{0, 0, 30, 40}));
        EXPECT_EQ(right->getFrame(), (sp::Frame{38, 0, 162, 40}));
        EXPECT_EQ(root->getElements()[1]->asView().getFrame(), (sp::Frame{0, 40, 200, 4}));
        // inner is 36 high, matching the stack's share, and reports y 0 rather than the stack's y
        // of 44.
        EXPECT_EQ(inner->getFrame(), (sp::Frame{0, 0, 200, 36}));
        EXPECT_EQ(below->getFrame(), (sp::Frame{0, 80, 200, 20}));
    }
}

// Nothing is closed with End here; get closes the Horizontal into the Vertical.
TEST(DynamicViewBuilder, GetClosesOpenNodesIntoTheirParents) {
    Build build;
    build.Vertical(LayoutValue::Pixels(10)).Horizontal(LayoutValue::Pixels(5)).Spacer(LayoutValue::Fill());
    std::unique_ptr<DynamicV1> root(build.get());
    EXPECT_EQ(root->getModel().kind, Dynamic::Vertical);
    ASSERT_EQ(root->getElementCount(), 1u);
    DynamicV1& inner = *root->getElements()[0];
    EXPECT_EQ(inner.getModel().kind, Dynamic::Horizontal);
    EXPECT_EQ(inner.getElementCount(), 1u);
    // The root holds the inner node's size of 5, and the inner node holds the spacer's Fill.
    EXPECT_EQ(LayoutValuesOf(*root), std::vector<LayoutValue>{LayoutValue::Pixels(5)});
    EXPECT_EQ(LayoutValuesOf(inner), std::vector<LayoutValue>{LayoutValue::Fill()});

    Build again;
    // The second End reaches the root and leaves it as it is, with its kind and size.
    again.Stack(LayoutValue::Pixels(7)).End().End();
    std::unique_ptr<DynamicV1> stack(again.get());
    EXPECT_EQ(stack->getModel().kind, Dynamic::Stack);
    EXPECT_EQ(stack->getModel().size, LayoutValue::Pixels(7)) << "End on the root keeps it open";
}

TEST(DynamicViewBuilder, TheDebugPaintShowsTheNodesLine) {
    Build build;
    build.Vertical(LayoutValue::Pixels(10)).Spacer(LayoutValue::Fill()).Spacer(LayoutValue::Fill()).End();
    std::unique_ptr<DynamicV1> root(build.get());
    EXPECT_EQ(root->debugText(), "type: vertical; element count: 2; name: ; size: 10px; subviews: 1");

    AbstractUI::AbstractUIComponent bridge(root.get());
    root->setFrame({0, 0, 400, 30});
    // Before debug paint is turned on, the corner pixel stays transparent.
    EXPECT_EQ(tessolvik::test::PixelAt(tessolvik::test::Snapshot(bridge), 1, 1), 0u) << "off by default";
    // Once debug paint is on and the bridge has repainted, the corner pixel shows orange.
    root->setDebugPaint(true);
    bridge.repaint();
    EXPECT_EQ(tessolvik::test::PixelAt(tessolvik::test::Snapshot(bridge), 1, 1),
              juce::Colours::orange.getARGB());
}

} // namespace
