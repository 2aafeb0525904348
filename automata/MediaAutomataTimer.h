#pragma once

#include "automata/TimedDFA.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace sp {

// The clock of the widget animations: a thread of its own that runs the registered callbacks at a
// fixed rate, each tick under one lock, and hands every registered timed automaton a fixed step.
//
// Lock order: the timer's lock, then an automaton's transition lock. A callback running on the timer
// thread may add or remove callbacks and read the time; changes take effect at the end of the tick,
// and a callback removed or replaced during a tick is not called again, not even later in the same
// tick (a key added again runs from the next tick). From any other thread, adding and removing take
// the lock, so they must not be called with a transition lock held.
class MediaAutomataTimer {
public:
    // The thread part: calls its function about `rate` times a second until stopped. The timer holds
    // it as its last member, so the thread starts after, and stops before, everything else.
    class Timer {
    public:
        explicit Timer(std::function<void()> function);
        Timer(float const& rate, std::function<void()> function);
        ~Timer();

        Timer(Timer const&) = delete;
        Timer& operator=(Timer const&) = delete;

        // Starting a running timer does nothing.
        void start();
        // Joins the thread, which ends after its current tick and sleep.
        void stop();
        bool isRunning() const { return _running; }

        // The given rate when above 0.0001, otherwise 60.
        static float CorrectedRate(float const& rate);

        float const rate;

    private:
        void _loop();

        std::function<void()> _function;
        std::thread _thread;
        std::atomic<bool> _running{false};
    };

    // A timer built without its thread is driven by tick() alone.
    explicit MediaAutomataTimer(float const& rate, bool startThread = true);
    // Ends the thread first, so no callback runs once destruction has begun.
    ~MediaAutomataTimer();

    MediaAutomataTimer(MediaAutomataTimer const&) = delete;
    MediaAutomataTimer& operator=(MediaAutomataTimer const&) = delete;

    // Replaces a callback already stored under the key.
    void addCallback(void const* key, std::function<void()> const& fn);
    // Once this returns (off the timer thread), the callback is never called again.
    void removeCallback(void const* key);
    void addTimedDFA(TimedDFA& automaton);
    void removeTimedDFA(TimedDFA& automaton);

    // One tick on the calling thread: what the timer thread does at every period.
    void tick();
    // Not from a callback. Ends the thread until resume(): no callback runs meanwhile and the
    // automata's time stands, so that what no one can see costs nothing; resume() starts it
    // again where it was. A timer built without its thread is left alone.
    void pause();
    void resume();
    bool isTicking() const { return _timer.isRunning(); }

    // Accumulated timer time in seconds; 0 while no callback is registered.
    float getTime() const;
    // The time step handed to the automata on every tick: 1 / the rate in force.
    float getStep() const { return _step; }
    float getRate() const { return _timer.rate; }
    // The rate given to the constructor, before correction.
    float getNominalRate() const { return _nominalRate; }

private:
    struct PendingChange {
        void const* key;
        std::function<void()> fn; // empty for a removal
    };

    bool _isTickingHere() const;
    bool _changedThisTick(void const* key) const;
    void _applyPendingChanges();

    mutable std::mutex _mutex;
    std::unordered_map<void const*, std::function<void()>> _callbacks;
    std::vector<PendingChange> _pendingChanges;
    float const _nominalRate;
    float const _step;
    float _time = 0.0f;
    bool const _threaded;
    Timer _timer;
};

class SharedAnimationController {
public:
    // The one 60 Hz timer of the process, created on first use.
    static MediaAutomataTimer& instance();
};

} // namespace sp
