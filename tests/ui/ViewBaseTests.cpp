/*
 * Pins down ViewBase as plain state with no window behind it: its defaults, how visibility gates
 * frames, the sub-view list, hit storage per contact id, the typed implementation context and the
 * liveness token. Tests watch views through assigned callbacks or sp::ConnectTo observers that
 * count into locals, so every expectation is a count or a stored value.
 */
#include "ui/ViewBase.h"

#include "core/Bindings.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using AbstractUI::ViewBase;
using sp::Frame;

// A fresh view's context slot already holds a null void*, so hasImplementationContext<void*> is
// true before anything is set.
TEST(ViewBase, StartsVisibleEnabledEmptyAndWithoutParent) {
    ViewBase v;
    EXPECT_TRUE(v.isVisible());
    EXPECT_TRUE(v.isEnabled());
    EXPECT_FALSE(v.isIgnoringHit());
    EXPECT_FALSE(v.getHover());
    EXPECT_EQ(v.getFrame(), Frame{});
    EXPECT_FALSE(v.isHit());
    EXPECT_TRUE(v.getSubViewBases().empty());
    EXPECT_TRUE(v.isRoot());
    EXPECT_TRUE(v.hasImplementationContext<void*>());
    EXPECT_EQ(v.getImplementationContext<void*>(), nullptr);
}

// While visible, setFrame stores the frame and calls onResized once; while hidden, {5, 6, 7, 8} is
// dropped with no call, and showing the view again neither restores that frame nor resizes.
TEST(ViewBase, HiddenViewIgnoresFramesAndKeepsItsOld) {
    ViewBase v;
    int resized = 0;
    v.onResized = [&] { ++resized; };
    v.setFrame({1, 2, 3, 4});
    EXPECT_EQ(resized, 1);
    v.setVisible(false);
    v.setFrame({5, 6, 7, 8});
    EXPECT_EQ(v.getFrame(), (Frame{1, 2, 3, 4}));
    EXPECT_EQ(resized, 1) << "an ignored frame does not resize";
    v.setVisible(true);
    EXPECT_EQ(v.getFrame(), (Frame{1, 2, 3, 4}));

    v.setEnabled(false);
    v.setIgnoringHit(true);
    EXPECT_EQ(resized, 3) << "interactivity changes resize too";
    EXPECT_FALSE(v.isEnabled());
    EXPECT_TRUE(v.isIgnoringHit());
}

// visibilityChanged fires on every call, even one that repeats the current value: true (already
// the default), true, false gives three, not one.
TEST(ViewBase, SetVisibleAlwaysFiresItsAction) {
    ViewBase v;
    int fired = 0;
    sp::ConnectTo observer(v.visibilityChanged, [&] { ++fired; });
    v.setVisible(true);
    v.setVisible(true);
    v.setVisible(false);
    EXPECT_EQ(fired, 3);
}

TEST(ViewBase, SubViewListAndItsCallbacks) {
    ViewBase parent, a, b, stranger;
    std::vector<ViewBase*> added, removed;
    parent.onSubViewBaseAdded = [&](ViewBase& v) { added.push_back(&v); };
    parent.onSubViewBaseRemoved = [&](ViewBase& v) { removed.push_back(&v); };

    // A second add of a is kept as its own entry, in call order, and is reported to
    // onSubViewBaseAdded again.
    parent.addSubViewBase(a);
    parent.addSubViewBase(b);
    parent.addSubViewBase(a);
    EXPECT_EQ(parent.getSubViewBases(), (std::vector<ViewBase*>{&a, &b, &a}));
    EXPECT_EQ(added, (std::vector<ViewBase*>{&a, &b, &a}));
    EXPECT_TRUE(a.isRoot()) << "adding does not set the parent";

    // A view that was never added is still reported through onSubViewBaseRemoved, while the three
    // entries stay.
    parent.removeSubViewBase(stranger);
    EXPECT_EQ(removed, (std::vector<ViewBase*>{&stranger}));
    EXPECT_EQ(parent.getSubViewBases().size(), 3u);

    parent.removeSubViewBase(a);
    EXPECT_EQ(parent.getSubViewBases(), (std::vector<ViewBase*>{&b})) << "every occurrence goes";
}

