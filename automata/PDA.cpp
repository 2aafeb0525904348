#include "automata/PDA.h"

#include <algorithm>

namespace sp {

namespace {

void appendDistinct(std::vector<std::string>& list, std::string const& name) {
    if (std::find(list.begin(), list.end(), name) == list.end())
        list.push_back(name);
}

// A pop symbol matches an empty stack too; taking such a transition then removes nothing.
bool popMatches(std::list<std::string> const& stack, std::string const& pop) {
    return pop.empty() || stack.empty() || stack.front() == pop;
}

void popIfAsked(std::list<std::string>& stack, std::string const& pop) {
    if (!pop.empty() && !stack.empty())
        stack.pop_front();
}

void pushIfAsked(std::list<std::string>& stack, std::string const& push) {
    if (!push.empty())
        stack.push_front(push);
}

template <typename Transitions>
std::vector<std::string> statesOf(Transitions const& transitions) {
    std::vector<std::string> states;
    for (auto const& t : transitions)
        appendDistinct(states, t.origin);
    for (auto const& t : transitions)
        appendDistinct(states, t.destination);
    return states;
}

template <typename Transitions>
std::vector<std::string> selectorsOf(Transitions const& transitions) {
    std::vector<std::string> selectors;
    for (auto const& t : transitions)
        appendDistinct(selectors, t.selector);
    return selectors;
}

template <typename Transitions>
std::vector<std::string> actionsOf(Transitions const& transitions) {
    std::vector<std::string> actions;
    for (auto const& t : transitions)
        appendDistinct(actions, t.action);
    return actions;
}

template <typename Transitions, typename SameKey>
FAVerificationResult verifyOf(Transitions const& transitions, std::string const& initial, SameKey sameKey) {
    auto const states = statesOf(transitions);
    if (std::find(states.begin(), states.end(), initial) == states.end())
        return FAVerificationResult::InitialStateMissing;
    for (size_t i = 0; i < transitions.size(); ++i)
        for (size_t j = i + 1; j < transitions.size(); ++j)
            if (sameKey(transitions[i], transitions[j]))
                return FAVerificationResult::DuplicateTransitions;
    return FAVerificationResult::Ok;
}

} // namespace

std::vector<std::string> PDAClass::getStates() const { return statesOf(transitions); }
std::vector<std::string> PDAClass::getSelectors() const { return selectorsOf(transitions); }
std::vector<std::string> PDAClass::getActions() const { return actionsOf(transitions); }

std::vector<std::string> PDAClass::getStackSymbols() const {
    std::vector<std::string> symbols;
    for (auto const& t : transitions)
        appendDistinct(symbols, t.pop);
    for (auto const& t : transitions)
        appendDistinct(symbols, t.push);
    return symbols;
}

FAVerificationResult PDAClass::verify() const {
    return verifyOf(transitions, initial, [](TransitionPDA const& a, TransitionPDA const& b) {
        return a.selector == b.selector && a.origin == b.origin && a.pop == b.pop;
    });
}

PDA::PDA(PDAClass const& description) : _class(description) {}

void PDA::perform(std::string const& symbol) {
    for (auto const& transition : _class.transitions) {
        if (transition.selector != symbol || transition.origin != state || !popMatches(_stack, transition.pop))
            continue;
        popIfAsked(_stack, transition.pop);
        state = transition.destination;
        pushIfAsked(_stack, transition.push);
        if (!transition.action.empty()) {
            Callback const callback = _callback;
            std::string const action = transition.action;
            callback(action);
        }
        return;
    }
}

void PDA::reset() { state = _class.initial; }

std::vector<std::string> DSPDAClass::getStates() const { return statesOf(transitions); }
std::vector<std::string> DSPDAClass::getSelectors() const { return selectorsOf(transitions); }
std::vector<std::string> DSPDAClass::getActions() const { return actionsOf(transitions); }

FAVerificationResult DSPDAClass::verify() const {
    return verifyOf(transitions, initial, [](TransitionDSPDA const& a, TransitionDSPDA const& b) {
        return a.selector == b.selector && a.origin == b.origin && a.pop1 == b.pop1 && a.pop2 == b.pop2;
    });
}

DSPDA::DSPDA(DSPDAClass const& description) : _class(description) {}

void DSPDA::perform(std::string const& symbol) {
    for (auto const& transition : _class.transitions) {
        if (transition.selector != symbol || transition.origin != state || !popMatches(_stack1, transition.pop1) ||
            !popMatches(_stack2, transition.pop2))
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

void DSPDA::reset() { state = _class.initial; }

} // namespace sp
