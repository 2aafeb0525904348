/*
 * Runs timed animations on a thread of their own. init starts a loop that, every 16 ms, reads the
 * clock, subtracts the init time and calls tick. tick steps each stored action through the
 * performer and erases the ones that completed. start and stop add and remove actions in a map
 * keyed by token, under _lock. init and shutdown are serialised by _lifecycleLock, and shutdown
 * ends the wait between ticks through _wakeLock and _wake.
 */
#include "ui/AnimationController.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace AbstractUI {

namespace {
constexpr std::chrono::milliseconds kTickPeriod{16};
}

std::atomic<std::uint64_t> AnimationController::Action::tokenCounter{0};

AnimationController::Action AnimationController::Action::Make(std::function<void(double)> fn,
                                                              const float& durationMs,
                                                              std::function<void()> onDone,
                                                              const float& startTime) {
    Action made;
    made.fn = std::move(fn);
    made.onDone = std::move(onDone);
    // The atomic increment keeps tokens distinct even when several threads start animations at
    // once.
    made.token = ++tokenCounter;
    made.duration = std::max(durationMs, 0.1f);
    made.startTime = startTime;
    return made;
}

void AnimationController::Action::action(const double& now) {
    const double start = startTime;
    const double end = start + duration;
    if (now < start)
        return;
    if (now > end && state == Running) {
        state = Done;
        fn(1.0);
        onDone();
        return;
    }
    state = Running;
    fn(std::clamp((now - start) / duration, 0.0, 1.0));
}

AnimationController::AnimationController(Clock clock)
    : _clock(clock ? std::move(clock) : Clock(&AnimationController::_steadyMilliseconds)) {}

AnimationController::~AnimationController() {
    shutdown();
}

AnimationController& AnimationController::instance() {
    static AnimationController controller;
    return controller;
}

double AnimationController::_steadyMilliseconds() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void AnimationController::init() {
    std::lock_guard<std::mutex> lifecycle(_lifecycleLock);
    if (_running)
        return;
    if (_thread.joinable())
        _thread.join(); // asked to end from its own thread by an earlier shutdown
    _stopRequested = false;
    {
        // Animations a stop left unfinished go on where they were: their times move with the
        // clock's new origin.
        std::lock_guard<std::mutex> lock(_lock);
        // Example: an action started at 500 ms when the thread stopped at 800 ms gets start -300,
        // so at the new origin 0 it already shows 300 ms of progress.
        const double was = _now.load();
        for (auto& entry : _actions)
            entry.second.startTime -= static_cast<float>(was);
    }
    _initTime = _clock();
    _now = 0.0;
    _running = true;
    _thread = std::thread([this] { _loop(); });
}

void AnimationController::shutdown() {
    std::lock_guard<std::mutex> lifecycle(_lifecycleLock);
    {
        // The flag is written under _wakeLock so the loop cannot test it, then begin waiting after
        // the notify and lose a whole period.
        std::lock_guard<std::mutex> wake(_wakeLock);
        _stopRequested = true;
    }
    _wake.notify_all();
    _running = false;
    // A thread cannot join itself, so from the controller's thread it is only left to end, and the
    // next init joins it.
    if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id())
        _thread.join();
}

std::uint64_t AnimationController::start(std::function<void(double)> fn, const float& seconds,
                                         std::function<void()> onDone) {
    if (!_running) {
        onDone();
        return 0;
    }
    auto action =
        Action::Make(std::move(fn), seconds * 1000.0f, std::move(onDone), static_cast<float>(_now.load()));
    const auto token = action.token;
    std::lock_guard<std::mutex> lock(_lock);
    _actions.emplace(token, std::move(action));
    return token;
}

void AnimationController::stop(const unsigned long& token) {
    std::lock_guard<std::mutex> lock(_lock);
    _actions.erase(token);
}

std::size_t AnimationController::getActionCount() {
    std::lock_guard<std::mutex> lock(_lock);
    return _actions.size();
}

void AnimationController::tick(const double& now) {
    _now = now;
    std::lock_guard<std::mutex> lock(_lock);
    std::vector<std::uint64_t> done;
    for (auto& [token, action] : _actions) {
        auto* current = &action;
        mainThreadPerformer([current, now] { current->action(now); });
        if (action.state == Action::Done)
            done.push_back(token);
    }
    // Erasing waits for a second pass because erasing inside the range-for would invalidate the
    // loop's iterator.
    for (const auto token : done)
        _actions.erase(token);
}

void AnimationController::_loop() {
    std::unique_lock<std::mutex> wake(_wakeLock);
    while (!_stopRequested) {
        // The wake lock is released during the tick so that shutdown can set the stop flag without
        // waiting for the actions to run.
        wake.unlock();
        tick(_clock() - _initTime);
        wake.lock();
        _wake.wait_for(wake, kTickPeriod, [this] { return _stopRequested.load(); });
    }
}

AnimationBuilder::AnimationBuilder(const Build::Result& result, AnimationController& controller)
    : fnOnFrame(result.fnOnFrame),
      fnOnDone(result.fnOnDone),
      duration(result.duration),
      _controller(controller) {}

AnimationBuilder::~AnimationBuilder() {
    stop();
}

std::uint64_t AnimationBuilder::start() {
    // The token is kept for stop() and the destructor. While the controller does not run, it is 0
    // and onDone has already been called.
    token = _controller.start(fnOnFrame, duration, fnOnDone);
    return token;
}

void AnimationBuilder::stop() {
    // A builder that never started holds token 0, which no action has, so nothing is removed.
    _controller.stop(token);
}

void AnimationBuilder::jump() {
    fnOnDone();
}

} // namespace AbstractUI