// removeAllSubviewBases clears the list with a single allSubViewsRemoved signal and never calls
// onSubViewBaseRemoved, so code that tracks children through the per-view callback must also
// listen for the bulk signal.
TEST(ViewBase, RemovingAllFiresOnceWithoutPerViewCallbacks) {
    ViewBase parent, a, b;
    parent.addSubViewBase(a);
    parent.addSubViewBase(b);
    int removedCalls = 0;
    int fired = 0;
    parent.onSubViewBaseRemoved = [&](ViewBase&) { ++removedCalls; };
    sp::ConnectTo observer(parent.allSubViewsRemoved, [&] { ++fired; });
    parent.removeAllSubviewBases();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(removedCalls, 0);
    EXPECT_TRUE(parent.getSubViewBases().empty());
}

// Hits are keyed by id, so a second hit with id 1 replaces the first and x reads 0.75; getFirstHit
// gives id 1 while it is held and id 3 once it is gone.
TEST(ViewBase, HitBookkeeping) {
    ViewBase v;
    sp::Hit first;
    first.id = 1;
    first.x = 0.25f;
    sp::Hit second = first;
    second.x = 0.75f;
    v.addHit(first);
    v.addHit(second);
    EXPECT_TRUE(v.isHit());
    EXPECT_EQ(v.getFirstHit().x, 0.75f) << "the same id keeps one hit, the second";

    sp::Hit other;
    other.id = 3;
    v.addHit(other);
    v.getMutableHit(3).y = -0.5f;
    EXPECT_EQ(v.getMutableHit(3).y, -0.5f) << "the stored hit changes in place";
    EXPECT_EQ(v.getFirstHit().id, 1u);

    v.removeHit(1);
    // Removing an id that is not held, such as 42, is a silent no-op, unlike the getters, which
    // throw.
    v.removeHit(42);
    EXPECT_FALSE(v.hasHit(1));
    EXPECT_TRUE(v.hasHit(3));
    EXPECT_EQ(v.getFirstHit().id, 3u);
    v.removeHit(3);
    EXPECT_FALSE(v.isHit());
}

TEST(ViewBase, MissingHitsThrowTheirTexts) {
    ViewBase v;
    EXPECT_EQ(testsupport::ThrownText([&] { v.getFirstHit(); }), "AbstractUI Error: getFirstHit() bad call");
    EXPECT_EQ(testsupport::ThrownText([&] { v.getMutableHit(7); }),
              "AbstractUI Error: getMutableHit() bad call");
}

// Counts live instances so that the slot is seen to free what it holds.
struct Context {
    static int alive;
    Context() { ++alive; }
    Context(const Context& other) : text(other.text) { ++alive; }
    Context& operator=(const Context&) = default;
    ~Context() { --alive; }
    std::string text;
};
int Context::alive = 0;

// Trace of alive: c makes 1, the first set holds a copy (2), a second set of the same type keeps
// 2, storing an int frees the held Context (1), storing c again gives 2, and leaving the block
// frees both (0). Asking for int while a Context is held throws rather than converting.
TEST(ViewBase, ImplementationContextHoldsOneTypedValue) {
    {
        ViewBase v;
        int initialised = 0;
        v.onContextInit = [&] { ++initialised; };
        Context c;
        c.text = "juce";
        v.setImplementationContext(c);
        EXPECT_EQ(initialised, 1);
        EXPECT_TRUE(v.hasImplementationContext<Context>());
        EXPECT_FALSE(v.hasImplementationContext<void*>());
        EXPECT_EQ(v.getImplementationContext<Context>().text, "juce");
        EXPECT_EQ(testsupport::ThrownText([&] { v.getImplementationContext<int>(); }), "bad type requested");

        c.text = "again";
        v.setImplementationContext(c);
        EXPECT_EQ(v.getImplementationContext<Context>().text, "again");
        EXPECT_EQ(Context::alive, 2) << "the caller's value and the one held copy";
        int n = 5;
        v.setImplementationContext(n);
        EXPECT_EQ(Context::alive, 1) << "replacing frees the held value";
        v.setImplementationContext(c);
    }
    EXPECT_EQ(Context::alive, 0) << "destruction frees the held value";
}

// A token taken from a view can be kept past the view; alive() is true only while that view
// exists.
TEST(ViewBase, LivenessTokenOutlivesItsViewAndThenSaysSo) {
    AbstractUI::Liveness::Token token;
    EXPECT_FALSE(token.alive()) << "a token of nothing";
    {
        ViewBase v;
        token = v.livenessToken();
        EXPECT_TRUE(token.alive());
    }
    EXPECT_FALSE(token.alive());
}

} // namespace
