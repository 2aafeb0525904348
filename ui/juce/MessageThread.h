#pragma once

#include "ui/Liveness.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace AbstractUI {

// True on JUCE's message thread; false elsewhere and while no message manager exists. Other
// threads ask JUCE each time, under its lock; a real-time thread compares itself, lock-free, with
// the message thread as the message thread last showed itself (at its last poll of hops).
bool IsMessageThread();

// Any thread, lock-free. Marks the calling thread as a real-time thread (the host's audio thread)
// for as long as it lives: it never calls into JUCE's message manager from then on, so its
// requests of a CoalescedHop only set flags that the message thread polls.
void MarkRealTimeThread();
bool IsRealTimeThread();

// How often the message thread serves the hops a real-time thread asked for: the pace of the
// piano roll's own tick. After a second in which none asked, it stops looking until one does,
// and the request wakes it (where the platform has no way to be woken so, it looks every
// IdleHopPollMs).
constexpr int RealTimeHopPollMs = 8;
constexpr int IdleHopPollMs = 100;

// Message thread. Whether the message thread's timer for real-time threads' requests runs.
bool HopPollTicking();

// Posts work to the message thread. Every post of the UI framework goes through here, so that
// the work still waiting can be counted.
void PostToMessageThread(std::function<void()> work);

// Work posted through PostToMessageThread that has neither run nor been dropped yet, and the most
// there has been at once since the last reset.
std::size_t WaitingMessageThreadWork();
std::size_t PeakWaitingMessageThreadWork();
void ResetPeakWaitingMessageThreadWork();

// Runs work at once when called on the message thread, else posts it there. Either way it runs
// only while its target is alive. For one-off work: work that repeats goes through a CoalescedHop.
void RunOnMessageThread(const Liveness::Token& target, std::function<void()> work);

// Brings one piece of work of one target to the message thread, however often and from however
// many threads it is asked for: on the message thread it runs at once; elsewhere it is posted
// unless a post of it is still waiting, and that waiting post does it for all. So the work reads
// the latest state when it runs, rather than each request carrying its own value, and a burst
// of requests leaves one message in JUCE's queue instead of one per request.
//
// A request allocates nothing: the hop posts one message of its own, made with the hop, again
// and again. A real-time thread (MarkRealTimeThread) does not post at all: it takes no lock
// and leaves the hop on a list that the message thread serves from a timer of its own every
// RealTimeHopPollMs; after a quiet second the timer stops, and the next request wakes the
// message thread without a lock.
//
// The owner destroys the hop on the message thread; a post still waiting then does nothing.
class CoalescedHop {
public:
    explicit CoalescedHop(std::function<void()> work);
    ~CoalescedHop();
    CoalescedHop(const CoalescedHop&) = delete;
    CoalescedHop& operator=(const CoalescedHop&) = delete;

    // Any thread.
    void request();

    // Shared by the hop, its message and the poll of real-time requests.
    struct State;

private:
    std::shared_ptr<State> _state;
};

} // namespace AbstractUI
