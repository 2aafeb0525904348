/*
 * Tests CoalescedHop, which runs its callback once on the message thread for however many requests
 * other threads make while a post is waiting. The callback runs when that thread is free, so it
 * reads the latest state, not the state at each request. Each test first drains messages left by
 * earlier tests. Requests come from a worker thread that is joined before the test goes on. The
 * test then pumps messages and checks the callback's effects and the count from
 * WaitingMessageThreadWork.
 */
#include "ui/juce/MessageThread.h"

#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using AbstractUI::CoalescedHop;
using tessolvik::test::PumpMessagesUntil;
using tessolvik::test::PumpPendingMessages;

// Joins before returning, so every request the worker made has finished when the test thread,
// which is the message thread, continues.
template <typename F>
void OnOtherThread(F&& f) {
    std::thread(std::forward<F>(f)).join();
}

TEST(CoalescedHop, ABurstFromOtherThreadsWaitsAsOnePostThatSeesTheLatestValue) {
    PumpPendingMessages();
    std::atomic<int> latest{0};
    std::vector<int> seen;
    CoalescedHop hop([&] { seen.push_back(latest); });
    // The baseline the burst is measured against: ten thousand requests must add exactly one
    // waiting post.
    const std::size_t waitingBefore = AbstractUI::WaitingMessageThreadWork();

    OnOtherThread([&] {
        for (int i = 1; i <= 10000; ++i) {
            latest = i;
            hop.request();
        }
    });
    EXPECT_EQ(AbstractUI::WaitingMessageThreadWork(), waitingBefore + 1);
    EXPECT_TRUE(seen.empty()) << "nothing runs before the message thread is free";
    PumpPendingMessages();
    // The one post reads latest as it runs, so it sees the final 10000 and none of the earlier
    // values.
    EXPECT_EQ(seen, std::vector<int>{10000});
    EXPECT_EQ(AbstractUI::WaitingMessageThreadWork(), waitingBefore);

    OnOtherThread([&] { hop.request(); });
    PumpPendingMessages();
    EXPECT_EQ(seen.size(), 2u) << "a request after the post ran posts again";

    // Requested on the test's own thread, which is the message thread, so the count rises without
    // pumping.
    hop.request();
    EXPECT_EQ(seen.size(), 3u) << "on the message thread it runs at once";
}

TEST(CoalescedHop, ARequestWhileTheWorkRunsIsNotLost) {
    PumpPendingMessages();
    int runs = 0;
    std::unique_ptr<CoalescedHop> hop;
    hop = std::make_unique<CoalescedHop>([&] {
        // Only the first run requests again, so the test expects exactly two runs rather than an
        // endless chain.
        if (++runs == 1)
            OnOtherThread([&] { hop->request(); }); // a change arriving meanwhile
    });
    OnOtherThread([&] { hop->request(); });
    PumpPendingMessages();
    EXPECT_EQ(runs, 2);
}

TEST(CoalescedHop, APostWaitingForADestroyedHopDoesNothing) {
    PumpPendingMessages();
    int runs = 0;
    auto hop = std::make_unique<CoalescedHop>([&] { ++runs; });
    OnOtherThread([&] { hop->request(); });
    // Destroyed while its post still waits; the pump below must find nothing to call.
    hop.reset();
    PumpPendingMessages();
    EXPECT_EQ(runs, 0);
}

// Real-time threads that have stopped asking leave the message thread no timer to serve; the
// next request still runs, woken by the request itself. Several rounds, so that a request that
// meets the poll as it goes to sleep is met too.
TEST(CoalescedHop, ThePollOfQuietRealTimeThreadsStopsAndARequestStillRuns) {
    PumpPendingMessages();
    std::atomic<int> runs{0};
    CoalescedHop hop([&] { ++runs; });
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        OnOtherThread([&] {
            AbstractUI::MarkRealTimeThread();
            hop.request();
        });
        // ASSERT ends the test if a round never runs, instead of letting the next round wait
        // behind it.
        ASSERT_TRUE(PumpMessagesUntil([&] { return runs == round; }));
        ASSERT_TRUE(PumpMessagesUntil([] { return !AbstractUI::HopPollTicking(); }))
            << "the poll still ticks a long while after the last request";
    }
}

} // namespace
