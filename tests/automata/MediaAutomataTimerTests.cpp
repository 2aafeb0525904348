#include "AutomataTestSupport.h"
#include "automata/MediaAutomataTimer.h"
#include "automata/TimedDFAText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using automata_test::Hook;
using automata_test::Recorder;
using Log = std::vector<std::string>;

sp::TimedDFA parse(std::string const& text) {
    sp::ParseErrorStatus status;
    auto automaton = sp::timedDFAFromString(text, status);
    EXPECT_TRUE(status.noError()) << status.getErrorText();
    return automaton;
}

// A timer without its thread, driven tick by tick.
class ManualTimer : public testing::Test {
protected:
    sp::MediaAutomataTimer timer{60.0f, false};
};

TEST_F(ManualTimer, TimeRunsOnlyWhileCallbacksAreRegistered) {
    timer.tick();
    EXPECT_EQ(timer.getTime(), 0.0f);
    int calls = 0;
    timer.addCallback(&calls, [&] { ++calls; });
    timer.tick();
    EXPECT_EQ(timer.getTime(), 1.0f / 60.0f);
    timer.tick();
    EXPECT_EQ(timer.getTime(), 2.0f / 60.0f);
    timer.removeCallback(&calls);
    timer.removeCallback(&timer); // never added
    timer.tick();
    EXPECT_EQ(timer.getTime(), 0.0f);
    EXPECT_EQ(calls, 2);
}

TEST_F(ManualTimer, OneCallbackPerKey) {
    int first = 0;
    int second = 0;
    int key = 0;
    timer.addCallback(&key, [&] { ++first; });
    timer.addCallback(&key, [&] { ++second; });
    timer.tick();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    timer.removeCallback(&key);
    timer.tick();
    EXPECT_EQ(second, 1);
}

TEST_F(ManualTimer, AutomatonOfATenthOfASecondCompletesOnTheSixthTick) {
    auto automaton = parse("%initial = off; click = off >-0.1-> on : switch_on; click = on >-0.1-> off");
    Recorder owner;
    owner.attach(automaton);
    timer.addTimedDFA(automaton);
    automaton.perform("click");
    for (int tick = 1; tick <= 5; ++tick) {
        timer.tick();
        EXPECT_EQ(automaton.getState(), "off_on") << tick;
    }
    timer.tick();
    EXPECT_EQ(automaton.getState(), "on");
    EXPECT_EQ(owner.log, (Log{"action:switch_on"}));

    timer.removeTimedDFA(automaton);
    automaton.perform("click");
    for (int tick = 0; tick < 10; ++tick)
        timer.tick();
    EXPECT_EQ(automaton.getState(), "on_off");
    EXPECT_EQ(automaton.getFraction(), 0.0f);
}

