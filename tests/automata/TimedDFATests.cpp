/*
 * Drives sp::TimedDFA, built mostly from text through timedDFAFromString, by calling performTimer
 * by hand in exact steps of 0.125 s. While a transition runs, the state reads origin_destination
 * and getFraction gives the eased progress. Completion moves to the destination, resets the
 * fraction to 0 and reports the action once. Performing the same symbol again, or calling
 * performCancel, runs the transition back to its origin and reports _cancelled through the default
 * callback. Safety tests cover callbacks that reenter the automaton, resets, copies, and cancel
 * times that would push the eased input outside 0..1.
 */
#include "AutomataTestSupport.h"
#include "automata/TimedDFA.h"
#include "automata/TimedDFAText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using automata_test::Hook;
using automata_test::Recorder;
using Log = std::vector<std::string>;

// Steps that are exact in binary, so every expected fraction below is exact too.
constexpr float kStep = 0.125f;

// Fails the current test on any parse error but still returns what the parser produced.
sp::TimedDFA parse(std::string const& text) {
    sp::ParseErrorStatus status;
    auto automaton = sp::timedDFAFromString(text, status);
    EXPECT_TRUE(status.noError()) << status.getErrorText();
    return automaton;
}

// Keeps one automaton with a Recorder on all three callbacks. load parses and attaches again, and
// ticks advances by count steps of kStep.
class TimedDFARun : public testing::Test {
protected:
    void load(std::string const& text) {
        automaton = parse(text);
        recorder.attach(automaton);
    }
    void ticks(int count) {
        for (int i = 0; i < count; ++i)
            automaton.performTimer(kStep);
    }

    sp::TimedDFA automaton;
    Recorder recorder;
};

// A 0.5 s run at 0.125 s per tick reads 0.25, 0.5 and 0.75. The fourth tick reaches 1, completes
// into on and resets the fraction to 0. Later ticks with nothing running report nothing.
TEST_F(TimedDFARun, ForwardRunCompletesOnTheExpectedTick) {
    load("%initial = off; click = off >-0.5-> on : switch_on");
    EXPECT_EQ(automaton.getFraction(), 0.0f);
    automaton.perform("click");
    EXPECT_EQ(automaton.getState(), "off_on");
    for (float expected : {0.25f, 0.5f, 0.75f}) {
        automaton.performTimer(kStep);
        EXPECT_EQ(automaton.getState(), "off_on");
        EXPECT_EQ(automaton.getFraction(), expected);
    }
    EXPECT_TRUE(recorder.log.empty());
    automaton.performTimer(kStep);
    EXPECT_EQ(automaton.getState(), "on");
    EXPECT_EQ(automaton.getFraction(), 0.0f);
    EXPECT_EQ(recorder.log, (Log{"action:switch_on"}));
    ticks(4);
    EXPECT_EQ(recorder.log.size(), 1u);
}

// The second click turns the run around at 0.5, and the fraction then falls by 0.25 per tick. In
// the second half: one tick to 0.25, back, forward again at the same point, one tick to 0.5, and
// two more ticks complete.
TEST_F(TimedDFARun, PerformingTheSymbolAgainInvertsTheRun) {
    load("%initial = off; click = off >-0.5-> on : switch_on");
    automaton.perform("click");
    ticks(2);
    automaton.perform("click");
    EXPECT_EQ(automaton.getState(), "off_on");
    EXPECT_EQ(automaton.getFraction(), 0.5f);
    ticks(1);
    EXPECT_EQ(automaton.getFraction(), 0.25f);
    ticks(1);
    EXPECT_EQ(automaton.getState(), "off");
    EXPECT_EQ(recorder.log, (Log{"default:_cancelled"}));

    // Forward, backward, forward again.
    automaton.perform("click");
    ticks(1);
    automaton.perform("click");
    automaton.perform("click");
    ticks(1);
    EXPECT_EQ(automaton.getFraction(), 0.5f);
    ticks(2);
    EXPECT_EQ(automaton.getState(), "on");
    EXPECT_EQ(recorder.log.back(), "action:switch_on");
}

