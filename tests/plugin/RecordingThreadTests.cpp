// The recording thread sleeps until woken, does the work there is and sleeps again; whatever is
// handed over and woken for is found, however the two threads interleave.

#include "plugin/RecordingThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace {

using tessolvik::RecordingThread;
using namespace std::chrono_literals;

/// Waits for done; false once the deadline, far beyond any thread's lag, has passed.
bool Eventually(const std::function<bool()>& done, std::chrono::seconds deadline = 30s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

/// Items handed over by one thread and taken by the recording thread's work.
struct HandOver {
    std::atomic<int> given{0};
    std::atomic<int> taken{0};
    std::atomic<int> looks{0};
    /// Looks made with the thread's sleeping flag set: the last one before it waits.
    std::atomic<int> looksAsleep{0};

    RecordingThread::Found take(bool asleep = false) {
        looks.fetch_add(1);
        const int now = given.load();
        const bool any = taken.load() != now;
        taken.store(now);
        if (asleep)
            looksAsleep.fetch_add(1);
        return any ? RecordingThread::Found::Work : RecordingThread::Found::Nothing;
    }
};

TEST(RecordingThread, SleepsWhileNothingComesAndWakesForWhatIsHandedOver) {
    HandOver work;
    RecordingThread thread(1ms, 5, [&] { return work.take(thread.isSleeping()); });
    thread.start();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The flag is set before one last look; once that look has found nothing, the thread
        // waits and looks no more until woken. Work handed over before that look ends would be
        // found by it, and the wake-up left over would bring a round of looks later.
        ASSERT_TRUE(Eventually([&] { return work.looksAsleep.load() == round; }));
        const int looks = work.looks.load();
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(work.looks.load(), looks);
        EXPECT_TRUE(thread.isSleeping());
        work.given.fetch_add(1);
        thread.wake();
        EXPECT_TRUE(Eventually([&] { return work.taken.load() == round; }));
    }
    thread.stop();
    EXPECT_FALSE(thread.isRunning());
    // A stopped thread looks no more.
    const int looks = work.looks.load();
    work.given.fetch_add(1);
    thread.wake();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(work.looks.load(), looks);
}

// Each hand-over costs the work it brings and one look before the thread sleeps again: no
// polling while the work trickles in.
TEST(RecordingThread, EachHandOverCostsItsWorkAndOneLook) {
    HandOver work;
    RecordingThread thread(1ms, 5, [&] { return work.take(thread.isSleeping()); });
    thread.start();
    ASSERT_TRUE(Eventually([&] { return work.looksAsleep.load() == 1; }));
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int looks = work.looks.load();
        work.given.fetch_add(1);
        thread.wake();
        ASSERT_TRUE(Eventually([&] { return work.looksAsleep.load() == round + 1; }));
        EXPECT_EQ(work.taken.load(), round);
        EXPECT_EQ(work.looks.load(), looks + 2);
    }
    thread.stop();
}

// While work streams in block after block, the thread looks every period; once nothing has come
// for its idle periods it sleeps again, having taken all of it.
TEST(RecordingThread, LooksEveryPeriodWhileWorkStreamsInAndSleepsAfter) {
    HandOver work;
    std::atomic<bool> streaming{true};
    RecordingThread thread(1ms, 3, [&] {
        const auto found = work.take();
        return found == RecordingThread::Found::Work && streaming.load() ? RecordingThread::Found::Stream
                                                                         : found;
    });
    thread.start();
    ASSERT_TRUE(Eventually([&] { return thread.isSleeping(); }));
    work.given.fetch_add(1);
    thread.wake();
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(Eventually([&] { return work.taken.load() == work.given.load(); }));
        work.given.fetch_add(1);
        thread.wake();
    }
    streaming = false;
    thread.wake();
    EXPECT_TRUE(Eventually([&] { return thread.isSleeping() && work.taken.load() == work.given.load(); }));
    thread.stop();
}

// A writer that hands over in bursts with pauses around the idle time, so that many hand-overs
// meet the thread as it goes to sleep: none is left unseen.
TEST(RecordingThread, NoHandOverIsLeftWhileTheThreadSleeps) {
    HandOver work;
    RecordingThread thread(1ms, 5, [&] { return work.take(); });
    thread.start();
    std::mt19937 rng(36);
    std::thread writer([&] {
        for (int i = 0; i < 400; ++i) {
            work.given.fetch_add(1);
            thread.wake();
            if (rng() % 4 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
        }
    });
    writer.join();
    EXPECT_TRUE(Eventually([&] { return work.taken.load() == 400; }));
    thread.stop();
}

// Stopping a sleeping thread, or one never started, returns.
TEST(RecordingThread, StopsAsleepOrNeverStarted) {
    HandOver work;
    RecordingThread never(1ms, 5, [&] { return work.take(); });
    never.stop();
    RecordingThread asleep(1ms, 5, [&] { return work.take(); });
    asleep.start();
    ASSERT_TRUE(Eventually([&] { return asleep.isSleeping(); }));
    asleep.stop();
    EXPECT_FALSE(asleep.isRunning());
}

} // namespace
