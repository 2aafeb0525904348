/*
 * Routes automaton performances to named actions, and ties a widget's timed automaton to the
 * shared animation controller from construction to destruction, parsing it again whenever its text
 * changes.
 */
#include "ui/WidgetAnimation.h"

#include "automata/MediaAutomataTimer.h"
#include "automata/ParseErrorStatus.h"
#include "automata/TimedDFAText.h"

#include <cstdio>

namespace sp {

AutomataActionDelegate::AutomataActionDelegate() : _resetAction(&_resetAction) {}

AutomataActionDelegate::~AutomataActionDelegate() = default;

void AutomataActionDelegate::perform(std::string const& name) {
    const auto found = _actions.find(name);
    if (found != _actions.end())
        found->second->action();
}

void AutomataActionDelegate::reset() {
    _resetAction();
}

Action& AutomataActionDelegate::actionFor(std::string const& name) {
    // operator[] inserts an empty slot on first request; the action lives on the heap, so it keeps
    // its address when the map rehashes and returned references stay valid.
    auto& slot = _actions[name];
    if (!slot)
        slot = std::make_unique<OwnedAction>();
    return slot->action;
}

WidgetAnimation::WidgetAnimation() : flagValue(false) {
    SharedAnimationController::instance().addTimedDFA(automaton);
}

WidgetAnimation::~WidgetAnimation() {
    SharedAnimationController::instance().removeTimedDFA(automaton);
}

void WidgetAnimation::fromString(std::string const& newText) {
    if (newText != text) {
        text = newText;
        ParseErrorStatus status;
        // Assigned in place: the timer holds the member, which stays the same object.
        automaton = timedDFAFromString(text, status);
        if (!status.noError())
            std::printf("Animation error:\n%s\n\n%s\n", status.getErrorText().c_str(), text.c_str());
    }
    automaton.reset();
}

} // namespace sp