TEST_F(TimedDFARun, CancelRunsBackForAsLongAsItRan) {
    load("%initial = off; click = off >-1-> on : switch_on");
    automaton.performCancel();
    ticks(3);
    EXPECT_EQ(automaton.getState(), "off");
    EXPECT_TRUE(recorder.log.empty());

    automaton.perform("click");
    ticks(3);
    automaton.performCancel();
    ticks(2);
    EXPECT_EQ(automaton.getState(), "off_on");
    ticks(1);
    EXPECT_EQ(automaton.getState(), "off");
    EXPECT_EQ(automaton.getFraction(), 0.0f);
    EXPECT_EQ(recorder.log, (Log{"default:_cancelled"}));
}

// The part after the backslash gives the cancel time and ease. After a cancel, the time left to go
// back is divided by that cancel time and passed through the cancel ease, so the fraction jumps at
// the moment of cancelling.
TEST_F(TimedDFARun, BackwardFractionUsesTheCancelTimeAndEase) {
    load("%initial = a; s = a >-1@Linear \\ 0.5@QuadIn-> b");
    automaton.perform("s");
    ticks(3);
    EXPECT_EQ(automaton.getFraction(), 0.375f);
    automaton.performCancel();
    EXPECT_EQ(automaton.getFraction(), 0.5625f); // QuadIn(0.375 / 0.5)
    ticks(1);
    EXPECT_EQ(automaton.getFraction(), 0.25f); // QuadIn(0.25 / 0.5)
}

// A written time of 0 and a destination left with its default time both complete on the first
// tick.
TEST_F(TimedDFARun, ZeroAndMissingTimesCompleteOnTheFirstTick) {
    load("%initial = a; s = a >-0-> b : there");
    automaton.perform("s");
    ticks(1);
    EXPECT_EQ(automaton.getState(), "b");

    sp::TimedDFAClass untimed;
    untimed.initial = "a";
    // {{}} gives one default-built destination entry, which is filled in below.
    untimed.transitions.push_back({"s", "a", {{}}});
    untimed.transitions[0].destinations[0].destination = "b";
    untimed.transitions[0].destinations[0].action = "also";
    // The recorder stays attached across this assignment, so both actions land in one log.
    automaton = sp::TimedDFA(untimed);
    automaton.perform("s");
    ticks(1);
    EXPECT_EQ(automaton.getState(), "b");
    EXPECT_EQ(recorder.log, (Log{"action:there", "action:also"}));
}

// While off_on runs, enter does not start its own transition: it reaches the default callback,
// nonsense reaches the unsupported callback, and click's 0.25 s run still completes in two ticks.
TEST_F(TimedDFARun, OtherSymbolsDuringATransitionLeaveItRunning) {
    load("%initial = off; click = off >-0.25-> on : switch_on; enter = off >-0.25-> over");
    automaton.perform("click");
    automaton.perform("enter");
    automaton.perform("nonsense");
    EXPECT_EQ(automaton.getState(), "off_on");
    ticks(2);
    EXPECT_EQ(automaton.getState(), "on");
    EXPECT_EQ(recorder.log, (Log{"default:enter", "unsupported:nonsense", "action:switch_on"}));
}

// Both statements join a and b. Performing t still reports first, so the first statement between
// two states decides which action is reported.
TEST_F(TimedDFARun, TheFirstStatementBetweenTwoStatesDecidesTheAction) {
    load("%initial = a; s = a >-0.125-> b : first; t = a >-0.125-> b : second");
    automaton.perform("t");
    ticks(1);
    EXPECT_EQ(recorder.log, (Log{"action:first"}));
}

// Actions starting with _start, _invert or _inverted are handled inside the automaton and never
// reach the owner. Each case is a zero-time transition carrying such an action, and the transition
// still ends in b with fraction 0. A time of 1e99 is out of float range and prints the same error
// as one that is not a number. _startle, which only begins with _start, prints the start-message
// error.
TEST(TimedDFA, InternalActionsNeverReachTheOwnerAndBadStartMessagesPrint) {
    struct Case {
        std::string action;
        std::string printed;
    };
    for (auto const& c :
         {Case{"_start 1", "TimedDFA error: bad start message\n"},
          Case{"_start abc:Linear 1:Linear", "TimedDFA error: bad start message time value\n"},
          Case{"_start 1:Linear 1e99:Linear", "TimedDFA error: bad start message time value\n"},
          Case{"_start 1 1:Linear", "TimedDFA error: bad start message ease value\n"},
          Case{"_startle", "TimedDFA error: bad start message\n"}, Case{"_invert", ""},
          Case{"_inverted", ""}}) {
        sp::TimedDFAClass description;
        description.initial = "a";
        description.transitions.push_back({"s", "a", {{}}});
        auto& entry = description.transitions[0].destinations[0];
        entry.time = 0.0f;
        entry.destination = "b";
        entry.action = c.action;
        sp::TimedDFA automaton(description);
        Recorder recorder;
        recorder.attach(automaton);
        automaton.perform("s");
        // Capture starts after perform, so only the output of the completing tick is compared.
        testing::internal::CaptureStdout();
        automaton.performTimer(kStep);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.action;
        EXPECT_TRUE(recorder.log.empty()) << c.action;
        EXPECT_EQ(automaton.getState(), "b") << c.action;
        EXPECT_EQ(automaton.getFraction(), 0.0f) << c.action;
    }
}

