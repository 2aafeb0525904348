/*
 * Holds the state and three callbacks that the finite automata share. Each callback starts on the
 * automaton's own empty context with a static function that prints to standard output. The set
 * methods replace a pair, and copying moves any callback still on the source's own context over to
 * the copy's.
 */
#include "automata/FABase.h"

#include <cstdio>

namespace sp {

FABase::FABase()
    : _callback{&_context, &FABase::_callbackFunction},
      _defaultCallback{&_context, &FABase::_defaultCallbackFunction},
      _unsupportedCallback{&_context, &FABase::_unsupportedCallbackFunction} {}

FABase::FABase(FABase const& other)
    : IAutomaton(other),
      state(other.state),
      _callback(_rebound(other._callback, other)),
      _defaultCallback(_rebound(other._defaultCallback, other)),
      _unsupportedCallback(_rebound(other._unsupportedCallback, other)) {}

FABase& FABase::operator=(FABase const& other) {
    if (this != &other) {
        // _context itself is not assigned, since it holds no state.
        state = other.state;
        _callback = _rebound(other._callback, other);
        _defaultCallback = _rebound(other._defaultCallback, other);
        _unsupportedCallback = _rebound(other._unsupportedCallback, other);
    }
    return *this;
}

FABase::Callback FABase::_rebound(Callback const& callback, FABase const& from) {
    // A callback an owner set keeps pointing at that owner's context, so the copy reports to the
    // same owner.
    if (callback.context == &from._context)
        return Callback{&_context, callback.fn};
    return callback;
}

void FABase::setCallback(ActionCallback& context, ActionCallbackFunction const& fn) {
    _callback = {&context, fn};
}

void FABase::setDefaultCallback(ActionCallback& context, ActionCallbackFunction const& fn) {
    _defaultCallback = {&context, fn};
}

void FABase::setUnsupportedSymbolCallback(ActionCallback& context, ActionCallbackFunction const& fn) {
    _unsupportedCallback = {&context, fn};
}

// The context is ignored; the text goes to stdout with a fixed prefix.
void FABase::_callbackFunction(ActionCallback&, std::string const& action) {
    std::printf("default callback: %s\n", action.c_str());
}

void FABase::_defaultCallbackFunction(ActionCallback&, std::string const& symbol) {
    std::printf("default action for symbol: %s\n", symbol.c_str());
}

void FABase::_unsupportedCallbackFunction(ActionCallback&, std::string const& symbol) {
    std::printf("unsupported symbol: %s\n", symbol.c_str());
}

} // namespace sp
