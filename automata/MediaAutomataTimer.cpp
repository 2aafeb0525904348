/*
 * Runs the animation clock: a Timer thread calls tick() at a fixed period, and tick() walks the
 * registered callbacks under the mutex. A thread-local pointer marks which timer is ticking on the
 * current thread. When add, remove or getTime are called from inside a callback, they use that
 * marker to skip the lock; add and remove queue their changes, which are applied after the walk.
 */
#include "automata/MediaAutomataTimer.h"

#include <chrono>

namespace sp {

namespace {

// The timer whose tick runs on this thread right now, if any.
thread_local MediaAutomataTimer const* t_tickingTimer = nullptr;

// Sets the marker for the life of a tick and restores the earlier value afterwards. A tick of one
// timer run inside another timer's callback therefore leaves the outer marker intact.
class TickScope {
public:
    explicit TickScope(MediaAutomataTimer const* timer) : _previous(t_tickingTimer) {
        t_tickingTimer = timer;
    }
    ~TickScope() { t_tickingTimer = _previous; }

private:
    MediaAutomataTimer const* _previous;
};

} // namespace

float MediaAutomataTimer::Timer::CorrectedRate(float const& rate) {
    return rate > 0.0001f ? rate : 60.0f;
}

MediaAutomataTimer::Timer::Timer(std::function<void()> function) : Timer(60.0f, std::move(function)) {}

MediaAutomataTimer::Timer::Timer(float const& rate_, std::function<void()> function)
    : rate(CorrectedRate(rate_)), _function(std::move(function)) {}

MediaAutomataTimer::Timer::~Timer() {
    stop();
}

void MediaAutomataTimer::Timer::start() {
    // exchange returns the previous flag, so of two start calls only the first creates a thread.
    if (_running.exchange(true))
        return;
    _thread = std::thread([this] { _loop(); });
}

void MediaAutomataTimer::Timer::stop() {
    if (!_running.exchange(false))
        return;
    if (_thread.joinable())
        _thread.join();
}

void MediaAutomataTimer::Timer::_loop() {
    using Clock = std::chrono::steady_clock;
    // The period is in whole milliseconds, truncated: at 60 per second it is 16 ms, so the loop
    // runs a little faster than asked. A call that takes longer than the period is followed by no
    // sleep.
    long const period = long(1000.0f / rate);
    while (_running) {
        auto const begin = Clock::now();
        _function();
        long const spent =
            long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count());
        long const sleep = period - spent;
        if (sleep > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
    }
}

MediaAutomataTimer::MediaAutomataTimer(float const& rate, bool startThread)
    : _nominalRate(rate),
      _step(1.0f / Timer::CorrectedRate(rate)),
      _threaded(startThread),
      _timer(rate, [this] { tick(); }) {
    if (startThread)
        _timer.start();
}

void MediaAutomataTimer::pause() {
    if (_threaded)
        _timer.stop();
}

void MediaAutomataTimer::resume() {
    if (_threaded)
        _timer.start();
}

MediaAutomataTimer::~MediaAutomataTimer() {
    _timer.stop();
    std::lock_guard<std::mutex> lock(_mutex);
    _callbacks.clear();
    _pendingChanges.clear();
}

bool MediaAutomataTimer::_isTickingHere() const {
    return t_tickingTimer == this;
}

void MediaAutomataTimer::addCallback(void const* key, std::function<void()> const& fn) {
    if (!fn)
        return; // calling it would end the timer thread
    if (_isTickingHere()) {
        // This thread holds the lock already; the map is being walked.
        _pendingChanges.push_back({key, fn});
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _callbacks[key] = fn;
}

void MediaAutomataTimer::removeCallback(void const* key) {
    if (_isTickingHere()) {
        _pendingChanges.push_back({key, {}});
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _callbacks.erase(key);
}

void MediaAutomataTimer::addTimedDFA(TimedDFA& automaton) {
    // The lambda holds the automaton by reference and its address is the key, so the automaton
    // must be removed before it is destroyed.
    addCallback(&automaton, [this, &automaton] { automaton.performTimer(_step); });
}

void MediaAutomataTimer::removeTimedDFA(TimedDFA& automaton) {
    removeCallback(&automaton);
}

void MediaAutomataTimer::tick() {
    std::lock_guard<std::mutex> lock(_mutex);
    // Declared after the lock, so the marker is cleared before the mutex is released.
    TickScope scope(this);
    if (_callbacks.empty()) {
        // With nothing registered the clock restarts, so a timer that runs dry begins again at 0.
        _time = 0.0f;
        return;
    }
    // At 60 per second the step is 1/60, so after 30 ticks the time is about 0.5 s.
    _time += _step;
    for (auto& [key, fn] : _callbacks)
        if (!_changedThisTick(key))
            fn();
    _applyPendingChanges();
}

bool MediaAutomataTimer::_changedThisTick(void const* key) const {
    // A removed or replaced function is done with, even if the key comes back before the tick ends.
    for (auto const& change : _pendingChanges)
        if (change.key == key)
            return true;
    return false;
}

void MediaAutomataTimer::_applyPendingChanges() {
    // Applied after the walk: erasing during it could destroy the callback that is running.
    for (auto& change : _pendingChanges) {
        // Applied in the order queued, so when a key is added and then removed in one tick, the
        // removal wins.
        if (change.fn)
            _callbacks[change.key] = std::move(change.fn);
        else
            _callbacks.erase(change.key);
    }
    _pendingChanges.clear();
}

float MediaAutomataTimer::getTime() const {
    if (_isTickingHere())
        return _time; // this thread holds the lock already
    std::lock_guard<std::mutex> lock(_mutex);
    return _time;
}

MediaAutomataTimer& SharedAnimationController::instance() {
    static MediaAutomataTimer timer(60.0f);
    return timer;
}

} // namespace sp
