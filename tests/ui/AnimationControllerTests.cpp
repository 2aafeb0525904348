/*
 * Tests the animation controller, the single Action it steps, the shared clock whose uses keep the
 * controller running, and the builder that holds one animation's token. Recording collects, under
 * one mutex, each frame's fraction, the threads that ran any callback and the completions, so the
 * test thread can wait on the controller's thread through a condition variable instead of
 * sleeping. Action tests call action() by hand with chosen times. Some controller tests give the
 * controller a lambda that reads an atomic the test moves, so the time a tick sees is fixed
 * however fast its thread runs. LetTicksPass runs a second controller, only so that real ticks
 * pass.
 */
#include "ui/AnimationController.h"
#include "ui/SharedAnimationClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using AbstractUI::AnimationBuilder;
using AbstractUI::AnimationController;
using Action = AnimationController::Action;

// What an animation's callbacks saw, from whichever thread ran them.
class Recording {
public:
    // Fractions in the order the frames came, the id of each thread that ran a callback, and how
    // many times completion ran.
    struct Seen {
        std::vector<double> fractions;
        std::set<std::thread::id> threads;
        int completions = 0;
    };

    // The callback captures this, so a Recording must outlive every animation that holds its
    // callbacks; the tests stop or shut down before it leaves scope.
    std::function<void(double)> frame() {
        return [this](double fraction) {
            change([fraction](Seen& seen) {
                seen.fractions.push_back(fraction);
                seen.threads.insert(std::this_thread::get_id());
            });
        };
    }
    std::function<void()> done() {
        return [this] { change([](Seen& seen) { ++seen.completions; }); };
    }

    // Waits, with a time-out far above what a loaded machine needs, until the condition holds.
    bool waitFor(const std::function<bool(const Seen&)>& condition) {
        // wait_for with a predicate checks again after each notify and each spurious wake-up, and
        // returns false only when the time runs out; callers wrap it in ASSERT_TRUE, so a hang
        // becomes a failure.
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(60), [&] { return condition(_seen); });
    }
    bool waitForFrames(std::size_t count) {
        return waitFor([count](const Seen& seen) { return seen.fractions.size() >= count; });
    }

    // Copies under the lock, so a reader gets one consistent state while the controller's thread
    // goes on writing.
    Seen seen() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _seen;
    }
    std::vector<double> fractions() const { return seen().fractions; }
    std::size_t frameCount() const { return seen().fractions.size(); }
    int completions() const { return seen().completions; }

private:
    // Every write goes through here, so each change notifies the waiters and no waitFor misses
    // one.
    void change(const std::function<void(Seen&)>& update) {
        std::lock_guard<std::mutex> lock(_mutex);
        update(_seen);
        _changed.notify_all();
    }

    // Mutable so that the const seen() can lock it.
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    Seen _seen;
};

// Lets a second controller tick a few times: long enough for a thread that was wrongly left
// running to show itself, without a fixed sleep.
void LetTicksPass() {
    // A separate controller with its own thread; start takes seconds, so the 60-second animation
    // lasts past the wait, and four frames mean four real ticks have passed.
    AnimationController other;
    Recording recording;
    other.init();
    other.start(recording.frame(), 60.0f, [] {});
    ASSERT_TRUE(recording.waitForFrames(4));
    other.shutdown();
}

// Action::Make takes milliseconds. The fraction is (now - start) / duration: at 1050, (1050 -
// 1000) / 100 = 0.5. A tick exactly at the end draws 1.0 and keeps running; only the tick after it
// draws 1.0 once more and completes, so four frames and one completion.
TEST(AnimationControllerAction, FramesRunFromStartToEndThenCompleteOnce) {
    Recording recording;
    auto action = Action::Make(recording.frame(), 100.0f, recording.done(), 1000.0f);

    struct Step {
        double now;
        std::int32_t state;
        std::size_t frames;
        double fraction;
        int completions;
    };
    const Step steps[] = {
        {999.0, Action::NotBegun, 0, 0.0, 0}, // before the start: nothing
        {1000.0, Action::Running, 1, 0.0, 0}, {1050.0, Action::Running, 2, 0.5, 0},
        {1100.0, Action::Running, 3, 1.0, 0}, // at the end, not yet after it
        {1101.0, Action::Done, 4, 1.0, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.now);
        action.action(step.now);
        EXPECT_EQ(action.state, step.state);
        ASSERT_EQ(recording.frameCount(), step.frames);
        if (step.frames > 0) {
            EXPECT_DOUBLE_EQ(recording.fractions().back(), step.fraction);
        }
        EXPECT_EQ(recording.completions(), step.completions);
    }
}

