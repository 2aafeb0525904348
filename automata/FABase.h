#pragma once

#include "automata/AutomatonInterfaces.h"

namespace sp {

// State and callbacks shared by the finite automata; until an owner sets its callbacks,
// the automaton prints what it would have handed on.
class FABase : public IAutomaton {
public:
    FABase();
    FABase(FABase const& other);
    FABase& operator=(FABase const& other);

    void setCallback(ActionCallback& context, ActionCallbackFunction const& fn) override;
    void setDefaultCallback(ActionCallback& context, ActionCallbackFunction const& fn) override;
    void setUnsupportedSymbolCallback(ActionCallback& context, ActionCallbackFunction const& fn) override;
    std::string getState() const override { return state; }

    static void _callbackFunction(ActionCallback& context, std::string const& action);
    static void _defaultCallbackFunction(ActionCallback& context, std::string const& symbol);
    static void _unsupportedCallbackFunction(ActionCallback& context, std::string const& symbol);

protected:
    struct Callback {
        ActionCallback* context;
        ActionCallbackFunction fn;
        void operator()(std::string const& text) const { fn(*context, text); }
    };

    std::string state = "_main";
    ActionCallback _context;
    Callback _callback;
    Callback _defaultCallback;
    Callback _unsupportedCallback;

private:
    // A callback still on the copied object's own context is moved to ours, so no copy refers to another's.
    Callback _rebound(Callback const& callback, FABase const& from);
};

} // namespace sp
