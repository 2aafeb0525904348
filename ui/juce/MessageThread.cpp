#include "ui/juce/MessageThread.h"

#include <juce_events/juce_events.h>

namespace AbstractUI {

namespace {

std::atomic<std::size_t> g_waiting{0};
std::atomic<std::size_t> g_peak{0};

// Counts a posted function from the post until it has run or JUCE drops it unrun.
class Waiting {
public:
    Waiting() {
        const std::size_t now = ++g_waiting;
        std::size_t peak = g_peak.load();
        while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
        }
    }
    Waiting(const Waiting&) : Waiting() {}
    Waiting& operator=(const Waiting&) = delete;
    ~Waiting() { --g_waiting; }
};

} // namespace

bool IsMessageThread() {
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

void PostToMessageThread(std::function<void()> work) {
    juce::MessageManager::callAsync(
        [waiting = std::make_shared<Waiting>(), work = std::move(work)] { work(); });
}

std::size_t WaitingMessageThreadWork() {
    return g_waiting.load();
}

std::size_t PeakWaitingMessageThreadWork() {
    return g_peak.load();
}

void ResetPeakWaitingMessageThreadWork() {
    g_peak.store(g_waiting.load());
}

void RunOnMessageThread(const Liveness::Token& target, std::function<void()> work) {
    if (IsMessageThread()) {
        if (target.alive())
            work();
        return;
    }
    PostToMessageThread([target, work = std::move(work)] {
        if (target.alive())
            work();
    });
}

CoalescedHop::CoalescedHop(std::function<void()> work) : _state(std::make_shared<State>(std::move(work))) {}

CoalescedHop::~CoalescedHop() = default;

void CoalescedHop::request() {
    if (IsMessageThread()) {
        _state->work();
        return;
    }
    if (_state->posted.exchange(true))
        return;
    PostToMessageThread([weak = std::weak_ptr<State>(_state)] {
        const std::shared_ptr<State> state = weak.lock();
        if (state == nullptr)
            return;
        // Cleared first: a request that arrives while the work runs posts again, so the last
        // change is never missed.
        state->posted.store(false);
        state->work();
    });
}

} // namespace AbstractUI
