/*
 * Checks that jobs posted to JuceMessageThread from other threads run on the message thread
 * exactly once, and that a job dropped by its owner before it runs never runs. The first test
 * posts 800 jobs from four threads at once, joins them, then pumps messages until every job has
 * run. The second test posts from a short-lived thread, resets the job, and then both runs the
 * queue and pumps.
 */
#include "plugin/juce/JuceMessageThread.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tessolvik::test {
namespace {

TEST(JuceMessageThread, JobsPostedFromOtherThreadsRunOnTheMessageThreadOnce) {
    JuceMessageThread messageThread;
    EXPECT_TRUE(messageThread.isMessageThread());
    // More jobs than the ring holds, from four threads at once: the overflow takes JUCE's queue.
    constexpr int jobsPerThread = 200;
    std::vector<std::shared_ptr<MessageThreadJob>> jobs;
    std::atomic<int> runs{0};
    std::atomic<int> offThread{0};
    for (int i = 0; i < 4 * jobsPerThread; ++i)
        jobs.push_back(std::make_shared<MessageThreadJob>([&] {
            ++runs;
            if (!juce::MessageManager::existsAndIsCurrentThread())
                ++offThread;
        }));
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            EXPECT_FALSE(messageThread.isMessageThread());
            for (int i = 0; i < jobsPerThread; ++i)
                messageThread.post(jobs[static_cast<std::size_t>(t * jobsPerThread + i)]);
        });
    for (auto& poster : posters)
        poster.join();
    EXPECT_TRUE(PumpMessagesUntil([&] { return runs.load() == 4 * jobsPerThread; }));
    // Pumping 30 ms more, with a condition that never holds, gives any second run of a job time to
    // show up in the count checked next.
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(runs.load(), 4 * jobsPerThread);
    EXPECT_EQ(offThread.load(), 0);
}

TEST(JuceMessageThread, JobWhoseOwnerIsGoneNeverRuns) {
    JuceMessageThread messageThread;
    int runs = 0;
    auto job = std::make_shared<MessageThreadJob>([&] { ++runs; });
    std::thread([&] { messageThread.post(job); }).join();
    // The test's own reference goes before anything is run, so runQueued and the pump that follows
    // both get a chance to run the job.
    job.reset();
    messageThread.runQueued();
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace tessolvik::test
