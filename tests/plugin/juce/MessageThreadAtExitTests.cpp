#include "plugin/juce/MessageThreadAtExit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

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

ReadsAStatic* g_thread = nullptr;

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
void ExitWithTheThreadRunning() {
    g_thread = new ReadsAStatic(); // never deleted: it must outlive the exit
    g_thread->startThread();
    tessolvik::MessageThreadAtExit::Started(*g_thread);
    MakeWatchedStatic();
    tessolvik::MessageThreadAtExit::StaticsMade();
    std::exit(0);
}

} // namespace

TEST(MessageThreadAtExit, AnExitEndsTheThreadBeforeTheStaticsMadeBeforeItGo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithTheThreadRunning(), ::testing::ExitedWithCode(0), "");
}
