/*
 * Runs pushdown automata with one or two stacks over ordered transition lists. A transition
 * qualifies when its selector and origin match and each of its pop symbols matches its stack top.
 * The first qualifying transition pops, moves the state, pushes and then hands its action to the
 * callback. The description classes list their states, selectors, actions and stack symbols, and
 * check themselves through TransitionLists.
 */
#include "automata/PDA.h"

#include "automata/TransitionLists.h"

namespace sp {

namespace {

using TransitionLists::appendDistinct;

// A pop symbol matches an empty stack too; taking such a transition then removes nothing.
bool popMatches(std::list<std::string> const& stack, std::string const& pop) {
    return pop.empty() || stack.empty() || stack.front() == pop;
}

void popIfAsked(std::list<std::string>& stack, std::string const& pop) {
    // Pops only when a symbol was named and the stack holds one, in line with the empty-stack rule
    // of popMatches.
    if (!pop.empty() && !stack.empty())
        stack.pop_front();
}

void pushIfAsked(std::list<std::string>& stack, std::string const& push) {
    if (!push.empty())
        stack.push_front(push);
}

template <typename Transitions>
std::vector<std::string> actionsOf(Transitions const& transitions) {
    std::vector<std::string> actions;
    for (auto const& t : transitions)
        appendDistinct(actions, t.action);
    return actions;
}

} // namespace

std::vector<std::string> PDAClass::getStates() const {
    return TransitionLists::states(transitions);
}
std::vector<std::string> PDAClass::getSelectors() const {
    return TransitionLists::selectors(transitions);
}
std::vector<std::string> PDAClass::getActions() const {
    return actionsOf(transitions);
}

// Pop symbols are gathered before push symbols, and empty ones are not filtered out here.
std::vector<std::string> PDAClass::getStackSymbols() const {
    std::vector<std::string> symbols;
    for (auto const& t : transitions)
        appendDistinct(symbols, t.pop);
    for (auto const& t : transitions)
        appendDistinct(symbols, t.push);
    return symbols;
}

FAVerificationResult PDAClass::verify() const {
    return TransitionLists::verify(
        getStates(), initial, transitions, [](TransitionPDA const& a, TransitionPDA const& b) {
            // Only selector, origin and pop are compared; transitions differing just in
            // destination, push or action still compare equal.
            return a.selector == b.selector && a.origin == b.origin && a.pop == b.pop;
        });
}

PDA::PDA(PDAClass const& description) : _class(description) {}

void PDA::perform(std::string const& symbol) {
    for (auto const& transition : _class.transitions) {
        if (transition.selector != symbol || transition.origin != state ||
            !popMatches(_stack, transition.pop))
            continue;
        // Pop comes before push. With stack [x], a transition popping x and pushing y leaves [y];
        // on an empty stack the same transition still qualifies and leaves [y].
        popIfAsked(_stack, transition.pop);
        state = transition.destination;
        pushIfAsked(_stack, transition.push);
        // The callback runs after the state and stack have changed, so it sees the new ones. Both
        // the callback and the action are copied first, so the call touches nothing of this
        // object.
        if (!transition.action.empty()) {
            Callback const callback = _callback;
            std::string const action = transition.action;
            callback(action);
        }
        // Only one transition is taken per symbol, even when it has no action.
        return;
    }
}

void PDA::reset() {
    state = _class.initial;
}

std::vector<std::string> DSPDAClass::getStates() const {
    return TransitionLists::states(transitions);
}
std::vector<std::string> DSPDAClass::getSelectors() const {
    return TransitionLists::selectors(transitions);
}
std::vector<std::string> DSPDAClass::getActions() const {
    return actionsOf(transitions);
}

FAVerificationResult DSPDAClass::verify() const {
    return TransitionLists::verify(
        getStates(), initial, transitions, [](TransitionDSPDA const& a, TransitionDSPDA const& b) {
            return a.selector == b.selector && a.origin == b.origin && a.pop1 == b.pop1 && a.pop2 == b.pop2;
        });
}

DSPDA::DSPDA(DSPDAClass const& description) : _class(description) {}

void DSPDA::perform(std::string const& symbol) {
    for (auto const& transition : _class.transitions) {
        // Both stacks must match, and each pop symbol is tested against its own stack.
        if (transition.selector != symbol || transition.origin != state ||
            !popMatches(_stack1, transition.pop1) || !popMatches(_stack2, transition.pop2))
            continue;
        popIfAsked(_stack1, transition.pop1);
        popIfAsked(_stack2, transition.pop2);
        state = transition.destination;
        pushIfAsked(_stack1, transition.push1);
        pushIfAsked(_stack2, transition.push2);
        if (!transition.action.empty()) {
            Callback const callback = _callback;
            std::string const action = transition.action;
            callback(action);
        }
        return;
    }
}

void DSPDA::reset() {
    state = _class.initial;
}

} // namespace sp
