#include "ui/juce/MessageThread.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

#if JUCE_LINUX || JUCE_BSD
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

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

// The message thread as the message thread itself last showed it. A real-time thread compares
// with it rather than ask JUCE, which answers under a lock. A plug-in's message thread may
// change (a host's run loop takes over), so every answer from JUCE and every tick of the hop
// poll brings it up to date; a thread that processed a block and later became the message
// thread is then known as such.
std::atomic<std::thread::id> g_messageThread{};

bool AskJUCE() {
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || !manager->isThisTheMessageThread())
        return false;
    g_messageThread.store(std::this_thread::get_id(), std::memory_order_release);
    return true;
}

// Message thread.
void NoteMessageThread() {
    g_messageThread.store(std::this_thread::get_id(), std::memory_order_release);
}
} // namespace

bool IsMessageThread() {
    if (!realTimeThread)
        return AskJUCE();
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return false;
    return g_messageThread.load(std::memory_order_acquire) == std::this_thread::get_id();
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

// While real-time threads are quiet the poll has no timer: the first request then wakes the
// message thread through a descriptor of JUCE's run loop, which it writes without a lock (the
// kernel's counter, as a semaphore's post). -1 where there is none: the poll then keeps a slow
// timer instead.
std::atomic<int> g_wakeDescriptor{-1};
// Set by the message thread when it stops the timer; the request that finds it set takes it and
// wakes the message thread. Both sides use sequentially consistent order, so that a request
// pushed while the poll goes to sleep is either seen by the poll's last look or wakes it.
std::atomic<bool> g_pollAsleep{false};

void PushPolled(HopState* state) {
    HopState* head = g_polled.load(std::memory_order_relaxed);
    do {
        state->nextPolled = head;
    } while (
        !g_polled.compare_exchange_weak(head, state, std::memory_order_seq_cst, std::memory_order_relaxed));
#if JUCE_LINUX || JUCE_BSD
    if (g_pollAsleep.load() && g_pollAsleep.exchange(false)) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(g_wakeDescriptor.load(), &one, sizeof(one));
    }
#endif
}

// Message thread. Runs the hops asked for since the last tick, in the order asked; false when
// none was.
bool ServePolled() {
    HopState* taken = g_polled.exchange(nullptr, std::memory_order_seq_cst);
    if (taken == nullptr)
        return false;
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
    return true;
}

// The message thread's timer for the real-time threads' hops; JUCE deletes it at shutdown.
class HopPoll : public juce::Timer, public juce::DeletedAtShutdown {
public:
    // Message thread.
    static void Ensure() {
        if (instance == nullptr) {
            instance = new HopPoll();
            instance->sleep();
        }
    }

    static bool Ticking() { return instance != nullptr && instance->isTimerRunning(); }

    ~HopPoll() override {
        stopTimer();
#if JUCE_LINUX || JUCE_BSD
        // The descriptor stays open: a real-time thread may still write it.
        if (_registered)
            juce::LinuxEventLoop::unregisterFdCallback(Descriptor());
#endif
        g_pollAsleep.store(false);
        instance = nullptr;
    }

private:
    HopPoll() {
#if JUCE_LINUX || JUCE_BSD
        if (const int descriptor = Descriptor(); descriptor >= 0) {
            juce::LinuxEventLoop::registerFdCallback(descriptor, [this](int fd) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto taken = ::read(fd, &count, sizeof(count));
                wake();
            });
            _registered = true;
            g_wakeDescriptor.store(descriptor);
        }
#endif
    }

    // One for the process, never closed.
    static int Descriptor() {
#if JUCE_LINUX || JUCE_BSD
        static const int descriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        return descriptor;
#else
        return -1;
#endif
    }

    // Quick while real-time threads ask; once they have been quiet for a second, no timer at
    // all where a request can wake the message thread: plug-ins a host does not feed cost the
    // message thread nothing.
    void timerCallback() override {
        NoteMessageThread();
        if (ServePolled()) {
            _quietTicks = 0;
            if (getTimerInterval() != RealTimeHopPollMs)
                startTimer(RealTimeHopPollMs);
        } else if (++_quietTicks == QuietTicksBeforeIdle) {
            sleep();
        }
    }

    void sleep() {
        if (!_registered) {
            startTimer(IdleHopPollMs);
            return;
        }
        stopTimer();
        g_pollAsleep.store(true);
        // A request pushed before the flag was set found the poll awake and wrote nothing.
        if (ServePolled())
            wake();
    }

    // A request came while the poll slept.
    void wake() {
        NoteMessageThread();
        g_pollAsleep.store(false);
        ServePolled();
        _quietTicks = 0;
        startTimer(RealTimeHopPollMs);
    }

    static constexpr int QuietTicksBeforeIdle = 1000 / RealTimeHopPollMs;
    int _quietTicks = 0;
    bool _registered = false;
    static inline HopPoll* instance = nullptr;
};

} // namespace

bool HopPollTicking() {
    return HopPoll::Ticking();
}

CoalescedHop::CoalescedHop(std::function<void()> work) : _state(std::make_shared<State>(std::move(work))) {
    auto* message = new HopMessage<State>();
    message->hop = _state;
    _state->message = message;
    // Not on the audio thread: JUCE's own answer, whatever the thread did before. A hop made
    // elsewhere (a host may make the plug-in on a thread that is not yet its message thread)
    // has the poll started there.
    if (AskJUCE())
        HopPoll::Ensure();
    else
        juce::MessageManager::callAsync([] { HopPoll::Ensure(); });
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
