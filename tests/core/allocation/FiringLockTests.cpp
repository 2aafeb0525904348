#include "core/Notification.h"

#include "support/LockCounting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The audio thread fires actions, so firing takes no lock that another thread can hold, even
// while other threads connect, disconnect and destroy observers of the same action.

namespace {

TEST(FiringLocks, FiringTakesNoLockWhileOtherThreadsChangeTheConnections) {
    int owner = 0;
    sp::Action outer(&owner);
    sp::Action inner(&owner);
    std::atomic<int> runs{0};
    std::vector<std::unique_ptr<sp::BasicSelector>> observers;
    for (int i = 0; i < 8; ++i) {
        observers.push_back(std::make_unique<sp::BasicSelector>([&] { ++runs; }));
        observers.back()->subscribeWithoutUpdateTo(outer);
    }
    sp::BasicSelector nesting([&] { inner(); });
    nesting.subscribeWithoutUpdateTo(outer);
    sp::BasicSelector innerObserver([&] { ++runs; });
    innerObserver.subscribeWithoutUpdateTo(inner);

    std::atomic<bool> stop{false};
    std::atomic<int> churnRuns{0};
    std::thread churn([&] {
        sp::BasicSelector connectedAgainAndAgain([&] { ++churnRuns; });
        while (!stop) {
            connectedAgainAndAgain.subscribeWithoutUpdateTo(outer);
            // Made, connected and destroyed: unregistering waits for a perform under way.
            auto passing = std::make_unique<sp::BasicSelector>([&] { ++churnRuns; });
            passing->subscribeWithoutUpdateTo(outer);
            passing.reset();
            connectedAgainAndAgain.unsubscribeFrom(outer);
        }
    });

    for (int i = 0; i < 3; ++i)
        outer(); // warm-up: the thread's stacks grow to their size here
    runs = 0;
    constexpr int firings = 20000;
    std::size_t locks = 0;
    {
        testsupport::CountingLocks counting;
        for (int i = 0; i < firings; ++i)
            outer();
        locks = testsupport::lockCount;
    }
    stop = true;
    churn.join();

    EXPECT_EQ(locks, 0u);
    // Each firing performs the observers connected throughout exactly once.
    EXPECT_EQ(runs.load(), firings * 9);
}

TEST(FiringLocks, TheLockCounterSeesAMutex) {
    std::mutex mutex;
    testsupport::CountingLocks counting;
    { std::lock_guard<std::mutex> lock(mutex); }
    EXPECT_EQ(testsupport::lockCount, 1u);
}

} // namespace