// With no callbacks, actions such as switch_on are dropped silently, while the cancel back to off
// prints _cancelled. back has no action, so its one-tick completion prints _complete; zzz prints
// as unsupported.
TEST(TimedDFA, WithoutCallbacksActionsAreDroppedAndCancellationsPrint) {
    auto automaton = parse("%initial = off; click = off >-0.25-> on : switch_on; back = on >-0.125-> off");
    testing::internal::CaptureStdout();
    automaton.perform("click");
    automaton.performTimer(kStep);
    automaton.performCancel();
    automaton.performTimer(kStep);
    automaton.perform("click");
    automaton.performTimer(kStep);
    automaton.performTimer(kStep);
    automaton.perform("back");
    automaton.performTimer(kStep);
    automaton.perform("zzz");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "default action for symbol: _cancelled\n"
                                                      "default action for symbol: _complete\n"
                                                      "unsupported symbol: zzz\n");
    EXPECT_EQ(automaton.getState(), "off");
}

// The copy takes the state and fraction but no callback, so its switch_on reaches nobody.
// Assigning a parsed automaton keeps target's own callback.
TEST(TimedDFA, CopiesStartWithoutOwnerWhileAssignmentKeepsIt) {
    auto source = parse("%initial = off; click = off >-0.5-> on : switch_on");
    Recorder sourceOwner;
    sourceOwner.attach(source);
    source.perform("click");
    source.performTimer(kStep);

    sp::TimedDFA copy(source);
    EXPECT_EQ(copy.getState(), "off_on");
    EXPECT_EQ(copy.getFraction(), 0.25f);
    for (int i = 0; i < 3; ++i)
        copy.performTimer(kStep);
    EXPECT_EQ(copy.getState(), "on");
    EXPECT_EQ(source.getState(), "off_on");
    EXPECT_TRUE(sourceOwner.log.empty());

    sp::TimedDFA target;
    Recorder targetOwner;
    target.setCallback(targetOwner, &Recorder::action);
    target = parse("%initial = a; go = a >-0.125-> b : arrived");
    target.perform("go");
    target.performTimer(kStep);
    EXPECT_EQ(targetOwner.log, (Log{"action:arrived"}));

    // This assignment also keeps targetOwner, and target takes over source's run at 0.25, so the
    // copied run's switch_on is logged by targetOwner.
    target = source;
    EXPECT_EQ(target.getState(), "off_on");
    for (int i = 0; i < 3; ++i)
        target.performTimer(kStep);
    EXPECT_EQ(targetOwner.log, (Log{"action:arrived", "action:switch_on"}));
    EXPECT_TRUE(sourceOwner.log.empty());
}

// A completion that starts the next transition must not see it cancelled by the same step.
TEST(TimedDFASafety, CompletionLeavesATransitionStartedAfterItRunning) {
    // Two ticks complete go. The callback's back starts from b, one more tick reaches 0.5, and the
    // fourth tick ends in a.
    auto automaton = parse("%initial = a; go = a >-0.25-> b : arrived; back = b >-0.25-> a : home");
    Hook owner;
    Log log;
    owner.fn = [&](std::string const& action) {
        log.push_back(action);
        if (action == "arrived")
            automaton.perform("back");
    };
    automaton.setCallback(owner, &Hook::call);
    automaton.perform("go");
    automaton.performTimer(kStep);
    automaton.performTimer(kStep);
    EXPECT_EQ(automaton.getState(), "b_a");
    EXPECT_EQ(log, (Log{"arrived"}));
    automaton.performTimer(kStep);
    EXPECT_EQ(automaton.getFraction(), 0.5f);
    automaton.performTimer(kStep);
    EXPECT_EQ(automaton.getState(), "a");
    EXPECT_EQ(log, (Log{"arrived", "home"}));
}

