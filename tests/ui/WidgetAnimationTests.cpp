/*
 * Checks sp::WidgetAnimation, which builds an automaton from text, and sp::AutomataActionDelegate,
 * which maps action names to signals. fromString parses only a text that differs from the one
 * held; the same text again just resets the automaton, and a parse failure is printed along with
 * its text.
 */
#include "ui/WidgetAnimation.h"

#include "core/Bindings.h"
#include "support/CapturedOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// go leads from a to b; while that transition runs, getState reports a_b.
const char* const TwoStates = "\n%initial = a;\n%verify;\ngo = a >-0.5-> b : arrived;\n";

TEST(WidgetAnimation, ParsesANewTextAndOnlyResetsForTheSameText) {
    sp::WidgetAnimation animation;
    EXPECT_EQ(animation.automaton.getState(), "_main") << "nothing is parsed before a text is given";

    EXPECT_EQ(testsupport::printedBy([&] { animation.fromString(TwoStates); }), "");
    EXPECT_EQ(animation.text, TwoStates);
    EXPECT_EQ(animation.automaton.getState(), "a");

    animation.automaton.perform("go");
    EXPECT_EQ(animation.automaton.getState(), "a_b");
    // The same text again is not parsed; it sends the automaton back to a with fraction 0.
    animation.fromString(TwoStates);
    EXPECT_EQ(animation.automaton.getState(), "a");
    EXPECT_EQ(animation.automaton.getFraction(), 0.0f) << "the running transition stops";
}

// Printed layout: header, the parser's message, a blank line, then the text and a newline. The
// faulty text is stored anyway, which is why the repeat prints nothing.
TEST(WidgetAnimation, AFaultyTextIsReportedWithItsText) {
    sp::WidgetAnimation animation;
    const std::string faulty = "%initial = a;\ngo = a >-x-> b;\n";
    const std::string printed = testsupport::printedBy([&] { animation.fromString(faulty); });
    const std::string head = "Animation error:\n";
    ASSERT_EQ(printed.substr(0, head.size()), head);
    const std::size_t blank = printed.find("\n\n", head.size());
    ASSERT_NE(blank, std::string::npos);
    EXPECT_GT(blank, head.size()) << "the parser's message stands between the title and the blank line";
    EXPECT_EQ(printed.substr(blank + 2), faulty + "\n");
    EXPECT_EQ(animation.text, faulty);
    EXPECT_EQ(testsupport::printedBy([&] { animation.fromString(faulty); }), "")
        << "the text already installed is not parsed again";
}

// actionFor hands back one signal per name, so observers can connect before any perform, and
// unknown names do nothing.
TEST(AutomataActionDelegate, FiresOnlyRegisteredActions) {
    sp::AutomataActionDelegate delegate;
    int fired = 0, resets = 0;
    sp::ConnectTo onArrived(delegate.actionFor("arrived"), [&] { ++fired; });
    sp::ConnectTo onReset(delegate.resetAction(), [&] { ++resets; });
    delegate.perform("unknown");
    delegate.perform("arrived");
    delegate.perform("arrived");
    delegate.reset();
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(&delegate.actionFor("arrived"), &delegate.actionFor("arrived"));
}

} // namespace
