#pragma once

#include "core/WakeSignal.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace tessolvik {

/// The thread that records what the host's audio thread hands over. While blocks come it looks
/// for them every period; once none has come for idlePeriods periods it sleeps until woken, so
/// that an instance the host does not feed costs nothing.
class RecordingThread {
public:
    /// work runs on the thread and answers whether it found anything to do.
    RecordingThread(std::chrono::milliseconds period, int idlePeriods, std::function<bool()> work);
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

private:
    void _loop();

    const std::chrono::milliseconds _period;
    const int _idlePeriods;
    std::function<bool()> _work;
    std::unique_ptr<sp::WakeSignal> _signal;
    std::atomic<bool> _running{false};
    std::atomic<bool> _sleeping{false};
    std::thread _thread;
};

} // namespace tessolvik
