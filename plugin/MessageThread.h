#pragma once

// How the controller brings work to the message thread without JUCE: the JUCE side makes its
// hops from the UI framework's coalesced hops, tests from a queue they drain.

#include <chrono>
#include <functional>
#include <memory>

namespace tessolvik {

/// One piece of work brought to the message thread however often it is asked for: requests
/// made while a run waits are served by that run, which reads the state as it is then.
class IMessageThreadHop {
public:
    virtual ~IMessageThreadHop() = default;
    /// Any thread, the audio thread included: allocates nothing and never waits.
    virtual void request() = 0;
    /// Message thread. Asks for a run once the delay has passed, replacing a delay asked
    /// before; a message thread without a clock of its own runs it as soon as it can.
    virtual void requestAfter(std::chrono::steady_clock::duration delay) {
        (void)delay;
        request();
    }
};

/// Where the controller's hops come from.
class IMessageThread {
public:
    virtual ~IMessageThread() = default;
    /// Message thread. A hop for the work; its owner destroys it on the message thread, and a
    /// run still waiting then does nothing.
    virtual std::unique_ptr<IMessageThreadHop> makeHop(std::function<void()> work) = 0;
    /// Any thread. True on the message thread itself.
    virtual bool isMessageThread() const = 0;
};

} // namespace tessolvik
