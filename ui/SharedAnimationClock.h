#pragma once

#include "ui/AnimationController.h"

#include <cstddef>
#include <mutex>

namespace sp {

// Runs an animation controller's thread while anybody uses it. Each editor holds a Use while its
// window shows: the first Use starts the thread, the last one to go stops it, so hiding or closing
// one instance's editor leaves the others animating, and no thread is left when the last goes.
// The process's clock drives the widgets' automata timer (SharedAnimationController) the same
// way.
class SharedAnimationClock {
public:
    class Use {
    public:
        explicit Use(SharedAnimationClock& clock = SharedAnimationClock::instance());
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        SharedAnimationClock& _clock;
    };

    // drivesWidgetTimer: the process's widget automata timer runs and stops with the clock.
    explicit SharedAnimationClock(AbstractUI::AnimationController& controller,
                                  bool drivesWidgetTimer = false);
    SharedAnimationClock(const SharedAnimationClock&) = delete;
    SharedAnimationClock& operator=(const SharedAnimationClock&) = delete;

    // The clock over the process-wide controller.
    static SharedAnimationClock& instance();

    std::size_t useCount() const;
    // Stops what the clock drives while nobody uses it: widgets made in a window that never
    // shows started the widget timer.
    void stopUnlessUsed();
    AbstractUI::AnimationController& controller() const { return _controller; }

private:
    void acquire();
    void release();
    // Under _lock.
    void stop();

    AbstractUI::AnimationController& _controller;
    // Also serialises the controller's start and stop, so they never overlap.
    mutable std::mutex _lock;
    std::size_t _uses = 0;
    const bool _drivesWidgetTimer;
};

} // namespace sp
