/*
 * Checks the notification core under threads. The first test shows that destroying an observer
 * blocks until a perform of it that is running on another thread has returned. The second shows
 * that observers created and destroyed while two threads keep firing one action leave no
 * connection behind and do not stop a long-lived observer from running. Both tests read the object
 * registry and connection table of the common dispatch context to see the outcome.
 */
#include "core/Notification.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

sp::DispatchContext& common() {
    return sp::CommonDispatchContext::instance();
}

TEST(NotificationConcurrency, DestroyingAnObserverWaitsForItsPerformOnAnotherThread) {
    int owner = 0;
    sp::Action action(&owner);
    std::atomic<bool> entered{false};
    std::atomic<bool> callableFinished{false};
    std::atomic<uint64_t> id{0};
    auto selector = std::make_unique<sp::BasicSelector>([&] {
        // The firing thread sets entered here, and the main thread waits for it before it destroys
        // the selector. The loop below spins until the destructor has unregistered the object id.
        entered = true;
        // Stay inside the perform until the destructor on the other thread has begun.
        while (common().v().objectExists(id.load())) {
            std::this_thread::yield();
        }
        callableFinished = true;
    });
    // The id is stored only after construction. The selector is not yet subscribed, so the
    // callable cannot run before the id exists.
    id = selector->objectId();
    selector->subscribeWithoutUpdateTo(action);

    std::thread firing([&] { action(); });
    // Waits until the firing thread is inside the callable, so that the reset below overlaps a
    // running perform.
    while (!entered) {
        std::this_thread::yield();
    }
    // The callable's loop ends only after the destructor has unregistered the id, so
    // callableFinished being true right after reset shows that the destructor waited for the
    // perform to return.
    selector.reset();
    EXPECT_TRUE(callableFinished.load());
    firing.join();
}

// An observer whose callable writes into memory that dies with it. Both firing threads
// may run it at once, hence the atomic.
struct Watcher {
    explicit Watcher(sp::Action& action) { selector.subscribeWithoutUpdateTo(action); }
    // data is declared before selector, so it is built first and destroyed after the selector. The
    // callable dereferences it, so the pointer must still be alive during the selector's teardown.
    std::unique_ptr<std::atomic<int>> data = std::make_unique<std::atomic<int>>(0);
    sp::BasicSelector selector{[this] { ++*data; }};
};

TEST(NotificationConcurrency, ObserversComeAndGoWhileOtherThreadsFire) {
    int owner = 0;
    sp::Action action(&owner);
    std::atomic<int> liveRuns{0};
    sp::BasicSelector live([&] { ++liveRuns; });
    live.subscribeWithoutUpdateTo(action);

    std::atomic<bool> stop{false};
    std::vector<std::thread> firing;
    for (int t = 0; t < 2; ++t) {
        firing.emplace_back([&] {
            while (!stop.load()) {
                action();
            }
        });
    }

    std::vector<sp_selector_obj> goneRecords;
    // Each round subscribes three watchers to the shared action and destroys them at the end of
    // the iteration, while both threads keep firing.
    for (int i = 0; i < 2000; ++i) {
        auto watchers = std::vector<std::unique_ptr<Watcher>>();
        for (int k = 0; k < 3; ++k) {
            watchers.push_back(std::make_unique<Watcher>(action));
        }
        if (i % 500 == 0) {
            // Rounds 0, 500, 1000 and 1500 each keep a copy of the first watcher's selector
            // record, four in all, so its connection can be looked up after the watcher is gone.
            goneRecords.push_back(*sp_selector_copy(watchers.front()->selector.v().handle()));
        }
    }
    // Keep firing until the live observer has been seen running after the churn.
    const int seen = liveRuns.load();
    while (liveRuns.load() < seen + 10) {
        std::this_thread::yield();
    }
    stop = true;
    for (auto& thread : firing) {
        thread.join();
    }

    for (sp_selector_obj& record : goneRecords) {
        // No kept record may still be connected. The copied record is then deleted.
        EXPECT_FALSE(common().hasConnection(action.v(), sp::Selector::Value(record.ptr)));
        sp_selector_delete(&record);
    }
    // The live observer subscribed before the churn must still be connected.
    EXPECT_TRUE(common().hasConnection(action.v(), live.v()));
}

} // namespace
