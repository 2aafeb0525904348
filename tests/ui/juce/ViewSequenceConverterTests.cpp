/*
 * Tests that the text in a node's model is turned into child nodes. The leaves come from the
 * makers registered for this thread, and the tests check that the children are sized by their
 * tokens, laid out, replaced whole on each new text, and that failures are reported. Makers
 * registers the leaves "a", "b" and "c" for one test. Each Leaf writes to the Makers' log when it
 * is bridged and when it is destroyed, so a test can check which nodes were built or dropped. Each
 * test declares Makers before TextNode, so the log outlives every leaf that writes to it.
 * TextNode's setText both stores the text and fires the action that rebuilds the children.
 */
#include "ui/juce/AbstractUI_JUCE.h"
#include "ui/juce/V_DynamicView.h"
#include "ui/juce/V_DynamicViewFactory.h"

#include "support/CapturedOutput.h"
#include "support/FramePrinting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Build = sp::View::DynamicV1::Build;
using sp::DynamicViewSequence;
using sp::LayoutValue;
using sp::View::DefaultDynamicFactory;
using sp::View::DynamicV1;
using sp::View::ViewSequenceConverter;

// A leaf that records its bridge being built and its destruction.
struct Leaf : AbstractUI::ViewBase {
    // The init hook captures this, so it runs only when a bridge component is made for this leaf.
    // The log is held by reference and must outlive the leaf.
    Leaf(std::string n, std::vector<std::string>& log) : name(std::move(n)), _log(log) {
        AbstractUI::JUCEImplementation implementation;
        implementation.fnInit = [this](juce::Component&) { _log.push_back("bridged " + name); };
        setImplementationContext(implementation);
    }
    // Logging here lets a test check which leaves a new text dropped.
    ~Leaf() override { _log.push_back("destroyed " + name); }
    const std::string name;
    std::vector<std::string>& _log;
};

// Makers of the leaves "a", "b" and "c" in this thread's registry, for one test.
struct Makers {
    // Each maker captures this, so every Leaf it makes writes to this object's log. The makers
    // live in the registry of the thread that constructs this.
    Makers() {
        for (const char* name : {"a", "b", "c"})
            DefaultDynamicFactory::instance().registerMaker(
                name, [this, name] { return std::make_unique<DynamicV1>(new Leaf(name, log)); });
    }
    // Removing the names leaves this thread's registry without them for the next test.
    ~Makers() {
        for (const char* name : {"a", "b", "c"})
            DefaultDynamicFactory::instance().removeMaker(name);
    }
    std::vector<std::string> log;
};

// A stack node whose children follow the text of its model.
struct TextNode {
    // The 200 by 100 frame is where the layout numbers checked in the tests come from.
    TextNode() : node(Build().Stack(LayoutValue::Fill()).get()) {
        node->action_updateDataModel.subscribeWithoutUpdateTo(node->getModel().sequenceValue.action);
        node->setFrame({0, 0, 200, 100});
    }
    // Setting the value alone changes no children; firing the action is what makes the node
    // rebuild from the text.
    void setText(const std::string& text) {
        node->getModel().sequenceValue.value = text;
        node->getModel().sequenceValue.action();
    }
    std::unique_ptr<DynamicV1> node;
};

// Gives "" for any node whose view is not a Leaf, such as a container.
std::string LeafName(DynamicV1& node) {
    auto* leaf = dynamic_cast<Leaf*>(&node.asView());
    return leaf != nullptr ? leaf->name : "";
}

// For "{ a : 20px, b : fill }" the brace gives one Stack under the node, holding a 20-pixel "a"
// and a filling "b" at index 1. The stack gives each of its children the whole 200 by 100 frame.
TEST(ViewSequenceConverter, TextBecomesNodesMadeByTheRegisteredMakersSizedByTheirTokens) {
    Makers makers;
    TextNode t;
    t.setText("{ a : 20px, b : fill }");

    const auto top = t.node->getElements();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->getModel().kind, sp::ViewModel::Dynamic::Stack) << "a brace opens a stack";
    EXPECT_EQ(top[0]->getModel().parent, &t.node->getModel());
    const auto leaves = top[0]->getElements();
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(LeafName(*leaves[0]), "a");
    EXPECT_EQ(LeafName(*leaves[1]), "b");
    EXPECT_EQ(leaves[0]->getModel().size, LayoutValue::Pixels(20));
    EXPECT_EQ(leaves[1]->getModel().size, LayoutValue::Fill());
    EXPECT_EQ(leaves[1]->getModel().index, 1u);
    EXPECT_EQ(leaves[1]->getModel().parent, &top[0]->getModel());
    EXPECT_EQ(leaves[1]->asView().getFrame(), (sp::Frame{0, 0, 200, 100})) << "laid out by the stack";

    t.setText("{ c : fill }");
    ASSERT_EQ(t.node->getElements().size(), 1u) << "the text replaces the children";
    ASSERT_EQ(t.node->getElements()[0]->getElements().size(), 1u);
    EXPECT_EQ(LeafName(*t.node->getElements()[0]->getElements()[0]), "c");
    // No "bridged" entries appear because no bridge component exists in this test. The log shows
    // only the two leaves dropped by the second text.
    EXPECT_EQ(makers.log, (std::vector<std::string>{"destroyed a", "destroyed b"}));
}

