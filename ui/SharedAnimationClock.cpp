#include "ui/SharedAnimationClock.h"

namespace sp {

SharedAnimationClock::Use::Use(SharedAnimationClock& clock) : _clock(clock) {
    _clock.acquire();
}

SharedAnimationClock::Use::~Use() {
    _clock.release();
}

SharedAnimationClock::SharedAnimationClock(AbstractUI::AnimationController& controller)
    : _controller(controller) {}

SharedAnimationClock& SharedAnimationClock::instance() {
    static SharedAnimationClock clock(AbstractUI::AnimationController::instance());
    return clock;
}

std::size_t SharedAnimationClock::useCount() const {
    std::lock_guard<std::mutex> lock(_lock);
    return _uses;
}

void SharedAnimationClock::acquire() {
    std::lock_guard<std::mutex> lock(_lock);
    if (_uses++ == 0)
        _controller.init();
}

void SharedAnimationClock::release() {
    std::lock_guard<std::mutex> lock(_lock);
    if (_uses > 0 && --_uses == 0)
        _controller.shutdown();
}

} // namespace sp
