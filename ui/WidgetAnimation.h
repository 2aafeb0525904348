#pragma once

#include "automata/AutomatonInterfaces.h"
#include "automata/TimedDFA.h"
#include "core/Notification.h"
#include "core/Values.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace sp {

// A performer that fires the action registered under each name it is asked to perform.
class AutomataActionDelegate : public IAutomatonPerformer {
public:
    AutomataActionDelegate();
    ~AutomataActionDelegate() override;

    // Fires the action registered under name; an unknown name does nothing and adds nothing.
    void perform(std::string const& name) override;
    void reset() override;

    // The action fired for name, made on first request.
    Action& actionFor(std::string const& name);
    Action& resetAction() { return _resetAction; }

private:
    // Each action is its own owner, so every owner id is unregistered exactly once.
    struct OwnedAction {
        OwnedAction() : action(&action) {}
        Action action;
    };

    std::unordered_map<std::string, std::unique_ptr<OwnedAction>> _actions;
    Action _resetAction;
};

// A widget's timed automaton with its source text. The automaton is registered with the shared
// automaton timer for the animation's whole life.
class WidgetAnimation {
public:
    WidgetAnimation();
    ~WidgetAnimation();
    WidgetAnimation(WidgetAnimation const&) = delete;
    WidgetAnimation& operator=(WidgetAnimation const&) = delete;

    // Parses a new text into the automaton (a faulty one is reported on the console and the
    // parser's result kept); the text already installed is not parsed again. Either way the
    // automaton ends in its initial state.
    void fromString(std::string const& newText);

    std::string text;
    TimedDFA automaton;
    AutomataActionDelegate actions;
    StdStringValue textValue;
    BoolValue flagValue;
};

} // namespace sp
