#pragma once

#include <string>

namespace sp {

// The context handed to every automaton callback; owners that want to be called back derive from it.
class ActionCallback {};

// A callback is a (context, function) pair; automata store the pair and never own the context.
using ActionCallbackFunction = void (*)(ActionCallback& context, std::string const& text);

class IAutomatonPerformer : public ActionCallback {
public:
    virtual ~IAutomatonPerformer() = default;
    virtual void perform(std::string const& symbol) = 0;
    virtual void reset() = 0;
};

class IAutomaton : public IAutomatonPerformer {
public:
    // Receives the action text of a taken transition.
    virtual void setCallback(ActionCallback& context, ActionCallbackFunction const& fn) = 0;
    // Receives a known symbol that led to no action.
    virtual void setDefaultCallback(ActionCallback& context, ActionCallbackFunction const& fn) = 0;
    // Receives a symbol that no transition mentions.
    virtual void setUnsupportedSymbolCallback(ActionCallback& context, ActionCallbackFunction const& fn) = 0;
    virtual std::string getState() const = 0;
};

} // namespace sp
