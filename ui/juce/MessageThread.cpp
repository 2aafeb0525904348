#include "ui/juce/MessageThread.h"

#include <juce_events/juce_events.h>

namespace AbstractUI {

namespace {

std::atomic<std::size_t> g_waiting{0};
std::atomic<std::size_t> g_peak{0};

void CountPosted() {
    const std::size_t now = ++g_waiting;
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void CountDone() {
    --g_waiting;
}

// Counts a posted function from the post until it has run or JUCE drops it unrun.
class Waiting {
public:
    Waiting() { CountPosted(); }
    Waiting(const Waiting&) : Waiting() {}
    Waiting& operator=(const Waiting&) = delete;
    ~Waiting() { CountDone(); }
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

namespace {

// The one message of a hop. It knows its hop's state only weakly: a message still in JUCE's
// queue when the hop goes finds nothing to do.
template <typename State>
class HopMessage : public juce::MessageManager::MessageBase {
public:
    void messageCallback() override {
        CountDone();
        if (const std::shared_ptr<State> state = hop.lock())
            state->run();
    }

    std::weak_ptr<State> hop;
};

} // namespace

struct CoalescedHop::State {
    explicit State(std::function<void()> w) : work(std::move(w)) {}

    void run() {
        // Cleared first: a request that arrives while the work runs posts again, so the last
        // change is never missed.
        posted.store(false);
        work();
    }

    const std::function<void()> work;
    std::atomic<bool> posted{false};
    juce::MessageManager::MessageBase::Ptr message;
};

CoalescedHop::CoalescedHop(std::function<void()> work) : _state(std::make_shared<State>(std::move(work))) {
    auto* message = new HopMessage<State>();
    message->hop = _state;
    _state->message = message;
}

CoalescedHop::~CoalescedHop() = default;

void CoalescedHop::request() {
    if (IsMessageThread()) {
        _state->work();
        return;
    }
    if (_state->posted.exchange(true))
        return;
    CountPosted(); // before the post: the callback may count it off at once
    if (!_state->message->post()) {
        CountDone();
        _state->posted.store(false); // no message loop: nothing waits
    }
}

} // namespace AbstractUI