// reset drops the running transition and returns to the initial state. Later ticks report nothing,
// not even _cancelled.
TEST(TimedDFASafety, ResetStopsARunningTransition) {
    auto automaton = parse("%initial = off; click = off >-0.5-> on : switch_on");
    Recorder owner;
    owner.attach(automaton);
    automaton.perform("click");
    automaton.performTimer(kStep);
    automaton.reset();
    EXPECT_EQ(automaton.getState(), "off");
    EXPECT_EQ(automaton.getFraction(), 0.0f);
    for (int i = 0; i < 8; ++i)
        automaton.performTimer(kStep);
    EXPECT_EQ(automaton.getState(), "off");
    EXPECT_TRUE(owner.log.empty());

    // A new run starts from the beginning.
    automaton.perform("click");
    automaton.performTimer(kStep);
    EXPECT_EQ(automaton.getFraction(), 0.25f);
}

// The owner's callback runs with the transition lock held; reading or driving its own automaton
// from there must not wait for itself.
TEST(TimedDFASafety, CompletionCallbackMayUseItsOwnAutomaton) {
    // By the time the callback runs, the automaton already sits in on with fraction 0.
    // performCancel there finds nothing to cancel, and the click starts on_off, which is still
    // running after the tick.
    automata_test::expectFinishes([] {
        auto automaton =
            parse("%initial = off; click = off >-0.125-> on : switch_on; click = on >-0.125-> off");
        Hook owner;
        std::string stateSeen;
        float fractionSeen = -1.0f;
        owner.fn = [&](std::string const&) {
            stateSeen = automaton.getState();
            fractionSeen = automaton.getFraction();
            automaton.performCancel();
            automaton.perform("click");
        };
        automaton.setCallback(owner, &Hook::call);
        automaton.perform("click");
        automaton.performTimer(kStep);
        EXPECT_EQ(stateSeen, "on");
        EXPECT_EQ(fractionSeen, 0.0f);
        EXPECT_EQ(automaton.getState(), "on_off");
    });
}

// On cancel, the ratio of time to cancel time is clamped to 0..1 before the ease is applied.
// Custom is not a known name, so it uses the unclamped identity, and only the clamp keeps it at 1.
// BackOut and ElasticOut give 1 at 1. A negative cancel time gives a negative ratio, which clamps
// to 0.
TEST(TimedDFASafety, EasedFractionInputIsClampedToTheUnitRange) {
    struct Case {
        std::string text;
        int forwardTicks;
        float expected; // after a cancel
    };
    // Runs of 0.5 s sent back against a cancel time of 0.25 s would read 2 without the clamp.
    for (auto const& c : {Case{"%initial=a; s = a >-1 \\ 0.25@Custom-> b", 4, 1.0f},
                          Case{"%initial=a; s = a >-1 \\ 0.25@BackOut-> b", 4, 1.0f},
                          Case{"%initial=a; s = a >-1 \\ 0.25@ElasticOut-> b", 4, 1.0f},
                          Case{"%initial=a; s = a >-1 \\ -2@Custom-> b", 4, 0.0f}}) {
        auto automaton = parse(c.text);
        automaton.perform("s");
        for (int i = 0; i < c.forwardTicks; ++i)
            automaton.performTimer(kStep);
        automaton.performCancel();
        EXPECT_EQ(automaton.getFraction(), c.expected) << c.text;
    }

    // The text refuses times that are not numbers; a description built in code can still hold them.
    auto const withTimes = [](float time, float cancelTime) {
        auto description = parse("%initial=a; s = a >-1@Custom-> b").getClass();
        auto& entry = description.transitions.front().destinations.front();
        entry.time = time;
        entry.cancelTime = cancelTime;
        return sp::TimedDFA(description);
    };
    // A NaN cancel time makes the ratio NaN, and the test expects the eased fraction to read 0.
    auto notANumber = withTimes(1.0f, std::nanf(""));
    notANumber.perform("s");
    for (int i = 0; i < 4; ++i)
        notANumber.performTimer(kStep);
    notANumber.performCancel();
    EXPECT_EQ(notANumber.getFraction(), 0.0f);

    // With a NaN forward time as well, one tick still leaves the fraction reading 0.
    auto endless = withTimes(std::nanf(""), std::nanf(""));
    endless.perform("s");
    endless.performTimer(kStep);
    EXPECT_EQ(endless.getFraction(), 0.0f);
}

} // namespace
