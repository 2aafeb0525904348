#pragma once

// For test programs built with JUCE_MAIN: their main starts JUCE's GUI support on the test
// thread, which is then the message thread, so tests can run posted work by pumping the loop.

#include <chrono>
#include <functional>

namespace tessolvik::test {

// Dispatches messages until `done` holds or `timeout` passes; returns whether `done` held. The
// default is far beyond what a machine loaded with other work needs: only a test that hangs
// reaches it.
bool PumpMessagesUntil(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Dispatches every message already waiting, without waiting for more.
void PumpPendingMessages();

} // namespace tessolvik::test
