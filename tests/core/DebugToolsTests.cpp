/*
 * Checks the process-wide memory-leak tester and per-thread debug names. The leak tester counts
 * distinct registered addresses. It is reached through its singleton, through C functions and
 * through sp wrappers, and all of them must report the same count. A fixture resets it before and
 * after each test, because the tests share its state. The thread-mark tests catch the std::string
 * that VerifyThisThreadIs throws when the calling thread's recorded name differs.
 */
#include "core/DebugTools.h"
#include "core/LanguageWrappers.h"
#include "support/CapturedOutput.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using sp::Debug::MemoryLeakTester;

std::string printedLeak(void (*print)()) {
    return testsupport::printedBy(print);
}

// Turns integers into distinct addresses, so thousands can be registered without allocating
// objects.
void* address(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// The tester is process-wide: each test starts it empty and leaves it empty.
class LeakTester : public ::testing::Test {
protected:
    void SetUp() override { sp_debug_memory_leak_reset(); }
    void TearDown() override { sp_debug_memory_leak_reset(); }

    MemoryLeakTester& tester = MemoryLeakTester::instance();
};

TEST_F(LeakTester, EmptyTesterIsSilent) {
    EXPECT_FALSE(sp_debug_memory_leak_test());
    EXPECT_EQ(printedLeak(&sp_debug_memory_leak_print), "");
    EXPECT_EQ(printedLeak(&sp::MemoryLeakPrint), "");
    EXPECT_EQ(&tester, &MemoryLeakTester::instance());
}

TEST_F(LeakTester, CountsDistinctAddressesUntilRemovedOrReset) {
    int first = 0;
    int second = 0;
    tester.addObject(&first);
    tester.addObject(&second);
    // A repeated address is counted once, so the count stays 2.
    tester.addObject(&first);
    EXPECT_TRUE(tester.testLeak());
    EXPECT_TRUE(sp_debug_memory_leak_test());
    EXPECT_EQ(printedLeak([] { MemoryLeakTester::instance().printLeak(); }),
              "sp_core: memory leak, object count: 2\n");
    EXPECT_EQ(printedLeak(&sp_debug_memory_leak_print), "sp_core: memory leak, object count: 2\n");
    EXPECT_EQ(printedLeak(&sp::MemoryLeakPrint), "sp_core: memory leak, object count: 2\n");

    tester.removeObject(&first);
    EXPECT_EQ(printedLeak(&sp_debug_memory_leak_print), "sp_core: memory leak, object count: 1\n");
    tester.removeObject(&first); // no longer there: nothing changes
    tester.removeObject(&second);
    EXPECT_FALSE(tester.testLeak());
    EXPECT_EQ(printedLeak(&sp_debug_memory_leak_print), "");

    // nullptr is accepted as an address; the reset below clears every registered address.
    tester.addObject(nullptr);
    tester.addObject(&first);
    EXPECT_TRUE(sp::Core::MemoryLeakTest());
    sp::Core::MemoryLeakReset();
    EXPECT_FALSE(sp::Core::MemoryLeakTest());
    EXPECT_FALSE(sp_debug_memory_leak_test());
}

TEST_F(LeakTester, ThreadsAddAndRemoveAtTheSameTime) {
    // Four threads each add 2000 addresses and remove the odd-numbered half, which leaves 4 × 1000
    // = 4000. The interleaved testLeak calls read while the other threads write.
    constexpr uintptr_t perThread = 2000;
    std::vector<std::thread> threads;
    for (uintptr_t t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (uintptr_t i = 0; i < perThread; ++i) {
                tester.addObject(address(0x1000 + t * perThread + i));
                if (i % 2 == 1) {
                    tester.removeObject(address(0x1000 + t * perThread + i));
                }
                tester.testLeak();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(printedLeak(&sp_debug_memory_leak_print), "sp_core: memory leak, object count: 4000\n");
}

// The child process registers two addresses and never removes them. The report must appear when it
// exits normally.
TEST(LeakTesterAtExit, ReportsWhatIsStillRegisteredWhenTheProcessEnds) {
    const auto leaveTwoBehind = [] {
        ::dup2(STDERR_FILENO, STDOUT_FILENO); // the death test reads the child's standard error
        static int objects[2];
        MemoryLeakTester::instance().addObject(&objects[0]);
        MemoryLeakTester::instance().addObject(&objects[1]);
        // std::exit runs the handlers registered for process exit and the destructors of static
        // objects, where the report is expected to be printed.
        std::exit(0);
    };
    EXPECT_EXIT(leaveTwoBehind(), ::testing::ExitedWithCode(0), "sp_core: memory leak, object count: 2\n");
}

// Thread marks ----------------------------------------------------------------------------

std::string verifyFailure(const std::string& name) {
    // Returns the thrown text, or "<returned>" when the calling thread's name matches.
    try {
        sp::Debug::VerifyThisThreadIs(name);
    } catch (const std::string& text) {
        return text;
    }
    return "<returned>";
}

TEST(ThreadMarks, VerifyComparesTheNameRecordedForTheCallingThread) {
    std::promise<void> marked;
    std::promise<void> done;
    std::vector<std::string> seen;
    // The marked thread stays alive while the other one checks, so their ids differ.
    std::thread worker([&] {
        sp::Debug::MarkThisThreadAs("marks-worker");
        seen.push_back(verifyFailure("marks-worker"));
        seen.push_back(verifyFailure("marks-other"));
        // A second mark replaces the first, so the old name fails afterwards.
        sp::Debug::MarkThisThreadAs("marks-renamed");
        seen.push_back(verifyFailure("marks-worker"));
        seen.push_back(verifyFailure("marks-renamed"));
        marked.set_value();
        done.get_future().wait();
    });
    marked.get_future().wait();
    std::string unmarked;
    // A short-lived thread that was never marked fails even for a name another live thread holds.
    std::thread([&] { unmarked = verifyFailure("marks-renamed"); }).join();
    done.set_value();
    worker.join();

    EXPECT_EQ(seen,
              (std::vector<std::string>{"<returned>", "AF: thread not registered for debug: marks-other",
                                        "AF: thread not registered for debug: marks-worker", "<returned>"}));
    EXPECT_EQ(unmarked, "AF: thread not registered for debug: marks-renamed");
}

// Eight threads mark themselves and a local object at the same time; each must then pass
// verification for its own name.
TEST(ThreadMarks, ThreadsMarkThemselvesAtTheSameTime) {
    std::vector<std::thread> threads;
    std::vector<std::string> results(8);
    for (std::size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&results, t] {
            const std::string name = "marks-parallel-" + std::to_string(t);
            int object = 0;
            sp::Debug::MarkThisThreadAs(name);
            sp::Debug::MarkInstanceAs(&object, name);
            results[t] = verifyFailure(name);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(results, std::vector<std::string>(8, "<returned>"));
}

} // namespace