// In the 100-high column, "a" takes 30, so the row "h" starts at y 30 with the remaining 70. In
// the 200-wide row, "b" takes 50 and "c" fills the other 150 from x 50.
TEST(ViewSequenceConverter, OpeningsBecomeContainersThatLayTheirChildrenOut) {
    Makers makers;
    TextNode t;
    t.setText("v = { a : 30px, h = { b : 50px, c : fill } }");

    const auto column = t.node->getElements();
    ASSERT_EQ(column.size(), 1u);
    ASSERT_EQ(column[0]->getModel().kind, sp::ViewModel::Dynamic::Vertical);
    const auto inColumn = column[0]->getElements();
    ASSERT_EQ(inColumn.size(), 2u);
    EXPECT_EQ(inColumn[0]->asView().getFrame(), (sp::Frame{0, 0, 200, 30}));
    ASSERT_EQ(inColumn[1]->getModel().kind, sp::ViewModel::Dynamic::Horizontal);
    EXPECT_EQ(inColumn[1]->asView().getFrame(), (sp::Frame{0, 30, 200, 70}));
    const auto row = inColumn[1]->getElements();
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0]->asView().getFrame(), (sp::Frame{0, 0, 50, 70}));
    EXPECT_EQ(row[1]->asView().getFrame(), (sp::Frame{50, 0, 150, 70}));

    // The converter on its own: where it stopped, and how.
    DynamicViewSequence sequence;
    // Two top-level braces are balanced, and running the converter gives the node two stacks in
    // place of its previous child.
    ASSERT_EQ(sequence.fromString("{ a : fill } { b : fill }"), DynamicViewSequence::Balanced);
    ViewSequenceConverter converter;
    converter._process(*t.node, sequence);
    EXPECT_EQ(converter.state, ViewSequenceConverter::Done);
    // When the converter is Done, it has read every token.
    EXPECT_EQ(converter.position, sequence.tokens.size());
    EXPECT_EQ(t.node->getElements().size(), 2u);
}

TEST(ViewSequenceConverter, AnUnknownNameIsReportedAndLeavesTheNodeEmpty) {
    Makers makers;
    TextNode t;
    t.setText("{ a : 20px }");
    ASSERT_EQ(t.node->getElements().size(), 1u);

    // The whole conversion fails, not just the unknown leaf: the "a" built by the earlier text is
    // gone as well.
    const std::string printed = testsupport::printedBy([&] { t.setText("{ a : 20px, missing : fill }"); });
    EXPECT_EQ(printed, "DynamicView implementation: object missing not found\n");
    EXPECT_TRUE(t.node->getElements().empty());
    EXPECT_EQ(t.node->getModel().kind, sp::ViewModel::Dynamic::Stack)
        << "it keeps its layout for the next text";

    // A good text after a failed one builds children again.
    t.setText("{ b : fill }");
    EXPECT_EQ(t.node->getElements().size(), 1u);

    DynamicViewSequence sequence;
    sequence.fromString("{ missing : fill }");
    ViewSequenceConverter converter;
    testsupport::printedBy([&] { converter._process(*t.node, sequence); });
    // The converter records why it stopped, as well as printing the message.
    EXPECT_EQ(converter.state, ViewSequenceConverter::ObjectNotFound);
}

// For each text, the table gives how many children the node's single top element ends up with, or
// 0 when the node is left with no elements at all.
TEST(ViewSequenceConverter, EmptyUnreadableOrUnbalancedTextsNeverThrow) {
    Makers makers;
    TextNode t;
    struct Case {
        const char* text;
        std::size_t children; // of the node's one stack, when there is one
    };
    const Case cases[] = {{"", 0}, {"h = { a : fill", 1}, {"{ a : fill } } b : fill", 1}, {"{ a : 12", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // printedBy captures whatever a bad text prints, so each case is checked only for not
        // throwing and for the children left behind.
        testsupport::printedBy([&] { EXPECT_NO_THROW(t.setText(c.text)); });
        const auto top = t.node->getElements();
        ASSERT_EQ(top.size(), c.children == 0 ? 0u : 1u);
        if (c.children > 0) {
            EXPECT_EQ(top[0]->getElements().size(), c.children);
        }
    }
}

// A fresh thread gets a different registry, one in which "a" is not registered. This thread's
// registry still holds "a", and asking it for an unknown name gives nullptr.
TEST(ViewSequenceConverter, EachThreadHasARegistryOfItsOwn) {
    Makers makers;
    bool seenElsewhere = true;
    const sp::View::DynamicViewFactoryImplementation* elsewhere = nullptr;
    std::thread([&] {
        elsewhere = &DefaultDynamicFactory::instance();
        seenElsewhere = DefaultDynamicFactory::instance().contains("a");
    }).join();
    EXPECT_FALSE(seenElsewhere);
    EXPECT_NE(elsewhere, &DefaultDynamicFactory::instance());
    EXPECT_TRUE(DefaultDynamicFactory::instance().contains("a"));
    EXPECT_EQ(DefaultDynamicFactory::instance().make("nothing"), nullptr);
}

TEST(ViewSequenceConverter, ABridgedNodeMirrorsItsNewChildren) {
    Makers makers;
    TextNode t;
    // The bridge exists before the text is set, so each new leaf's init hook runs as it is
    // bridged, in the order of the text.
    AbstractUI::AbstractUIComponent bridge(t.node.get());
    bridge.setBounds(0, 0, 200, 100);
    t.setText("{ a : fill, b : fill }");
    EXPECT_EQ(makers.log, (std::vector<std::string>{"bridged a", "bridged b"}));
    EXPECT_EQ(t.node->asView().getFrame(), (sp::Frame{0, 0, 200, 100}));
}

} // namespace
