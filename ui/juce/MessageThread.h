#pragma once

#include "ui/Liveness.h"

#include <functional>

namespace AbstractUI {

// True on JUCE's message thread; false elsewhere and while no message manager exists.
bool IsMessageThread();

// Runs work at once when called on the message thread, else posts it there. Either way it runs
// only while its target is alive.
void RunOnMessageThread(const Liveness::Token& target, std::function<void()> work);

} // namespace AbstractUI
