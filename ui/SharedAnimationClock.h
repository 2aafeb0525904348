#pragma once

#include "ui/AnimationController.h"

#include <cstddef>
#include <mutex>

namespace sp {

// Runs an animation controller's thread while anybody uses it. Each editor holds a Use while it
// is open: the first Use starts the thread, the last one to go stops it, so closing one
// instance's editor leaves the others animating, and no thread is left when the last closes.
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

    explicit SharedAnimationClock(AbstractUI::AnimationController& controller);
    SharedAnimationClock(const SharedAnimationClock&) = delete;
    SharedAnimationClock& operator=(const SharedAnimationClock&) = delete;

    // The clock over the process-wide controller.
    static SharedAnimationClock& instance();

    std::size_t useCount() const;
    AbstractUI::AnimationController& controller() const { return _controller; }

private:
    void acquire();
    void release();

    AbstractUI::AnimationController& _controller;
    // Also serialises the controller's start and stop, so they never overlap.
    mutable std::mutex _lock;
    std::size_t _uses = 0;
};

} // namespace sp