TEST(AnimationControllerAction, AZeroDurationIsRaisedAndCompletesAtTheTickAfterItsFirst) {
    Recording recording;
    auto action = Action::Make(recording.frame(), 0.0f, recording.done(), 10.0f);
    EXPECT_FLOAT_EQ(action.duration, 0.1f);

    action.action(26.0); // first tick, already past the end: the last frame, never beyond it
    EXPECT_EQ(action.state, Action::Running);
    EXPECT_EQ(recording.fractions().back(), 1.0);
    EXPECT_EQ(recording.completions(), 0);

    action.action(42.0);
    EXPECT_EQ(action.state, Action::Done);
    EXPECT_EQ(recording.fractions().back(), 1.0);
    EXPECT_EQ(recording.completions(), 1);
}

// Resetting the static counter makes the next token 1. Then 4 threads each make 500 actions at
// once: 2000 tokens, all distinct and none of them 0, which start and the builder use for no
// animation.
TEST(AnimationControllerAction, TokensStartAtOneAndStayDistinctAcrossThreads) {
    Action::tokenCounter = 0;
    EXPECT_EQ(Action::Make({}, 1.0f, {}, 0.0f).token, 1u);

    constexpr int threads = 4, perThread = 500;
    std::vector<std::vector<std::uint64_t>> tokens(threads);
    std::vector<std::thread> makers;
    for (int t = 0; t < threads; ++t)
        makers.emplace_back([&tokens, t] {
            for (int i = 0; i < perThread; ++i)
                tokens[t].push_back(Action::Make({}, 1.0f, {}, 0.0f).token);
        });
    for (auto& maker : makers)
        maker.join();
    std::set<std::uint64_t> distinct;
    for (const auto& list : tokens)
        distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), std::size_t(threads * perThread));
    EXPECT_EQ(distinct.count(0), 0u);
}

// Without init the controller is not running: start returns 0, calls done at once, draws no frame
// and keeps no action.
TEST(AnimationController, StartingWhileStoppedCompletesAtOnceWithTokenZero) {
    AnimationController controller;
    Recording recording;
    EXPECT_EQ(controller.start(recording.frame(), 1.0f, recording.done()), 0u);
    EXPECT_EQ(recording.completions(), 1);
    EXPECT_EQ(recording.frameCount(), 0u);
    EXPECT_EQ(controller.getActionCount(), 0u);
}

// The performer counts each call it is handed; matching the frame count shows every frame went
// through it, and the thread-id check shows none ran on the test's thread. 0.05 s is 50 ms, so the
// real clock gives at least two frames before completion.
TEST(AnimationController, AnAnimationRunsThroughThePerformerOnTheControllerThreadAndIsRemovedWhenDone) {
    AnimationController controller;
    int performed = 0;
    controller.mainThreadPerformer = [&performed](const std::function<void()>& f) {
        ++performed;
        f();
    };
    controller.init();
    Recording recording;
    EXPECT_NE(controller.start(recording.frame(), 0.05f, recording.done()), 0u);
    ASSERT_TRUE(recording.waitFor([](const Recording::Seen& seen) { return seen.completions > 0; }));
    EXPECT_EQ(controller.getActionCount(), 0u);
    controller.shutdown();

    const auto fractions = recording.fractions();
    ASSERT_GE(fractions.size(), 2u);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_EQ(recording.completions(), 1);
    EXPECT_EQ(performed, static_cast<int>(fractions.size()));
    EXPECT_EQ(recording.seen().threads.count(std::this_thread::get_id()), 0u);
    // The clock counts from init, so float start times keep whole milliseconds.
    EXPECT_GT(controller.getNow(), 0.0);
    EXPECT_LT(controller.getNow(), 60'000.0);
}

// The test moves the controller's clock, so the first tick comes after the end however fast the
// controller's thread runs: a widget never overshoots its target.
TEST(AnimationController, AFirstTickAfterTheEndDrawsTheLastFrameAndNothingBeyond) {
    // The clock stands at 5000 until the test moves it 1000 ms on, which is 20 times the 50 ms
    // duration; whatever ticks ran before, every fraction stays within 0 to 1, in order, ending on
    // 1.0 with one completion.
    std::atomic<double> clock{5000.0};
    AnimationController controller([&clock] { return clock.load(); });
    controller.init();
    Recording recording;
    ASSERT_NE(controller.start(recording.frame(), 0.05f, recording.done()), 0u);
    clock = 5000.0 + 1000.0; // 20 durations on
    ASSERT_TRUE(recording.waitFor([](const Recording::Seen& seen) { return seen.completions > 0; }));
    controller.shutdown();

    const auto fractions = recording.fractions();
    ASSERT_FALSE(fractions.empty());
    for (const auto fraction : fractions) {
        EXPECT_GE(fraction, 0.0);
        EXPECT_LE(fraction, 1.0);
    }
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_EQ(recording.completions(), 1);
}

// A window hidden stops the clock with animations under way; shown again, they go on from where
// they were, however long the clock stood: no frame goes back, and none jumps to the end.
TEST(AnimationController, AnimationsAStopLeftGoOnWhereTheyWereAfterTheNextInit) {
    // A 1-second animation at 5500 is halfway: (5500 - 5000) / 1000 = 0.5. After shutdown the
    // clock jumps to 100000, yet the first frame after init is 0.5 again, so stopped time is not
    // counted; 600 ms more takes it past the end.
    std::atomic<double> clock{5000.0};
    AnimationController controller([&clock] { return clock.load(); });
    controller.init();
    Recording recording;
    ASSERT_NE(controller.start(recording.frame(), 1.0f, recording.done()), 0u);
    clock = 5500.0;
    ASSERT_TRUE(recording.waitFor(
        [](const Recording::Seen& seen) { return !seen.fractions.empty() && seen.fractions.back() == 0.5; }));
    controller.shutdown();
    const std::size_t before = recording.frameCount();

    clock = 100000.0;
    controller.init();
    ASSERT_TRUE(recording.waitForFrames(before + 1));
    EXPECT_EQ(recording.fractions()[before], 0.5);
    clock = 100600.0;
    ASSERT_TRUE(recording.waitFor([](const Recording::Seen& seen) { return seen.completions > 0; }));
    controller.shutdown();
    const auto fractions = recording.fractions();
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);
}

