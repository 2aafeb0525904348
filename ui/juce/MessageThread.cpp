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

namespace {
thread_local bool realTimeThread = false;
} // namespace

bool IsMessageThread() {
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr)
        return false;
    // JUCE answers under a lock of its own, and a plug-in's message thread may change (a host's
    // run loop takes over), so other threads ask each time. The audio thread asks every block
    // and is never the message thread: it keeps its answer for the manager it asked.
    if (!realTimeThread)
        return manager->isThisTheMessageThread();
    struct Answer {
        const juce::MessageManager* manager = nullptr;
        bool isMessageThread = false;
    };
    thread_local Answer answer;
    if (manager != answer.manager)
        answer = {manager, manager->isThisTheMessageThread()};
    return answer.isMessageThread;
}

void MarkRealTimeThread() {
    realTimeThread = true;
}

bool IsRealTimeThread() {
    return realTimeThread;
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

    // A real-time thread's request: the state waits on the poll's list, kept alive by it.
    std::atomic<bool> polled{false};
    std::shared_ptr<State> keptWhilePolled;
    State* nextPolled = nullptr;
    /// Set when the hop goes, on the message thread: a poll still holding it does nothing.
    std::atomic<bool> dropped{false};
};

namespace {

using HopState = CoalescedHop::State;

// The hops real-time threads asked for: a list they push onto without a lock, which the
// message thread takes whole at each tick.
std::atomic<HopState*> g_polled{nullptr};

void PushPolled(HopState* state) {
    HopState* head = g_polled.load(std::memory_order_relaxed);
    do {
        state->nextPolled = head;
    } while (
        !g_polled.compare_exchange_weak(head, state, std::memory_order_release, std::memory_order_relaxed));
}

// Message thread. Runs the hops asked for since the last tick, in the order asked.
void ServePolled() {
    HopState* taken = g_polled.exchange(nullptr, std::memory_order_acquire);
    HopState* reversed = nullptr;
    while (taken != nullptr) {
        HopState* next = taken->nextPolled;
        taken->nextPolled = reversed;
        reversed = taken;
        taken = next;
    }
    while (reversed != nullptr) {
        HopState* state = reversed;
        reversed = state->nextPolled;
        // Out before the flag is cleared: the next request writes it again.
        const std::shared_ptr<HopState> kept = std::move(state->keptWhilePolled);
        state->polled.store(false);
        CountDone();
        if (!state->dropped.load())
            state->run();
    }
}

// The message thread's timer for the real-time threads' hops; JUCE deletes it at shutdown.
class HopPoll : public juce::Timer, public juce::DeletedAtShutdown {
public:
    // Message thread.
    static void Ensure() {
        if (instance == nullptr) {
            instance = new HopPoll();
            instance->startTimer(RealTimeHopPollMs);
        }
    }

    ~HopPoll() override {
        stopTimer();
        instance = nullptr;
    }

private:
    void timerCallback() override { ServePolled(); }

    static inline HopPoll* instance = nullptr;
};

} // namespace

CoalescedHop::CoalescedHop(std::function<void()> work) : _state(std::make_shared<State>(std::move(work))) {
    auto* message = new HopMessage<State>();
    message->hop = _state;
    _state->message = message;
    if (IsMessageThread())
        HopPoll::Ensure();
}

CoalescedHop::~CoalescedHop() {
    _state->dropped.store(true);
}

void CoalescedHop::request() {
    if (IsMessageThread()) {
        _state->work();
        return;
    }
    if (_state->posted.exchange(true))
        return;
    CountPosted(); // before the post: the callback may count it off at once
    if (IsRealTimeThread()) {
        // The flag above keeps the hop off the list until it has run, so it is on it once.
        if (!_state->polled.exchange(true)) {
            _state->keptWhilePolled = _state;
            PushPolled(_state.get());
        } else {
            CountDone();
        }
        return;
    }
    if (!_state->message->post()) {
        CountDone();
        _state->posted.store(false); // no message loop: nothing waits
    }
}

} // namespace AbstractUI
