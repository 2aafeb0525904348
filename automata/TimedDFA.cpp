/*
 * Runs a timed automaton on top of a compiled deterministic one whose actions carry the timing.
 * Actions of the compiled automaton come back through _dispatch, which turns "_start" and
 * "_invert" into changes of the one running transition and forwards the rest to the user callback.
 * Timer steps move elapsed by rate times dt and, at either end, perform "_complete" or
 * "_cancelled" to leave the running state. One recursive mutex guards all of it; the atomics let
 * an idle tick skip the lock.
 */
#include "automata/TimedDFA.h"

#include "automata/TimedDFAText.h"
#include "core/NumberText.h"
#include "core/StringUtilities.h"

#include <cstdio>
#include <utility>

namespace sp {

// Atomics have no copy assignment, so each number passes through a load and a store.
TimedDFA::TransitionState& TimedDFA::TransitionState::operator=(TransitionState const& other) {
    if (this != &other) {
        duration.store(other.duration.load());
        cancelDuration = other.cancelDuration;
        rate.store(other.rate.load());
        elapsed.store(other.elapsed.load());
        ease = other.ease;
        cancelEase = other.cancelEase;
    }
    return *this;
}

TimedDFA::TimedDFA() {
    _attach();
}

TimedDFA::TimedDFA(TimedDFAClass const& description)
    : _description(description), _dfa(dfaFromTimedDFA(description)) {
    _dfa.reset();
    _attach();
}

TimedDFA::TimedDFA(TimedDFA const& other) : IAutomaton(other) {
    Lock lock(other._transition.mutex);
    _description = other._description;
    _dfa = other._dfa;
    _transition = other._transition;
    // The copied compiled automaton still calls back into the source with the source as context;
    // this redirects its actions to this object.
    _attach();
}

TimedDFA::TimedDFA(TimedDFA&& other) : IAutomaton(other) {
    Lock lock(other._transition.mutex);
    _description = std::move(other._description);
    _dfa = std::move(other._dfa);
    _transition = other._transition;
    _attach();
}

TimedDFA& TimedDFA::operator=(TimedDFA const& other) {
    if (this != &other) {
        // Both locks are taken together with deadlock avoidance, so two assignments in opposite
        // directions cannot each hold one lock and wait for the other.
        std::scoped_lock lock(_transition.mutex, other._transition.mutex);
        _description = other._description;
        _dfa = other._dfa;
        _transition = other._transition;
        _attach();
    }
    return *this;
}

TimedDFA& TimedDFA::operator=(TimedDFA&& other) {
    if (this != &other) {
        std::scoped_lock lock(_transition.mutex, other._transition.mutex);
        _description = std::move(other._description);
        _dfa = std::move(other._dfa);
        _transition = other._transition;
        _attach();
    }
    return *this;
}

TimedDFA::~TimedDFA() {
    // Taking the lock waits for a step or perform on another thread to finish; after it, actions
    // of the compiled automaton go to a handler that does nothing instead of to this object.
    Lock lock(_transition.mutex);
    _dfa.setCallback(*this, &TimedDFA::_ignore);
}

void TimedDFA::_attach() {
    _dfa.setCallback(*this, &TimedDFA::_dispatch);
}

void TimedDFA::perform(std::string const& symbol) {
    Lock lock(_transition.mutex);
    // A "_start" or "_invert" produced by this symbol has changed the transition by the time
    // perform returns.
    _dfa.perform(symbol);
}

void TimedDFA::reset() {
    Lock lock(_transition.mutex);
    _dfa.reset();
    _stop();
    _transition.elapsed = 0.0f;
}

void TimedDFA::setCallback(ActionCallback& context, ActionCallbackFunction const& fn) {
    Lock lock(_transition.mutex);
    // Kept here rather than on the compiled automaton, whose callback stays on _dispatch; only
    // actions other than the timing messages reach it.
    _userContext = &context;
    _userFunction = fn;
}

void TimedDFA::setDefaultCallback(ActionCallback& context, ActionCallbackFunction const& fn) {
    Lock lock(_transition.mutex);
    _dfa.setDefaultCallback(context, fn);
}

void TimedDFA::setUnsupportedSymbolCallback(ActionCallback& context, ActionCallbackFunction const& fn) {
    Lock lock(_transition.mutex);
    _dfa.setUnsupportedSymbolCallback(context, fn);
}

std::string TimedDFA::getState() const {
    Lock lock(_transition.mutex);
    return _dfa.getState();
}

TimedDFAClass TimedDFA::getClass() const {
    Lock lock(_transition.mutex);
    return _description;
}

DFA TimedDFA::getDFA() const {
    Lock lock(_transition.mutex);
    return _dfa;
}

void TimedDFA::performTimer(float const& dt) {
    _advance(dt);
}

void TimedDFA::performCancel() {
    Lock lock(_transition.mutex);
    _cancel();
}

// Example: rate 1, elapsed 0.25, duration 1 gives x 0.25; a cancelled run with elapsed 0.6 and
// cancel duration 0.4 gives 1.5, clamped to 1. A zero duration reads 0.
float TimedDFA::getFraction() const {
    float x = 0.0f;
    EaseFunction ease;
    {
        Lock lock(_transition.mutex);
        float const rate = _transition.rate;
        float const elapsed = _transition.elapsed;
        if (rate > 0.0f) {
            float const duration = _transition.duration;
            x = duration == 0.0f ? 0.0f : elapsed / duration;
            // The ease is taken out under the lock and evaluated after it is released.
            ease = _transition.ease.fn();
        } else if (rate < 0.0f) {
            float const duration = _transition.cancelDuration;
            x = duration == 0.0f ? 0.0f : elapsed / duration;
            ease = _transition.cancelEase.fn();
        } else {
            return 0.0f;
        }
    }
    // A backward run measured against a shorter cancel time, or a step past the end, must not push
    // a curve outside its range; not a number reads as the start.
    if (!(x >= 0.0f))
        x = 0.0f;
    else if (x > 1.0f)
        x = 1.0f;
    return ease(x);
}

// Example: "_start 0.500000:Linear 0.250000:SineInOut" starts a 0.5 second run eased with Linear,
// with a cancel time of 0.25 eased with SineInOut. A malformed message is reported and ignored.
void TimedDFA::_dispatch(ActionCallback& context, std::string const& action) {
    auto& self = static_cast<TimedDFA&>(context);
    // Matched by prefix, so any user action beginning with "_invert" or "_start" is consumed here
    // and never reaches the user callback.
    if (StringUtilities::StartsWith(action, "_invert")) {
        self._invert();
        return;
    }
    if (StringUtilities::StartsWith(action, "_start")) {
        auto const pieces = StringUtilities::SplitStringWithDelimiter(action, " ");
        if (pieces.size() < 3) {
            std::puts("TimedDFA error: bad start message");
            return;
        }
        auto const forward = StringUtilities::SplitStringWithDelimiter(pieces[1], ":");
        auto const backward = StringUtilities::SplitStringWithDelimiter(pieces[2], ":");
        float time = 0.0f;
        float cancelTime = 0.0f;
        if (!NumberText::ReadLeadingFloat(forward[0], time) ||
            !NumberText::ReadLeadingFloat(backward[0], cancelTime)) {
            std::puts("TimedDFA error: bad start message time value");
            return;
        }
        if (forward.size() < 2 || backward.size() < 2) {
            std::puts("TimedDFA error: bad start message ease value");
            return;
        }
        self._start(time, cancelTime, forward[1], backward[1]);
        return;
    }
    if (self._userFunction != nullptr)
        self._userFunction(*self._userContext, action);
}

void TimedDFA::_start(float const& time, float const& cancelTime, std::string const& ease,
                      std::string const& cancelEase) {
    _transition.elapsed = 0.0f;
    _transition.ease.set(ease, false);
    _transition.cancelEase.set(cancelEase, false);
    _transition.duration = time;
    _transition.cancelDuration = cancelTime;
    _transition.rate = 1.0f;
}

// Example at 60 ticks per second: duration 0.5, elapsed 0.49 and rate 1 give 0.5067 and complete;
// rate -1 from elapsed 0.01 gives -0.0067 and cancels. A zero duration completes on the first
// tick.
void TimedDFA::_advance(float const& dt) {
    // Idle automata cost one test per tick.
    if (_transition.rate.load(std::memory_order_relaxed) == 0.0f)
        return;
    // A running transition advances under the lock, so a start, inversion or cancel from another
    // thread never mixes with a step, and what this step decides holds for the run it measured.
    Lock lock(_transition.mutex);
    float const rate = _transition.rate;
    if (rate == 0.0f)
        return;
    float const elapsed = _transition.elapsed + rate * dt;
    _transition.elapsed = elapsed;
    if (elapsed >= _transition.duration) {
        _stop();
        // Performed on the compiled automaton directly: this thread already holds the lock. A
        // transition that the completion started is left alone.
        _dfa.perform("_complete");
        return;
    }
    if (elapsed <= 0.0f) {
        _stop();
        _dfa.perform("_cancelled");
    }
}

void TimedDFA::_cancel() {
    // An idle automaton stays idle; a forward or inverted run turns back at unit speed.
    if (_transition.rate != 0.0f)
        _transition.rate = -1.0f;
}

void TimedDFA::_invert() {
    // Negating an idle rate gives -0, which still compares equal to 0, so inversion leaves an idle
    // automaton idle.
    _transition.rate = -_transition.rate;
}

void TimedDFA::_stop() {
    _transition.rate = 0.0f;
}

} // namespace sp
