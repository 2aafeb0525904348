#pragma once

// How the controller hands work to the message thread without JUCE: the JUCE side posts
// with juce::MessageManager::callAsync, tests with a queue they drain.

#include <atomic>
#include <functional>
#include <memory>

namespace tessolvik {

/// A piece of work for the message thread, posted at most once while it waits: requests
/// made while it is pending are served by the run already queued.
class MessageThreadJob {
public:
    explicit MessageThreadJob(std::function<void()> body) : _body(std::move(body)) {}
    MessageThreadJob(const MessageThreadJob&) = delete;
    MessageThreadJob& operator=(const MessageThreadJob&) = delete;

    /// Any thread. True when this call made the job pending (the caller posts it).
    bool markPending() { return !_pending.exchange(true); }
    /// Any thread. Withdraws a pending mark that was never posted.
    void unmarkPending() { _pending.store(false); }
    bool isPending() const { return _pending.load(); }

    /// Message thread. Clears the mark first, so that a request made while the body runs
    /// posts the job again instead of being lost.
    void run() {
        _pending.store(false);
        _body();
    }

private:
    std::atomic<bool> _pending{false};
    std::function<void()> _body;
};

/// Where a job goes to run on the message thread.
class IMessageThread {
public:
    virtual ~IMessageThread() = default;

    /// Any thread. Has job->run() called once on the message thread, later, unless the job
    /// is gone by then (its owner, and with it the job, is destroyed on the message thread).
    /// A weak reference is handed over so that posting copies no job.
    virtual void post(std::weak_ptr<MessageThreadJob> job) = 0;
    /// Any thread. True on the message thread itself.
    virtual bool isMessageThread() const = 0;
};

/// Runs a job that the message thread took from a queue, if its owner still exists.
inline void RunIfAlive(const std::weak_ptr<MessageThreadJob>& job) {
    if (const std::shared_ptr<MessageThreadJob> alive = job.lock())
        alive->run();
}

} // namespace tessolvik
