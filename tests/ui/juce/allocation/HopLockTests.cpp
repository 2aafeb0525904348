// A real-time thread (the host's audio thread) asks for work on the message thread without a
// lock, an allocation or a call into JUCE's message manager; the message thread's poll serves
// the request, once for a burst, and a request for a hop destroyed meanwhile runs nothing.

#define TESSOLVIK_ALLOCATION_COUNTERS_ONLY
#include "support/AllocationCounting.h"
#include "support/LockCounting.h"

#include "support/JuceTestEnvironment.h"
#include "ui/juce/MessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using tessolvik::test::PumpMessagesUntil;
using tessolvik::test::PumpPendingMessages;

TEST(HopLocks, ARealTimeThreadAsksWithoutALockAndThePollServesIt) {
    PumpPendingMessages();
    std::atomic<int> runs{0};
    AbstractUI::CoalescedHop hop([&] { ++runs; });
    constexpr int rounds = 3;
    std::atomic<int> asked{-1};
    std::atomic<int> served{-1};
    std::size_t locks[rounds] = {};
    std::size_t allocations[rounds] = {};
    std::thread audio([&] {
        AbstractUI::MarkRealTimeThread();
        EXPECT_FALSE(AbstractUI::IsMessageThread()); // asked once, as a host's thread has before
        for (int round = 0; round < rounds; ++round) {
            while (served < round - 1)
                std::this_thread::yield();
            {
                testsupport::CountingLocks countingLocks;
                testsupport::CountingAllocations countingAllocations;
                for (int i = 0; i < 100; ++i)
                    hop.request();
                locks[round] = testsupport::lockCount;
                allocations[round] = testsupport::allocationCount;
            }
            asked = round;
        }
    });
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        // The poll runs only while this thread pumps: the whole burst waits for it, however
        // slowly the audio thread makes it.
        while (asked < round)
            std::this_thread::yield();
        ASSERT_TRUE(PumpMessagesUntil([&] { return runs == round + 1; }));
        served = round;
    }
    audio.join();
    for (int round = 0; round < rounds; ++round) {
        EXPECT_EQ(locks[round], 0u);
        EXPECT_EQ(allocations[round], 0u);
    }
    EXPECT_EQ(runs, rounds) << "a burst of requests runs the work once";
}

TEST(HopLocks, APolledRequestForAHopDestroyedMeanwhileRunsNothing) {
    PumpPendingMessages();
    int runs = 0;
    auto hop = std::make_unique<AbstractUI::CoalescedHop>([&] { ++runs; });
    std::thread([&] {
        AbstractUI::MarkRealTimeThread();
        hop->request();
    }).join();
    hop.reset();
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(5 * AbstractUI::RealTimeHopPollMs);
    PumpMessagesUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(runs, 0);
}

} // namespace
