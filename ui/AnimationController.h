#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace AbstractUI {

// A process-wide clock for simple timed animations: a thread of its own ticks about every 16 ms and
// hands each running animation the elapsed fraction of its duration, then calls its completion.
// The editor runs the thread while it is open (init, shutdown).
//
// Times are whole milliseconds counted from init(), so that they stay exact in the actions' float
// start times however long the machine has been up.
//
// An action's functions and the performer run on the controller's thread with the controller lock
// held: they must not start or stop animations, nor wait for a thread that does, nor wait for the
// thread that calls shutdown(), which waits for the controller's thread to end.
class AnimationController {
public:
    struct Action {
        enum State : std::int32_t { NotBegun = 0, Running = 1, Done = 2 };

        std::function<void(double)> fn = [](double) {};
        std::function<void()> onDone = [] {};
        std::uint64_t token = 0;
        float duration = 1.0f;  // milliseconds
        float startTime = 0.0f; // milliseconds on the controller's clock
        std::int32_t state = NotBegun;

        // Counts the actions made so far; an action's token is the count including itself, so the
        // first is 1 and 0 stays free to mean "not started".
        static std::atomic<std::uint64_t> tokenCounter;

        // A duration under 0.1 ms is raised to 0.1 ms.
        static Action Make(std::function<void(double)> fn, const float& durationMs,
                           std::function<void()> onDone, const float& startTime);

        // One tick at `now`: before the start nothing; after the end, when running, the last frame
        // (1.0) and the completion; otherwise a frame with the elapsed fraction, held within 0 and 1:
        // a first tick that comes after the end draws the last frame, and the action completes at
        // the next tick.
        void action(const double& now);
    };

    // Milliseconds on a steady clock; the controller's thread reads it at every tick.
    using Clock = std::function<double()>;

    // Without a clock, the machine's steady clock in whole milliseconds.
    explicit AnimationController(Clock clock = {});
    // Does what shutdown() does: no tick runs once destruction has begun.
    ~AnimationController();
    AnimationController(const AnimationController&) = delete;
    AnimationController& operator=(const AnimationController&) = delete;

    static AnimationController& instance();

    // Starts the thread unless it runs; a thread that a shutdown left ending is joined first, so
    // two threads never tick side by side.
    void init();
    // Stops the thread and waits for it to end, so nothing is left running when the library is
    // unloaded. From the controller's own thread it only asks the thread to end.
    void shutdown();
    bool isRunning() const { return _running; }

    // Starts an animation of `seconds` and returns its token. While the controller does not run,
    // calls onDone at once and returns 0.
    std::uint64_t start(std::function<void(double)> fn, const float& seconds, std::function<void()> onDone);
    // Removes the animation without calling its completion; an unknown token does nothing.
    void stop(const unsigned long& token);

    // Milliseconds since init() at the latest tick; 0 until the first tick.
    double getNow() const { return _now; }
    std::size_t getActionCount();

    // One tick at `now` (milliseconds since init) on the calling thread: what the thread does every
    // period. Completed actions are removed.
    void tick(const double& now);

    // Runs each action's tick; by default at once, on the controller's thread. Set it before init().
    std::function<void(const std::function<void()>&)> mainThreadPerformer =
        [](const std::function<void()>& f) { f(); };

private:
    static double _steadyMilliseconds();
    void _loop();

    const Clock _clock;

    std::map<std::uint64_t, Action> _actions;
    std::mutex _lock; // guards _actions

    std::atomic<bool> _stopRequested{false};
    std::atomic<bool> _running{false};
    double _initTime = 0.0;
    std::atomic<double> _now{0.0};

    std::mutex _lifecycleLock; // serialises init and shutdown
    std::mutex _wakeLock;      // with _wake, ends the wait between ticks at once on shutdown
    std::condition_variable _wake;
    std::thread _thread;
};

// One animation's callbacks and duration, started and stopped as a unit. Destroying it stops it.
class AnimationBuilder {
public:
    struct Build {
        struct Result {
            std::function<void(double)> fnOnFrame = [](double) {};
            std::function<void()> fnOnDone = [] {};
            float duration = 0.0f; // seconds
        };
    };

    explicit AnimationBuilder(const Build::Result& result,
                              AnimationController& controller = AnimationController::instance());
    ~AnimationBuilder();
    AnimationBuilder(const AnimationBuilder&) = delete;
    AnimationBuilder& operator=(const AnimationBuilder&) = delete;

    std::uint64_t start();
    void stop();
    // Calls the completion directly; a running animation goes on.
    void jump();

    std::uint64_t token = 0;
    std::function<void(double)> fnOnFrame;
    std::function<void()> fnOnDone;
    float duration;

private:
    AnimationController& _controller;
};

} // namespace AbstractUI
