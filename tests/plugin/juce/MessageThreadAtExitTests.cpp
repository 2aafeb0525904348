#include "plugin/juce/MessageThreadAtExit.h"
#include "plugin/juce/MessageThreadWait.h"

#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> g_staticGone{false};

// Stands for the plug-in's message thread: it reads a static as long as it runs, and ends the
// process with 3 if it finds it destroyed.
class ReadsAStatic : public juce::Thread {
public:
    ReadsAStatic() : juce::Thread("reads a static") {}

    void run() override {
        while (!threadShouldExit()) {
            if (g_staticGone.load())
                std::_Exit(3);
            wait(1);
        }
    }
};

// The same as the plug-in's thread runs when nothing comes: asleep until a message, an event or
// the request to end wakes it.
class SleepsUntilWoken : public juce::Thread {
public:
    SleepsUntilWoken() : juce::Thread("sleeps until woken") {}

    void run() override {
        tessolvik::MessageThreadWait wait(*this);
        task = static_cast<long>(syscall(SYS_gettid));
        while (!threadShouldExit()) {
            if (g_staticGone.load())
                std::_Exit(3);
            wait.sleep();
        }
    }

    // Whether the thread sleeps in poll with no timeout, as /proc shows it.
    bool asleep() const {
        std::ifstream file("/proc/self/task/" + std::to_string(task.load()) + "/syscall");
        std::string number, fds, count, timeout;
        file >> number >> fds >> count >> timeout;
        return task.load() != 0 && number == "7" &&
               (timeout == "0xffffffff" || timeout == "0xffffffffffffffff");
    }

    std::atomic<long> task{0};
};

juce::Thread* g_thread = nullptr;

// Destroyed at exit; while the thread still runs, it waits for the thread to see it gone.
struct WatchedStatic {
    ~WatchedStatic() {
        g_staticGone.store(true);
        if (!g_thread->isThreadRunning())
            return;
        const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < cap)
            std::this_thread::yield();
        std::_Exit(4);
    }
};

WatchedStatic& MakeWatchedStatic() {
    static WatchedStatic watched;
    return watched;
}

// Exits as a host may: the module never unloaded, the thread running, a static made after the
// thread started.
template <typename Thread>
void ExitWithTheThreadRunning() {
    g_thread = new Thread(); // never deleted: it must outlive the exit
    g_thread->startThread();
    tessolvik::MessageThreadAtExit::Started(*g_thread);
    if (auto* sleeping = dynamic_cast<SleepsUntilWoken*>(g_thread)) {
        // Asleep before the exit, so that only the request to end can wake it: nothing else
        // comes once the messages waiting are served.
        const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!sleeping->asleep()) {
            if (std::chrono::steady_clock::now() > cap)
                std::_Exit(5);
            tessolvik::test::PumpPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    MakeWatchedStatic();
    tessolvik::MessageThreadAtExit::StaticsMade();
    std::exit(0);
}

} // namespace

TEST(MessageThreadAtExit, AnExitEndsTheThreadBeforeTheStaticsMadeBeforeItGo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithTheThreadRunning<ReadsAStatic>(), ::testing::ExitedWithCode(0), "");
}

TEST(MessageThreadAtExit, AnExitWakesAThreadAsleepUntilAMessageComes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithTheThreadRunning<SleepsUntilWoken>(), ::testing::ExitedWithCode(0), "");
}
