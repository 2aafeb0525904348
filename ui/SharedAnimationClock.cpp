/*
 * Counts uses of an animation clock under one mutex. The count going from zero to one starts the
 * controller, and the widget timer when the clock drives it; going back to zero stops them. Use
 * ties one count to an object's lifetime.
 */
#include "ui/SharedAnimationClock.h"

#include "automata/MediaAutomataTimer.h"

namespace sp {

SharedAnimationClock::Use::Use(SharedAnimationClock& clock) : _clock(clock) {
    _clock.acquire();
}

SharedAnimationClock::Use::~Use() {
    _clock.release();
}

SharedAnimationClock::SharedAnimationClock(AbstractUI::AnimationController& controller,
                                           bool drivesWidgetTimer)
    : _controller(controller), _drivesWidgetTimer(drivesWidgetTimer) {}

SharedAnimationClock& SharedAnimationClock::instance() {
    static SharedAnimationClock clock(AbstractUI::AnimationController::instance(), true);
    return clock;
}

std::size_t SharedAnimationClock::useCount() const {
    std::lock_guard<std::mutex> lock(_lock);
    return _uses;
}

void SharedAnimationClock::acquire() {
    std::lock_guard<std::mutex> lock(_lock);
    // Post-increment: only the call that finds the count at zero starts anything.
    if (_uses++ != 0)
        return;
    _controller.init();
    if (_drivesWidgetTimer)
        SharedAnimationController::instance().resume();
}

void SharedAnimationClock::release() {
    std::lock_guard<std::mutex> lock(_lock);
    // A release with no uses left is ignored rather than wrapping the unsigned count.
    if (_uses > 0 && --_uses == 0)
        stop();
}

void SharedAnimationClock::stopUnlessUsed() {
    std::lock_guard<std::mutex> lock(_lock);
    if (_uses == 0)
        stop();
}

void SharedAnimationClock::stop() {
    _controller.shutdown();
    if (_drivesWidgetTimer)
        SharedAnimationController::instance().pause();
}

} // namespace sp
