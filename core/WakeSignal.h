#pragma once

namespace sp {

/// A counting semaphore for waking a sleeping thread: posting it neither locks nor allocates,
/// so the audio thread may. A post that finds no waiter is kept for the next wait.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    /// Any thread.
    void post();
    /// The sleeping thread: returns once a post is there, and takes it.
    void wait();

private:
    struct Impl;
    Impl* _impl;
};

} // namespace sp