TEST(MediaAutomataTimerSafety, CorrectedRateAlsoCorrectsTheStep) {
    for (float rate : {0.0f, 0.0001f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        sp::MediaAutomataTimer timer(rate, false);
        EXPECT_EQ(timer.getRate(), 60.0f) << rate;
        EXPECT_EQ(timer.getStep(), 1.0f / 60.0f) << rate;
        int key = 0;
        timer.addCallback(&key, [] {});
        timer.tick();
        EXPECT_EQ(timer.getTime(), 1.0f / 60.0f) << rate;
    }
    sp::MediaAutomataTimer timer(30.0f, false);
    EXPECT_EQ(timer.getNominalRate(), 30.0f);
    EXPECT_EQ(timer.getRate(), 30.0f);
    EXPECT_EQ(timer.getStep(), 1.0f / 30.0f);
}

// Callbacks run under the timer's lock; changing the set of callbacks from one of them takes
// effect at the end of the tick instead of waiting for that lock.
TEST(MediaAutomataTimerSafety, CallbacksMayAddAndRemoveCallbacks) {
    automata_test::expectFinishes([] {
        sp::MediaAutomataTimer timer(60.0f, false);
        int self = 0, added = 0, a = 0, b = 0;
        int selfCalls = 0, addedCalls = 0;
        timer.addCallback(&self, [&] {
            ++selfCalls;
            timer.removeCallback(&self);
            timer.addCallback(&added, [&] { ++addedCalls; });
        });
        // Each removes the other: whichever runs first, the other is not called again, not even later
        // in the same tick.
        int aCalls = 0, bCalls = 0;
        timer.addCallback(&a, [&] {
            ++aCalls;
            timer.removeCallback(&b);
        });
        timer.addCallback(&b, [&] {
            ++bCalls;
            timer.removeCallback(&a);
        });
        timer.tick();
        EXPECT_EQ(selfCalls, 1);
        EXPECT_EQ(addedCalls, 0);
        EXPECT_EQ(aCalls + bCalls, 1);
        timer.tick();
        timer.tick();
        EXPECT_EQ(selfCalls, 1);
        EXPECT_EQ(addedCalls, 2);
        EXPECT_EQ(aCalls + bCalls, 3);
        EXPECT_TRUE(aCalls == 0 || bCalls == 0);
    });
}

// A callback removed and added again (or replaced) during a tick starts anew at the next tick: the
// function it had is not called again, not even later in the same tick.
TEST(MediaAutomataTimerSafety, CallbackReplacedDuringATickIsNotCalledAgain) {
    automata_test::expectFinishes([] {
        sp::MediaAutomataTimer timer(60.0f, false);
        int a = 0, b = 0;
        int oldCalls = 0, newCalls = 0;
        // Each replaces the other; whichever runs first, the other's old function must not run.
        timer.addCallback(&a, [&] {
            ++oldCalls;
            timer.removeCallback(&b);
            timer.addCallback(&b, [&] { ++newCalls; });
        });
        timer.addCallback(&b, [&] {
            ++oldCalls;
            timer.addCallback(&a, [&] { ++newCalls; });
        });
        timer.tick();
        EXPECT_EQ(oldCalls, 1);
        EXPECT_EQ(newCalls, 0);
    });
}

// Reading the timer's time from one of its callbacks must not wait for the lock the tick holds.
TEST(MediaAutomataTimerSafety, CallbackMayReadTheTime) {
    automata_test::expectFinishes([] {
        sp::MediaAutomataTimer timer(60.0f, false);
        float seen = -1.0f;
        int key = 0;
        timer.addCallback(&key, [&] { seen = timer.getTime(); });
        timer.tick();
        timer.tick();
        EXPECT_EQ(seen, 2.0f / 60.0f);
    });
}

TEST(MediaAutomataTimerSafety, CompletionObserverMayUnregisterItsAutomaton) {
    automata_test::expectFinishes([] {
        sp::MediaAutomataTimer timer(60.0f, false);
        auto automaton =
            parse("%initial = off; click = off >-0.05-> on : switch_on; click = on >-0.05-> off");
        Hook owner;
        int ticksAfter = 0;
        owner.fn = [&](std::string const&) {
            timer.removeTimedDFA(automaton);
            timer.addCallback(&ticksAfter, [&] { ++ticksAfter; });
        };
        automaton.setCallback(owner, &Hook::call);
        timer.addTimedDFA(automaton);
        automaton.perform("click");
        for (int tick = 0; tick < 3; ++tick)
            timer.tick();
        EXPECT_EQ(automaton.getState(), "on");
        automaton.perform("click");
        for (int tick = 0; tick < 5; ++tick)
            timer.tick();
        EXPECT_EQ(automaton.getState(), "on_off");
        EXPECT_EQ(ticksAfter, 5);
    });
}

TEST(SharedAnimationController, OneTimerAcrossThreads) {
    sp::MediaAutomataTimer* mine = &sp::SharedAnimationController::instance();
    sp::MediaAutomataTimer* theirs = nullptr;
    std::thread other([&] { theirs = &sp::SharedAnimationController::instance(); });
    other.join();
    EXPECT_EQ(mine, theirs);
    EXPECT_EQ(mine->getRate(), 60.0f);
    EXPECT_EQ(mine->getStep(), 1.0f / 60.0f);
}

// The one test on a real timer thread. A tick comes a period after the last at the earliest,
// however late: the transition takes at least its five periods. How late it may come is the
// machine's business; the waits only end a test that hangs.
TEST(MediaAutomataTimerThread, RunsATransitionInNoLessThanItsTimeAndStopsOnDestruction) {
    using namespace std::chrono;
    auto automaton = parse("%initial = off; click = off >-0.1-> on : switch_on");
    auto timer = std::make_unique<sp::MediaAutomataTimer>(60.0f);

    std::mutex mutex;
    std::condition_variable completed;
    bool done = false;
    Hook owner;
    owner.fn = [&](std::string const& action) {
        // On the timer thread, inside a tick.
        timer->removeTimedDFA(automaton);
        std::lock_guard<std::mutex> lock(mutex);
        done = action == "switch_on";
        completed.notify_all();
    };
    automaton.setCallback(owner, &Hook::call);
    timer->addTimedDFA(automaton);

    auto const start = steady_clock::now();
    automaton.perform("click");
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(completed.wait_for(lock, seconds(60), [&] { return done; }));
    }
    auto const took = steady_clock::now() - start;
    EXPECT_GE(took, milliseconds(50));
    EXPECT_EQ(automaton.getState(), "on");

    std::atomic<int> ticks{0};
    timer->addCallback(&ticks, [&] { ++ticks; });
    auto const deadline = steady_clock::now() + seconds(60);
    while (ticks < 3 && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(5));
    ASSERT_GE(ticks.load(), 3);
    EXPECT_GT(timer->getTime(), 0.0f);

    timer.reset();
    int const afterDestruction = ticks;
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(ticks.load(), afterDestruction);
}

} // namespace
