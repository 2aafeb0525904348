#pragma once

#include "core/WakeSignal.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace tessolvik {

/// The thread that records what the host's audio thread hands over. It sleeps until woken, does
/// the work there is, and sleeps again: an instance costs nothing between the blocks that bring
/// something, and a trickle of MIDI costs recording it. Only while work comes block after block
/// (MIDI in every block, or every block followed) does it look every period instead, so that the
/// audio thread need not wake it for each block; once none has come for idlePeriods periods, it
/// sleeps again.
class RecordingThread {
public:
    /// What a look found.
    enum class Found {
        Nothing,
        Work,
        /// Work that came block after block: more is likely within a period.
        Stream
    };

    /// work runs on the thread and answers what it found to do.
    RecordingThread(std::chrono::milliseconds period, int idlePeriods, std::function<Found()> work);
    /// Stops the thread.
    ~RecordingThread();
    RecordingThread(const RecordingThread&) = delete;
    RecordingThread& operator=(const RecordingThread&) = delete;

    /// Not on the thread. Starting a running thread does nothing.
    void start();
    /// Not on the thread. Returns once the thread has ended; work is not called again.
    void stop();
    bool isRunning() const { return _thread.joinable(); }
    /// Any thread, the audio thread included, after handing work over: neither waits nor
    /// allocates, and makes a system call only when the thread sleeps.
    void wake();
    /// Any thread. Whether the thread sleeps until woken, for a test or a bench to watch.
    bool isSleeping() const { return _sleeping.load(); }
    /// Any thread. How often work has been called.
    std::uint64_t passes() const { return _passes.load(std::memory_order_relaxed); }

private:
    void _loop();
    Found _pass();

    const std::chrono::milliseconds _period;
    const int _idlePeriods;
    std::function<Found()> _work;
    std::unique_ptr<sp::WakeSignal> _signal;
    std::atomic<bool> _running{false};
    std::atomic<bool> _sleeping{false};
    std::atomic<std::uint64_t> _passes{0};
    std::thread _thread;
};

} // namespace tessolvik
