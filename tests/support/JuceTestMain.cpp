/*
 * Runs GoogleTest inside a JUCE GUI session and gives tests two ways to pump the message loop,
 * both built on one step of the platform queue. The quiet X error handler is installed first, and
 * the JUCE initialiser lives for the whole run.
 */
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <thread>

namespace juce {
// One step of the platform's message loop; JUCE's own loops are built on it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace tessolvik::test {

bool PumpMessagesUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // A step that finds nothing waiting returns false, and the short sleep then keeps the wait
        // from spinning while done() still fails.
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void InstallQuietXErrorHandler(); // QuietXErrors.cpp

void PumpPendingMessages() {
    while (juce::dispatchNextMessageOnSystemQueue(true)) {
    }
}

} // namespace tessolvik::test

int main(int argc, char** argv) {
    tessolvik::test::InstallQuietXErrorHandler();
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