// Stopping an unknown token changes nothing; stopping the real one removes it without calling
// done, and the frame count that stays fixed through LetTicksPass shows it is not ticked again.
TEST(AnimationController, StopRemovesAnAnimationWithoutCompletingIt) {
    AnimationController controller;
    controller.init();
    Recording recording;
    const auto token = controller.start(recording.frame(), 60.0f, recording.done());
    ASSERT_TRUE(recording.waitForFrames(1));

    controller.stop(token + 1000); // unknown: nothing
    EXPECT_EQ(controller.getActionCount(), 1u);
    controller.stop(token);
    EXPECT_EQ(controller.getActionCount(), 0u);
    const auto frames = recording.frameCount();
    LetTicksPass();
    EXPECT_EQ(recording.frameCount(), frames);
    EXPECT_EQ(recording.completions(), 0);
    controller.shutdown();
}

// Both ways of ending must join the thread before returning: the frame count read at once must not
// grow while other ticks pass.
TEST(AnimationController, ShutdownAndDestructionEndTheThreadBeforeReturning) {
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<AnimationController>&)> end;
    };
    const Case cases[] = {
        {"shutdown", [](std::unique_ptr<AnimationController>& c) { c->shutdown(); }},
        {"destruction", [](std::unique_ptr<AnimationController>& c) { c.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = std::make_unique<AnimationController>();
        controller->init();
        Recording recording;
        controller->start(recording.frame(), 60.0f, recording.done());
        ASSERT_TRUE(recording.waitForFrames(2));
        c.end(controller);
        const auto frames = recording.frameCount();
        LetTicksPass();
        EXPECT_EQ(recording.frameCount(), frames);
    }
}

// Twenty rounds of double init and shutdown, then one run: all twelve frames come from a single
// thread id, so one thread ticks the animation.
TEST(AnimationController, InitRightAfterShutdownNeverRunsTwoThreads) {
    AnimationController controller;
    for (int i = 0; i < 20; ++i) {
        controller.init();
        controller.init(); // already running: nothing
        controller.shutdown();
    }
    controller.init();
    Recording recording;
    controller.start(recording.frame(), 60.0f, recording.done());
    ASSERT_TRUE(recording.waitForFrames(12));
    controller.shutdown();
    EXPECT_EQ(recording.seen().threads.size(), 1u);
}

// Two editors of two plug-in instances, opened and closed in either order: the clock runs while
// either is open, and stops when the last one closes.
TEST(SharedAnimationClock, RunsWhileAnyEditorHoldsItAndStopsWithTheLast) {
    // Each Use holds the clock; the controller runs while the use count is above zero, whichever
    // Use goes first.
    AnimationController controller;
    sp::SharedAnimationClock clock(controller);
    for (const bool firstClosesFirst : {true, false}) {
        SCOPED_TRACE(firstClosesFirst ? "first opened closes first" : "last opened closes first");
        auto first = std::make_unique<sp::SharedAnimationClock::Use>(clock);
        EXPECT_TRUE(controller.isRunning());
        auto second = std::make_unique<sp::SharedAnimationClock::Use>(clock);
        EXPECT_EQ(clock.useCount(), 2u);

        (firstClosesFirst ? first : second).reset();
        EXPECT_EQ(clock.useCount(), 1u);
        ASSERT_TRUE(controller.isRunning()) << "the other editor still animates";
        Recording recording;
        const auto token = controller.start(recording.frame(), 60.0f, recording.done());
        EXPECT_TRUE(recording.waitForFrames(3));

        (firstClosesFirst ? second : first).reset();
        EXPECT_EQ(clock.useCount(), 0u);
        EXPECT_FALSE(controller.isRunning());
        const auto frames = recording.frameCount();
        LetTicksPass();
        EXPECT_EQ(recording.frameCount(), frames) << "no thread is left ticking";
        // As a closing editor's widgets do: the animation goes with the recording it draws into,
        // or the next round's thread would tick it.
        controller.stop(token);
    }
}

// Four threads each open and close 50 Uses at once while the main thread holds one, so the
// controller must stay running until that last Use goes; instance() wraps the process-wide
// controller.
TEST(SharedAnimationClock, UsesFromManyThreadsLeaveItStoppedWhenAllAreGone) {
    AnimationController controller;
    sp::SharedAnimationClock clock(controller);
    std::vector<std::thread> editors;
    for (int t = 0; t < 4; ++t)
        editors.emplace_back([&clock] {
            for (int i = 0; i < 50; ++i)
                sp::SharedAnimationClock::Use use(clock);
        });
    {
        sp::SharedAnimationClock::Use held(clock);
        for (auto& editor : editors)
            editor.join();
        EXPECT_TRUE(controller.isRunning());
    }
    EXPECT_EQ(clock.useCount(), 0u);
    EXPECT_FALSE(controller.isRunning());
    EXPECT_EQ(&sp::SharedAnimationClock::instance().controller(), &AnimationController::instance());
}

TEST(AnimationBuilder, StartsStopsAndJumpsItsAnimation) {
    AnimationController controller;
    Recording recording;
    // Frame callback, completion callback and a duration of 60 seconds.
    const AnimationBuilder::Build::Result result{recording.frame(), recording.done(), 60.0f};

    {
        AnimationBuilder stopped(result, controller);
        EXPECT_EQ(stopped.start(), 0u); // controller not running: completes at once
        EXPECT_EQ(recording.completions(), 1);
    }

    controller.init();
    AnimationBuilder builder(result, controller);
    EXPECT_EQ(builder.token, 0u);
    EXPECT_EQ(builder.start(), builder.token);
    EXPECT_NE(builder.token, 0u);
    ASSERT_TRUE(recording.waitForFrames(1));

    // jump calls done directly but leaves the action in the controller, so the count stays at one.
    builder.jump(); // completes directly; the animation goes on
    EXPECT_EQ(recording.completions(), 2);
    EXPECT_EQ(controller.getActionCount(), 1u);

    builder.stop();
    EXPECT_EQ(controller.getActionCount(), 0u);
    EXPECT_EQ(recording.completions(), 2);

    builder.start();
    {
        AnimationBuilder other(result, controller);
        other.start();
        EXPECT_EQ(controller.getActionCount(), 2u);
    } // destroying a builder stops its animation only
    EXPECT_EQ(controller.getActionCount(), 1u);
    controller.shutdown();
}

TEST(AnimationBuilder, DestroyingABuilderThatNeverStartedStopsNothing) {
    AnimationController controller;
    controller.init();
    // Resetting the counter makes the started animation's token 1; a builder that never started
    // keeps token 0, and the count staying at one shows its destruction stopped nothing.
    Action::tokenCounter = 0; // the next action is the first one made
    Recording recording;
    controller.start(recording.frame(), 60.0f, recording.done());
    { AnimationBuilder neverStarted(AnimationBuilder::Build::Result{}, controller); }
    EXPECT_EQ(controller.getActionCount(), 1u);
    controller.shutdown();
}

} // namespace
